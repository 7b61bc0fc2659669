// SPDX-License-Identifier: MIT
// The process's one socket layer, which serves the datagram and the stream
// side, and its one clock, each made on first use.
#include "platform/system_socket_layer.h"

namespace qmb::net {
namespace {

SystemSocketLayer& SystemLayer() {
    static const std::unique_ptr<SystemSocketLayer> layer = MakeSystemSocketLayer();
    return *layer;
}

}  // namespace

DatagramLayer& SystemDatagrams() { return SystemLayer(); }
StreamLayer& SystemStreams() { return SystemLayer(); }

Clock& SystemClock() {
    static const std::unique_ptr<Clock> clock = MakeSystemClock();
    return *clock;
}

}  // namespace qmb::net
