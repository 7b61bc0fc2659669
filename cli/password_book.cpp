#include "cli/password_book.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/private_file.h"
#include "platform/socket_layer.h"
#include "protocol/mac_text.h"

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// An address as the search table shows it, whatever form it was typed in.
std::optional<std::string> DottedAddress(const std::string& text) {
    const uint32_t a = qmb::net::ParseAddress(text.c_str());
    if (a == qmb::net::kAddressNone || a == 0) return std::nullopt;
    char dotted[16];
    qmb::net::FormatAddress(a, dotted);
    return std::string(dotted);
}

}  // namespace

PasswordBook PasswordBook::ForAll(std::string password) {
    PasswordBook book;
    book.all_ = std::move(password);
    return book;
}

bool PasswordBook::Parse(const std::string& text, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const size_t keyEnd = line.find_first_of(" \t", start);
        const size_t passwordStart = keyEnd == std::string::npos ? keyEnd : line.find_first_not_of(" \t", keyEnd);
        const std::string key = line.substr(start, keyEnd == std::string::npos ? keyEnd : keyEnd - start);
        if (passwordStart == std::string::npos) {
            error = "line " + std::to_string(number) + ": expects an IP or MAC address and a password";
            return false;
        }
        std::string normal;
        if (IsMacText(Upper(key))) {
            normal = Upper(key);
        } else if (const auto dotted = DottedAddress(key)) {
            normal = *dotted;
        } else {
            error = "line " + std::to_string(number) + ": '" + key + "' is neither an IP nor a MAC address";
            return false;
        }
        const std::string password = line.substr(passwordStart);
        // A box hashes a password up to its first NUL byte.
        if (password.find('\0') != std::string::npos) {
            error = "line " + std::to_string(number) + ": the password holds a NUL byte, which a box cannot take";
            return false;
        }
        byKey_[normal] = password;
    }
    return true;
}

bool PasswordBook::Load(const std::string& path, std::string& error) {
    switch (qmb::platform::CheckFileAccess(path.c_str())) {
        case qmb::platform::FileAccess::Missing:
            error = "cannot read " + path;
            return false;
        case qmb::platform::FileAccess::Shared:
            error = path + " holds passwords but others than its owner may read it (chmod 600 " + path + ")";
            return false;
        case qmb::platform::FileAccess::Private: break;
    }
    std::ifstream in(qmb::platform::PathFromUtf8(path), std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!Parse(text.str(), error)) {
        error = path + ", " + error;
        return false;
    }
    return true;
}

std::optional<std::string> PasswordBook::For(const std::string& mac, const std::string& ip) const {
    if (all_) return all_;
    if (const auto it = byKey_.find(Upper(mac)); !mac.empty() && it != byKey_.end()) return it->second;
    if (const auto dotted = DottedAddress(ip)) {
        if (const auto it = byKey_.find(*dotted); it != byKey_.end()) return it->second;
    }
    return std::nullopt;
}
