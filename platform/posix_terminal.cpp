// The terminal on POSIX: a tty, driven through termios.
#include "platform/terminal.h"

#include <termios.h>
#include <unistd.h>

namespace qmb::term {
namespace {

termios savedInput{};

int Descriptor(Stream stream) {
    switch (stream) {
        case Stream::Input: return STDIN_FILENO;
        case Stream::Output: return STDOUT_FILENO;
        case Stream::Error: break;
    }
    return STDERR_FILENO;
}

}  // namespace

bool IsTerminal(Stream stream) { return ::isatty(Descriptor(stream)) != 0; }

void PrepareTerminal() {}

bool StopEcho() {
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &savedInput) != 0) return false;
    termios quiet = savedInput;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    return ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
}

void RestoreEcho() { ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedInput); }

}  // namespace qmb::term
