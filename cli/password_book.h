// SPDX-License-Identifier: MIT
// Passwords for many boxes: one for all, or a file of lines
// "IP-or-MAC password" ('#' starts a comment line; blank lines are skipped).
#pragma once

#include <map>
#include <optional>
#include <string>

class PasswordBook {
public:
    // Nobody gave any password.
    PasswordBook() = default;
    // The same password for every box.
    static PasswordBook ForAll(std::string password);

    // Reads the lines of a passwords file. On a malformed line returns
    // false with error naming it ("line 3: ...").
    bool Parse(const std::string& text, std::string& error);
    // Reads path, which must be readable by its owner only: the file holds
    // secrets. false with the reason in error otherwise.
    bool Load(const std::string& path, std::string& error);

    // The password given for the box with this MAC text and address (by
    // MAC first), or nothing when none was given for it.
    std::optional<std::string> For(const std::string& mac, const std::string& ip) const;

private:
    std::optional<std::string> all_;
    std::map<std::string, std::string> byKey_;  // upper-case MAC text, or dotted address
};
