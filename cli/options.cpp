// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <cstdio>

// Splits one command's words into flags, option values and positional arguments. --help is always
// allowed and -h stands for it. A word of two or more characters that starts with '-' is an
// option, while '-' alone is positional. A valued option takes "=value" or the next word, and each
// repeat adds a value. A flag must match the whole word, so "--json=1" is unknown. Only the first
// error is kept, and parsing goes on after it. ParseCount accepts only digits, from 1 to most, and
// checks the bound after each digit: "3601" fails at its last digit and "0" fails at the end.
CommandLine::CommandLine(std::string command, const std::vector<std::string>& words,
                         std::set<std::string> flags, std::set<std::string> valued)
    : command_(std::move(command)) {
    flags.insert("--help");
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "-h") {
            flags_.insert("--help");
        } else if (w.size() > 1 && w[0] == '-') {
            const size_t eq = w.find('=');
            const std::string name = w.substr(0, eq);
            if (valued.count(name)) {
                if (eq != std::string::npos) {
                    values_[name].push_back(w.substr(eq + 1));
                } else if (i + 1 < words.size()) {
                    values_[name].push_back(words[++i]);
                } else if (error_.empty()) {
                    error_ = "option " + name + " needs a value";
                }
            } else if (flags.count(w)) {
                flags_.insert(w);
            } else if (error_.empty()) {
                error_ = "unknown option '" + w + "'";
            }
        } else {
            positional_.push_back(w);
        }
    }
}

const std::string* CommandLine::value(const std::string& option) const {
    auto it = values_.find(option);
    return it == values_.end() ? nullptr : &it->second.back();
}

std::vector<std::string> CommandLine::values(const std::string& option) const {
    auto it = values_.find(option);
    return it == values_.end() ? std::vector<std::string>{} : it->second;
}

int CommandLine::UsageError(const std::string& message) const {
    std::fprintf(stderr, "qmb520 %s: %s\nTry 'qmb520 %s --help'.\n", command_.c_str(),
                 message.c_str(), command_.c_str());
    return 1;
}

int ParseCount(const std::string& text, int most) {
    if (text.empty()) return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        if (value > most) return -1;  // also keeps a long text from overflowing
    }
    return value >= 1 ? value : -1;
}

int ParseSeconds(const std::string& text) { return ParseCount(text, 3600); }

bool SearchSeconds(const CommandLine& cl, int& seconds) {
    seconds = kSearchSeconds;
    const std::string* text = cl.value("--seconds");
    if (!text) return true;
    seconds = ParseSeconds(*text);
    if (seconds > 0) return true;
    cl.UsageError("--seconds takes a whole number from 1 to 3600");
    return false;
}
