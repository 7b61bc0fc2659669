// SPDX-License-Identifier: MIT
#include "cli/password_book.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "cli/address_text.h"
#include "platform/files.h"
#include "platform/private_file.h"
#include "platform/socket_layer.h"
#include "protocol/mac_text.h"

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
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
    std::string text;
    if (!qmb::platform::ReadWholeFile(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    if (!Parse(text, error)) {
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
