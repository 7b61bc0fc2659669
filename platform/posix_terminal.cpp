// SPDX-License-Identifier: MIT
// The terminal through termios; the echo comes back from signal handlers
// too, as tcsetattr may be called there.
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <csignal>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace qmb::platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

termios saved;
volatile std::sig_atomic_t hidden = 0;
struct sigaction previous[kSignalCount];

void Restore() {
    if (hidden) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    hidden = 0;
}

void PutBackHandlers() {
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &previous[i], nullptr);
}

// Restores the terminal, then lets the signal do what it did before.
void OnSignal(int signal) {
    Restore();
    (void)!write(STDERR_FILENO, "\n", 1);
    PutBackHandlers();
    raise(signal);
}

int Descriptor(StandardStream stream) {
    return stream == StandardStream::Input ? STDIN_FILENO
           : stream == StandardStream::Output ? STDOUT_FILENO
                                              : STDERR_FILENO;
}

}  // namespace

bool IsTerminal(StandardStream stream) { return isatty(Descriptor(stream)) != 0; }

std::optional<TerminalSize> TerminalSizeOf(StandardStream stream) {
    winsize size{};
    if (ioctl(Descriptor(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
    return TerminalSize{size.ws_col, size.ws_row};
}

// poll reports an error on the writing end of a pipe that has no reader.
bool ReaderGone(StandardStream stream) {
    pollfd p{Descriptor(stream), POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

void PrepareTerminal() {}

EchoOff::EchoOff() {
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &previous[i]);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    hidden = 1;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
}

EchoOff::~EchoOff() {
    if (!hidden) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    hidden = 0;
    PutBackHandlers();
}

}  // namespace qmb::platform
