// SPDX-License-Identifier: MIT
// Passwords for many boxes: one for all, or a file of lines
// "IP-or-MAC password" ('#' starts a comment line; blank lines are skipped).
// The password is the rest of its line after the blanks that follow the
// address: blanks at its end are part of it.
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

    // Reads the lines of a passwords file (after a UTF-8 byte-order mark, if
    // any). On a malformed line, or a second line for the same MAC or
    // address, returns false with error naming it ("line 3: ...").
    bool Parse(const std::string& text, std::string& error);
    // Reads path, which must be readable by its owner only: the file holds
    // secrets. false with the reason in error otherwise.
    bool Load(const std::string& path, std::string& error);

    // The password given for the box with this MAC text and address (by
    // MAC first), or nothing when none was given for it.
    std::optional<std::string> For(const std::string& mac, const std::string& ip) const;
    // For a box found in the search: a usage error's text naming both lines
    // when the line of its MAC and the line of its address give different
    // passwords, so that neither is sent on a guess; empty otherwise.
    std::string Disagreement(const std::string& mac, const std::string& ip) const;

private:
    struct Line {
        std::string password;
        int number = 0;
    };
    std::optional<Line> Find(const std::string& key) const;

    std::optional<std::string> all_;
    std::map<std::string, Line> byKey_;  // upper-case MAC text, or dotted address
    std::string source_;                 // the file's name, for messages
};
