// SPDX-License-Identifier: MIT
#include "cli/password_book.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "cli/address_text.h"
#include "cli/byte_order_mark.h"
#include "platform/files.h"
#include "platform/private_file.h"
#include "protocol/mac_text.h"

namespace {

// Holds per-box passwords keyed by upper-case MAC or dotted IP, or one password for every box
// through ForAll. Load reads the file first, then refuses it if anyone but its owner may read it.
// Parse skips blank and '#' lines and strips a CR and leading blanks. The password is the rest of
// the line after the key and its blanks, inner and trailing spaces kept. A NUL byte or a repeated
// key fails; a repeated key's message names the earlier line. For prefers the single password,
// then the MAC entry, then the IP entry; an empty key never matches. Disagreement names both lines
// when the MAC and IP entries differ.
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
    std::istringstream lines(WithoutByteOrderMark(text));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const size_t keyEnd = line.find_first_of(" \t", start);
        const size_t passwordStart = keyEnd == std::string::npos ? keyEnd : line.find_first_not_of(" \t", keyEnd);
        const std::string key = line.substr(start, keyEnd == std::string::npos ? keyEnd : keyEnd - start);
        const std::string where = "line " + std::to_string(number) + ": ";
        if (passwordStart == std::string::npos) {
            error = where + "expects an IP or MAC address and a password";
            return false;
        }
        std::string normal;
        if (IsMacText(Upper(key))) {
            normal = Upper(key);
        } else if (const auto dotted = DottedAddress(key)) {
            normal = *dotted;
        } else {
            error = where + "'" + key + "' is neither an IP nor a MAC address";
            return false;
        }
        const std::string password = line.substr(passwordStart);
        // A box hashes a password up to its first NUL byte.
        if (password.find('\0') != std::string::npos) {
            error = where + "the password holds a NUL byte, which a box cannot take";
            return false;
        }
        const auto [entry, added] = byKey_.try_emplace(normal, Line{password, number});
        if (!added) {
            error = where + normal + " has a password on line " + std::to_string(entry->second.number) +
                    " already";
            return false;
        }
    }
    return true;
}

bool PasswordBook::Load(const std::string& path, std::string& error) {
    // Read first: a folder or a named pipe is refused as unreadable, before
    // its permissions could say anything.
    std::string text, reason;
    if (!qmb::platform::ReadWholeFile(path, text, reason)) {
        error = "cannot read " + path + ": " + reason;
        return false;
    }
    switch (qmb::platform::CheckFileAccess(path.c_str())) {
        case qmb::platform::FileAccess::Missing:
            error = "cannot read " + path;
            return false;
        case qmb::platform::FileAccess::Shared:
            error = path + " holds passwords but others than its owner may read it (chmod 600 " + path + ")";
            return false;
        case qmb::platform::FileAccess::Private: break;
    }
    if (!Parse(text, error)) {
        error = path + ", " + error;
        return false;
    }
    source_ = path;
    return true;
}

std::optional<PasswordBook::Line> PasswordBook::Find(const std::string& key) const {
    const auto it = byKey_.find(key);
    if (key.empty() || it == byKey_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> PasswordBook::For(const std::string& mac, const std::string& ip) const {
    if (all_) return all_;
    if (const auto byMac = Find(Upper(mac))) return byMac->password;
    if (const auto byIp = Find(DottedAddress(ip).value_or(""))) return byIp->password;
    return std::nullopt;
}

std::string PasswordBook::Disagreement(const std::string& mac, const std::string& ip) const {
    const auto byMac = Find(Upper(mac));
    const auto byIp = Find(DottedAddress(ip).value_or(""));
    if (!byMac || !byIp || byMac->password == byIp->password) return "";
    const int first = std::min(byMac->number, byIp->number);
    const int second = std::max(byMac->number, byIp->number);
    return (source_.empty() ? "" : source_ + ", ") + "lines " + std::to_string(first) + " and " +
           std::to_string(second) + " give the box " + Upper(mac) + " at " + *DottedAddress(ip) +
           " different passwords";
}
