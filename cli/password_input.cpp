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
    if (fromStdin) return ReadLine();
    if (!qmb::term::IsTerminal(qmb::term::Stream::Input)) return "";
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    const bool hidden = qmb::term::StopEcho();
    std::string password = ReadLine();
    if (hidden) qmb::term::RestoreEcho();
    std::fputs("\n", stderr);
    return password;
}
