// SPDX-License-Identifier: MIT
// The stream side of the socket layer: the firmware transfer's TCP
// connections, one or many at once, all waited for in one poll.
//
// One virtual call for each socket call the transfer makes, so that the
// Linux and the Windows layers slot in, and so that unit tests can play the
// box's end on virtual time in its place (tests/support/virtual_stream.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/socket_handle.h"

namespace qmb::net {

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

class StreamLayer {
public:
    virtual ~StreamLayer() = default;

    // Starts the socket layer (Winsock start-up on Windows; nothing on Linux).
    virtual void Startup() = 0;

    virtual Socket OpenStream() = 0;  // IPv4 TCP, or kInvalidSocket
    virtual void Close(Socket s) = 0;

    virtual int SetNonBlocking(Socket s) = 0;
    // Asks for a send buffer of about bytes, so that sends return about
    // when the peer takes the data.
    virtual int SetSendBuffer(Socket s, int bytes) = 0;
    // Sends data as soon as it is pushed, without waiting for the
    // acknowledgement of what is in flight (TCP_NODELAY): the sender forms
    // its segments itself (SendPart's more).
    virtual int SetNoDelay(Socket s) = 0;

    // Starts a connection (the address in network byte order, the port in
    // host order): 0 when it stands at once; -1 with IoError::WouldBlock
    // while it is under way on a non-blocking socket; -1 with another error
    // when the attempt failed at once (unreachable, refused): a later poll
    // may then find the socket writable without any error.
    virtual IoResult Connect(Socket s, uint32_t address, uint16_t port) = 0;
    // Bytes accepted, or -1 with the error. more tells the layer that more
    // bytes follow at once, so that it may hold these back to fill a segment
    // (MSG_MORE where there is one).
    virtual IoResult SendPart(Socket s, const uint8_t* data, size_t length, bool more) = 0;
    // Bytes received, 0 at the peer's orderly end, or -1 with the error.
    virtual IoResult Receive(Socket s, uint8_t* buffer, size_t capacity) = 0;

    // The one wait of the stream side: on many sockets at once until at
    // least one is ready or milliseconds have passed (0 looks once). Sets
    // each entry's result and returns how many are ready, 0 on a time-out,
    // -1 when the poll itself failed (then no entry is ready). A failed
    // connection (reset, error) shows as Ready for whatever was asked, and
    // where the system tells it (poll() does, select() does not) even for
    // an entry that asks for nothing. An interrupt request ends the wait
    // early as a time-out (see platform/interrupt.h).
    virtual int PollMany(PollEntry* entries, size_t count, int milliseconds) = 0;

    // Bytes handed to the socket that the peer has not acknowledged yet, or
    // -1. A layer that cannot tell answers 0 and relies on a small send
    // buffer (SetSendBuffer).
    virtual int UnsentBytes(Socket s) = 0;
    // Bytes that have arrived and are not read yet, or -1; looking reads
    // nothing.
    virtual int PendingBytes(Socket s) = 0;
    // Closes the socket so that the peer sees a reset rather than an orderly
    // end: what the socket still holds for the peer is thrown away, and a
    // peer can tell an abandoned stream from a finished one.
    virtual void Abort(Socket s) = 0;
    // While on, every close of the socket is an Abort (a zero linger time):
    // Close, and the system's own close when the process ends in any way,
    // killed or crashed included. Off again, Close is an orderly end.
    virtual int SetResetOnClose(Socket s, bool on) = 0;
    // Ends the stream toward the peer (its end of file after what is
    // queued) while the socket stays open for reading, so that a peer that
    // reads to the end sees an orderly end even should the close that
    // follows turn into a reset for bytes that arrived in between.
    virtual int ShutdownSending(Socket s) = 0;
};

// The operating system's own (Linux or Windows Sockets, whichever this
// build is for).
StreamLayer& SystemStreams();

}  // namespace qmb::net
