// SPDX-License-Identifier: MIT
// A small parser for one command's words: flags, options with a value and
// positional arguments, with the usage errors an operator needs to see.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

class CommandLine {
public:
    // flags: switches without a value; valued: options that take one.
    CommandLine(std::string command, const std::vector<std::string>& words,
                std::set<std::string> flags, std::set<std::string> valued);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    bool help() const { return has("--help"); }
    bool has(const std::string& flag) const { return flags_.count(flag) != 0; }
    // The option's value; its last one when it was given more than once.
    const std::string* value(const std::string& option) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> values(const std::string& option) const;
    const std::vector<std::string>& positional() const { return positional_; }

    // Prints "qmb520 COMMAND: message" and a pointer to --help; returns 1.
    int UsageError(const std::string& message) const;

private:
    std::string command_;
    std::set<std::string> flags_;
    std::map<std::string, std::vector<std::string>> values_;
    std::vector<std::string> positional_;
    std::string error_;
};

// A whole number from 1 to most written in decimal digits, or -1.
int ParseCount(const std::string& text, int most);
// Whole seconds from 1 to 3600, or -1.
int ParseSeconds(const std::string& text);

// How long a command searches without --seconds: as long as the window.
inline constexpr int kSearchSeconds = 5;
// The search time from --seconds, or kSearchSeconds without it. false after
// printing the usage error when the value is out of range.
bool SearchSeconds(const CommandLine& cl, int& seconds);
