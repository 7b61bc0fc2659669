// SPDX-License-Identifier: MIT
// What the operating system's socket file (linux_socket_layer.cpp or
// win_socket_layer.cpp) makes, and system_layers.cpp keeps one of for the
// whole process: the socket layer and the millisecond clock.
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/datagram_layer.h"
#include "platform/stream_layer.h"

namespace qmb::net {

// Both sides on one set of system sockets: a call the two sides share
// (Startup, Close, SetNonBlocking) serves either.
class SystemSocketLayer : public DatagramLayer, public StreamLayer {};

std::unique_ptr<SystemSocketLayer> MakeSystemSocketLayer();
std::unique_ptr<Clock> MakeSystemClock();

}  // namespace qmb::net
