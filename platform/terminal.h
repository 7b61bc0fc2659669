// SPDX-License-Identifier: MIT
// The terminal the companion talks to: whether a standard stream is one,
// and its echo turned off while a password is typed.
#pragma once

namespace qmb::platform {

enum class StandardStream { Input, Output, Error };

bool IsTerminal(StandardStream stream);

// Readies the standard streams for the companion's output: UTF-8 text,
// the cursor sequences of its progress lines, and lines that end in LF
// alone (a Windows console and its C runtime need telling; POSIX nothing).
void PrepareTerminal();

// While it exists, the terminal at standard input does not echo what is
// typed. Its mode comes back on every way out: the end of the scope, and
// SIGINT, SIGTERM, SIGHUP or SIGQUIT, which then take their usual course.
// Does nothing when standard input is no terminal.
class EchoOff {
public:
    EchoOff();
    ~EchoOff();
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
};

}  // namespace qmb::platform
