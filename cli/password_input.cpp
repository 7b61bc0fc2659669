// SPDX-License-Identifier: MIT
#include "cli/password_input.h"

#include <cstdio>
#include <iostream>

#include "platform/terminal.h"

namespace {

// The next line without its line end; none at the end of the input.
std::optional<std::string> ReadLine() {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::optional<std::string> ReadPassword(bool fromStdin) {
    using qmb::platform::IsTerminal;
    using qmb::platform::StandardStream;
    const bool terminal = IsTerminal(StandardStream::Input);
    if (!terminal) return fromStdin ? ReadLine() : "";
    std::string password;
    {
        // Off before the prompt shows, so nothing typed after it is echoed.
        const qmb::platform::EchoOff hidden;
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
        // An end of input typed at the prompt is an empty answer.
        password = ReadLine().value_or("");
    }
    std::fputs("\n", stderr);
    return password;
}

bool PasswordTakesNul(const std::string& password) { return password.find('\0') != std::string::npos; }

bool ReadPasswordBook(const CommandLine& cl, PasswordBook& passwords, std::string& error) {
    const std::string* file = cl.value("--passwords");
    const bool fromStdin = cl.has("--password-stdin");
    passwords = PasswordBook();
    if (file && fromStdin) {
        error = "--password-stdin and --passwords exclude each other";
        return false;
    }
    if (file) return passwords.Load(*file, error);
    if (!fromStdin) return true;
    const std::optional<std::string> password = ReadPassword(true);
    if (!password) {
        error = kNoPasswordOnStdin;
        return false;
    }
    if (PasswordTakesNul(*password)) {
        error = kNulPassword;
        return false;
    }
    passwords = PasswordBook::ForAll(*password);
    return true;
}
