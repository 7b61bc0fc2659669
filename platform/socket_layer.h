// SPDX-License-Identifier: MIT
// The thin socket layer the device protocol and the firmware transfer run
// on, as a whole: its datagram side (platform/datagram_layer.h) and its
// stream side (platform/stream_layer.h), which the Linux and the Windows
// layers implement together on one set of system sockets, the millisecond
// clock, addresses as text, and the seam where unit tests put virtual ones
// in place of the system's.
#pragma once

#include "platform/clock.h"
#include "platform/datagram_layer.h"
#include "platform/ipv4_text.h"  // addresses as text
#include "platform/stream_layer.h"

namespace qmb::net {

// Replaces the datagram side and the clock until the object goes out of
// scope. The stream side meanwhile has no network at all (every OpenStream
// fails) unless a ScopedStreams puts one in place, so that a test never
// reaches the system's network through a side it did not replace. Tests
// only; nothing else is running while they do it.
class ScopedPlatform {
public:
    ScopedPlatform(DatagramLayer& datagrams, Clock& clock);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    DatagramLayer* previousDatagrams_;
    StreamLayer* previousStreams_;
    Clock* previousClock_;
};

// Replaces the stream side alone until the object goes out of scope (a
// virtual stream holds one while it lives). Tests only.
class ScopedStreams {
public:
    explicit ScopedStreams(StreamLayer& streams);
    ~ScopedStreams();
    ScopedStreams(const ScopedStreams&) = delete;
    ScopedStreams& operator=(const ScopedStreams&) = delete;

private:
    StreamLayer* previous_;
};

}  // namespace qmb::net
