// The terminal on Windows: a console, driven through its modes.
#include "platform/terminal.h"

#include <windows.h>

namespace qmb::term {
namespace {

DWORD savedInputMode = 0;

HANDLE Handle(Stream stream) {
    switch (stream) {
        case Stream::Input: return ::GetStdHandle(STD_INPUT_HANDLE);
        case Stream::Output: return ::GetStdHandle(STD_OUTPUT_HANDLE);
        case Stream::Error: break;
    }
    return ::GetStdHandle(STD_ERROR_HANDLE);
}

void AllowSequences(Stream stream) {
    DWORD mode = 0;
    if (::GetConsoleMode(Handle(stream), &mode))
        ::SetConsoleMode(Handle(stream), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace

// Only a console has a console mode; files and pipes fail the call.
bool IsTerminal(Stream stream) {
    DWORD mode = 0;
    return ::GetConsoleMode(Handle(stream), &mode) != 0;
}

// The companion writes UTF-8; a console shows it only in the UTF-8 code
// page, and moves the cursor by escape sequences only when they are on.
void PrepareTerminal() {
    ::SetConsoleOutputCP(CP_UTF8);
    AllowSequences(Stream::Output);
    AllowSequences(Stream::Error);
}

// A line typed with echo off still ends with Enter (line input stays on).
bool StopEcho() {
    const HANDLE in = Handle(Stream::Input);
    if (!::GetConsoleMode(in, &savedInputMode)) return false;
    return ::SetConsoleMode(in, savedInputMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
}

void RestoreEcho() { ::SetConsoleMode(Handle(Stream::Input), savedInputMode); }

}  // namespace qmb::term
