// SPDX-License-Identifier: MIT
// The socket layer and clock in force, shared by the POSIX and Windows
// builds: the system's own unless a test installed others.
#include "platform/socket_layer.h"

namespace qmb::net {
namespace {

SocketLayer* currentSockets = nullptr;
Clock* currentClock = nullptr;

}  // namespace

SocketLayer& Sockets() { return currentSockets ? *currentSockets : SystemSockets(); }
Clock& MsClock() { return currentClock ? *currentClock : SystemClock(); }

ScopedPlatform::ScopedPlatform(SocketLayer& sockets, Clock& clock)
    : previousSockets_(currentSockets), previousClock_(currentClock) {
    currentSockets = &sockets;
    currentClock = &clock;
}

ScopedPlatform::~ScopedPlatform() {
    currentSockets = previousSockets_;
    currentClock = previousClock_;
}

}  // namespace qmb::net
