// SPDX-License-Identifier: MIT
// The terminal the companion talks to: whether a standard stream is one,
// its size, and its echo turned off while a password is typed.
#pragma once

#include <optional>

namespace qmb::platform {

enum class StandardStream { Input, Output, Error };

bool IsTerminal(StandardStream stream);

// The visible part of the terminal at a standard stream, in character
// cells; none when the stream is no terminal or the terminal does not say.
struct TerminalSize {
    int columns = 0;
    int rows = 0;
};
std::optional<TerminalSize> TerminalSizeOf(StandardStream stream);

// True when the stream is a pipe whose reader has gone away (so writes to
// it fail with EPIPE). False where the system cannot tell (Windows).
bool ReaderGone(StandardStream stream);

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
