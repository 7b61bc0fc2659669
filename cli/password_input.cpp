// SPDX-License-Identifier: MIT
#include "cli/password_input.h"

#include <cstdio>
#include <iostream>

#include "platform/terminal.h"

namespace {

std::string ReadLine() {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::string ReadPassword(bool fromStdin) {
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
        password = ReadLine();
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
    const std::string password = ReadPassword(true);
    if (PasswordTakesNul(password)) {
        error = kNulPassword;
        return false;
    }
    passwords = PasswordBook::ForAll(password);
    return true;
}
