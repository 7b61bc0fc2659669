// SPDX-License-Identifier: MIT
// The terminal on Windows: a console, driven through its modes.
#include "platform/terminal.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace qmb::platform {
namespace {

HANDLE Handle(StandardStream stream) {
    switch (stream) {
        case StandardStream::Input: return ::GetStdHandle(STD_INPUT_HANDLE);
        case StandardStream::Output: return ::GetStdHandle(STD_OUTPUT_HANDLE);
        case StandardStream::Error: break;
    }
    return ::GetStdHandle(STD_ERROR_HANDLE);
}

void AllowSequences(StandardStream stream) {
    DWORD mode = 0;
    if (::GetConsoleMode(Handle(stream), &mode))
        ::SetConsoleMode(Handle(stream), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

DWORD savedInputMode = 0;
volatile LONG hidden = 0;

void Restore() {
    if (::InterlockedExchange(&hidden, 0)) ::SetConsoleMode(Handle(StandardStream::Input), savedInputMode);
}

// Runs on a thread of its own on Ctrl-C, Ctrl-Break or the console's
// closing: puts the echo back, then lets the event take its usual course.
BOOL WINAPI OnControl(DWORD) {
    Restore();
    return FALSE;
}

}  // namespace

// Only a console has a console mode; files and pipes fail the call.
bool IsTerminal(StandardStream stream) {
    DWORD mode = 0;
    return ::GetConsoleMode(Handle(stream), &mode) != 0;
}

// The console's window, not its whole buffer: the buffer may be thousands
// of rows high.
std::optional<TerminalSize> TerminalSizeOf(StandardStream stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(Handle(stream), &info)) return std::nullopt;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (columns <= 0 || rows <= 0) return std::nullopt;
    return TerminalSize{columns, rows};
}

// The companion writes UTF-8; a console shows it only in the UTF-8 code
// page, and moves the cursor by escape sequences only when they are on.
// Its output is the same bytes as on POSIX (lines end in LF, which a
// console shows alike), so scripts read it the same everywhere.
// A pipe's writing end does not show here whether its reader has gone.
bool ReaderGone(StandardStream) { return false; }

void PrepareTerminal() {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
    AllowSequences(StandardStream::Output);
    AllowSequences(StandardStream::Error);
}

// Line input stays on, so a line typed without echo still ends with Enter.
EchoOff::EchoOff() {
    const HANDLE in = Handle(StandardStream::Input);
    if (!::GetConsoleMode(in, &savedInputMode)) return;
    ::SetConsoleCtrlHandler(OnControl, TRUE);
    hidden = 1;
    ::SetConsoleMode(in, savedInputMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
}

EchoOff::~EchoOff() {
    Restore();
    ::SetConsoleCtrlHandler(OnControl, FALSE);
}

}  // namespace qmb::platform
