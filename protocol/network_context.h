// SPDX-License-Identifier: MIT
// Everything an exchange or a firmware transfer reaches the network
// through: the datagram and stream layers, the millisecond clock, the
// interrupt, the exchange observer, how the exchanges wait, the adapters a
// broadcast may leave by, and the device socket of its exchanges. Each
// context is used by one thread at a time; two contexts share nothing but
// the system's layers, which keep nothing between calls.
//
// The plain device functions (protocol/device_api.h, upgrade/upgrade_api.h)
// run on DefaultNetwork(); the fleet dialog's worker and tests make their
// own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/datagram_layer.h"
#include "platform/stream_layer.h"
#include "protocol/keys.h"

class ExchangeObserver;

// How long one pass of an exchange waits on its socket.
//
// Spinning, each pass waits 10 microseconds, so a callback that keeps a
// window alive runs thousands of times a second and the thread never rests.
// Blocking, the wait lasts until the socket is ready, the next resend is
// due or the deadline comes, whichever is first, and no longer than
// longestMs, so that a callback that draws still runs that often: the
// companion blocks, and the window blocks for at most its tick. The
// requests, resends, deadlines and progress values are the same either way.
//
// The firmware transfer always waits in poll; a blocking longestMs shorter
// than its own longest wait (upgrade/transfer_engine.h) shortens that, so
// that its progress reports keep the window alive as often.
struct ExchangeWait {
    bool blocking = false;
    uint32_t longestMs = UINT32_MAX;  // blocking only
};

inline constexpr ExchangeWait kSpinningWait{};

class NetworkContext {
public:
    // True once whatever runs on the context is to stop.
    using InterruptCheck = std::function<bool()>;

    // interrupted: by default the process's interrupt request
    // (platform/interrupt.h).
    NetworkContext(qmb::net::DatagramLayer& datagrams, qmb::net::StreamLayer& streams, qmb::net::Clock& clock,
                   InterruptCheck interrupted = nullptr);
    // Closes the device socket it opened.
    ~NetworkContext();
    NetworkContext(const NetworkContext&) = delete;
    NetworkContext& operator=(const NetworkContext&) = delete;

    qmb::net::DatagramLayer& datagrams() const { return *datagrams_; }
    qmb::net::StreamLayer& streams() const { return *streams_; }
    qmb::net::Clock& clock() const { return *clock_; }
    uint32_t NowMs() const { return clock_->NowMs(); }
    bool Interrupted() const;

    // The generator of this context's Nonces.
    NonceGenerator& nonces() { return nonces_; }

    // The watcher of this context's exchanges (nullptr: none, the default).
    ExchangeObserver* observer() const { return observer_; }
    void Watch(ExchangeObserver* observer) { observer_ = observer; }

    // Set before an exchange starts, never during one.
    ExchangeWait wait() const { return wait_; }
    void SetWait(ExchangeWait wait) { wait_ = wait; }

    // Later broadcasts go out only on the usable adapters with these names;
    // an empty list lifts the restriction (protocol/broadcast_adapters.h).
    const std::vector<std::string>& broadcastNames() const { return broadcastNames_; }
    void RestrictBroadcasts(std::vector<std::string> names) { broadcastNames_ = std::move(names); }

    // The one UDP socket of the context's exchanges, opened on first use;
    // kInvalidSocket when it cannot be opened.
    qmb::net::Socket DeviceSocket();
    // The socket as it stands, without opening one.
    qmb::net::Socket OpenedDeviceSocket() const { return deviceSocket_; }

    // Puts other layers in place; the device socket is forgotten, not
    // closed, so that the next exchange opens one on the new layer. Tests
    // only (ScopedPlatform).
    void UseLayers(qmb::net::DatagramLayer& datagrams, qmb::net::StreamLayer& streams, qmb::net::Clock& clock);
    void UseStreams(qmb::net::StreamLayer& streams) { streams_ = &streams; }
    void ForgetDeviceSocket() { deviceSocket_ = qmb::net::kInvalidSocket; }

private:
    qmb::net::DatagramLayer* datagrams_;
    qmb::net::StreamLayer* streams_;
    qmb::net::Clock* clock_;
    InterruptCheck interrupted_;
    ExchangeObserver* observer_ = nullptr;
    NonceGenerator nonces_;
    ExchangeWait wait_ = kSpinningWait;
    std::vector<std::string> broadcastNames_;
    qmb::net::Socket deviceSocket_ = qmb::net::kInvalidSocket;
};

// The context of the plain device functions: the system's layers and clock
// and the process's interrupt request, unless a test put others in place.
NetworkContext& DefaultNetwork();


namespace qmb::net {

// Puts a datagram layer and a clock in place of the default context's until
// the object goes out of scope. The stream side meanwhile has no network at
// all (every OpenStream fails) unless a ScopedStreams puts one in place, so
// that a test never reaches the system's network through a side it did not
// replace. Tests only; nothing else is running while they do it.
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

// Puts a stream side alone in place of the default context's until the
// object goes out of scope (a virtual stream holds one while it lives).
// Tests only.
class ScopedStreams {
public:
    explicit ScopedStreams(StreamLayer& streams);
    ~ScopedStreams();
    ScopedStreams(const ScopedStreams&) = delete;
    ScopedStreams& operator=(const ScopedStreams&) = delete;

private:
    StreamLayer* previous_;
};

// A stream side with no network at all: no connection can even be opened.
StreamLayer& NoStreamNetwork();

}  // namespace qmb::net
