// SPDX-License-Identifier: MIT
// The thin socket layer the device protocol and the firmware transfer run on.
//
// It mirrors the handful of socket calls the protocol needs, one virtual call
// each, so the POSIX implementation here and a Windows Sockets one can slot
// in, and so unit tests can replace the whole network with a virtual one that
// runs on virtual time (see tests/support/virtual_lan.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/adapters.h"
#include "platform/ipv4_text.h"  // addresses as text

namespace qmb::net {

// A descriptor on POSIX; a pointer-sized handle under Windows Sockets, whose
// INVALID_SOCKET (all bits set) reads as -1 here too.
#ifdef _WIN32
using Socket = std::intptr_t;
#else
using Socket = int;
#endif
inline constexpr Socket kInvalidSocket = -1;

// Result of a poll on one socket.
enum class Poll {
    Error = -1,    // the poll call itself failed
    Timeout = 0,   // not ready within the time-out
    Ready = 1,     // readable / writable as asked
    Failed = 2,    // a connection attempt failed (only from PollConnect)
};

// One socket's part in a PollMany call: what to wait for, and what was found.
struct PollEntry {
    Socket socket = kInvalidSocket;
    bool wantRead = false;
    bool wantWrite = false;
    // The socket is a connection in progress: its outcome is asked for,
    // Ready once it stands, Failed once the attempt has failed.
    bool connecting = false;
    Poll result = Poll::Timeout;  // per socket: Ready, Timeout, Failed or Error
};

class SocketLayer {
public:
    virtual ~SocketLayer() = default;

    // Starts the socket layer (Winsock start-up on Windows; nothing on POSIX).
    virtual void Startup() = 0;

    virtual Socket OpenDatagram() = 0;  // IPv4 UDP, or kInvalidSocket
    virtual Socket OpenStream() = 0;    // IPv4 TCP, or kInvalidSocket
    virtual void Close(Socket s) = 0;

    virtual int BindAny(Socket s) = 0;  // 0.0.0.0, ephemeral port
    virtual int SetNonBlocking(Socket s) = 0;
    virtual int SetBroadcast(Socket s) = 0;
    // Asks for a receive buffer of at least bytes; the layer may give less.
    virtual int SetReceiveBuffer(Socket s, int bytes) = 0;
    // Asks for a send buffer of about bytes, so that a stream's sends
    // return about when the peer takes the data.
    virtual int SetSendBuffer(Socket s, int bytes) = 0;
    // Sends a stream's data as soon as it is pushed, without waiting for the
    // acknowledgement of what is in flight (TCP_NODELAY): the sender forms
    // its segments itself (SendPart's more).
    virtual int SetNoDelay(Socket s) = 0;

    // Addresses are IPv4 in network byte order; ports in host order.
    virtual int SendTo(Socket s, const uint8_t* data, size_t length,
                       uint32_t address, uint16_t port) = 0;
    // One datagram into buffer; its length, or -1. A datagram longer than
    // capacity yields capacity (the rest is lost).
    virtual int ReceiveFrom(Socket s, uint8_t* buffer, size_t capacity) = 0;

    // The host's IPv4 adapters. A layer that cannot list them lists none,
    // and a broadcast then goes out as one plain SendTo.
    virtual std::vector<Adapter> ListAdapters() { return {}; }
    // SendTo out of one adapter, from its address: a datagram to
    // 255.255.255.255 leaves by that adapter whatever the routes say.
    virtual int SendToVia(Socket s, const uint8_t* data, size_t length, uint32_t address,
                          uint16_t port, const Adapter& via) {
        (void)via;
        return SendTo(s, data, length, address, port);
    }
    // Asks a datagram socket to tell each datagram's adapter to
    // ReceiveFromVia.
    virtual int ReportArrivalAdapter(Socket) { return -1; }
    // ReceiveFrom that also says where the datagram came from (an adapter
    // index of 0 when the layer cannot tell).
    virtual int ReceiveFromVia(Socket s, uint8_t* buffer, size_t capacity, Arrival& arrival) {
        arrival = {};
        return ReceiveFrom(s, buffer, capacity);
    }

    // Starts a connection: 0 when it stands at once; -1 with
    // LastErrorWouldBlock() while it is under way on a non-blocking socket;
    // -1 otherwise when the attempt failed at once (unreachable, refused):
    // a later poll may then find the socket writable without any error.
    virtual int Connect(Socket s, uint32_t address, uint16_t port) = 0;
    // Bytes accepted, or -1 (see LastErrorWouldBlock). more tells the layer
    // that more bytes follow at once, so that it may hold these back to fill
    // a segment (MSG_MORE where there is one).
    virtual int SendPart(Socket s, const uint8_t* data, size_t length, bool more) = 0;
    // Bytes received, 0 at the peer's orderly end, or -1.
    virtual int Receive(Socket s, uint8_t* buffer, size_t capacity) = 0;
    // True when the last failed call would have blocked.
    virtual bool LastErrorWouldBlock() = 0;

    virtual Poll PollReadable(Socket s, long microseconds) = 0;
    virtual Poll PollWritable(Socket s, long microseconds) = 0;
    // Poll of a connection in progress: Ready once it stands, Failed once
    // the attempt has failed (refused, unreachable), else Timeout or Error.
    virtual Poll PollConnect(Socket s, long microseconds) = 0;
    // Waits on many sockets at once until at least one is ready or
    // milliseconds have passed (0 looks once). Sets each entry's result and
    // returns how many are ready, 0 on a time-out, -1 when the poll itself
    // failed (then no entry is ready). An interrupt request ends this wait,
    // and the other waits of the layer, early as a time-out (see
    // platform/interrupt.h).
    virtual int PollMany(PollEntry* entries, size_t count, int milliseconds) = 0;

    // Bytes handed to a stream socket that the peer has not acknowledged
    // yet, or -1. A layer that cannot tell answers 0 and relies on a small
    // send buffer (SetSendBuffer).
    virtual int UnsentBytes(Socket s) = 0;
    // Waits up to the time-out for a stream connection to fail (reset,
    // error): Ready once it has, Timeout while it stands, Error when the
    // poll itself fails. Data to read does not end the wait.
    virtual Poll PollBroken(Socket s, long microseconds) = 0;
    // Closes a stream socket so that the peer sees a reset rather than an
    // orderly end: what the socket still holds for the peer is thrown away,
    // and a peer can tell an abandoned stream from a finished one.
    virtual void Abort(Socket s) = 0;
    // While on, every close of the stream socket is an Abort (a zero linger
    // time): Close, and the system's own close when the process ends in any
    // way, killed or crashed included. Off again, Close is an orderly end.
    virtual int SetResetOnClose(Socket s, bool on) = 0;
};

// The millisecond clock: milliseconds since the process started, 32 bits,
// wrapping. Compare readings only as int32_t(a - b).
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t NowMs() = 0;
};

// The layer and clock in force: the system's unless a test installed others.
SocketLayer& Sockets();
Clock& MsClock();

// The operating system's own layer and clock (POSIX or Windows Sockets,
// whichever this build is for).
SocketLayer& SystemSockets();
Clock& SystemClock();

inline constexpr uint32_t kBroadcastAddress = 0xFFFFFFFFu;

// Replaces the layer and the clock until the returned object goes out of
// scope. Tests only; nothing else is running while they do it.
class ScopedPlatform {
public:
    ScopedPlatform(SocketLayer& sockets, Clock& clock);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    SocketLayer* previousSockets_;
    Clock* previousClock_;
};

}  // namespace qmb::net
