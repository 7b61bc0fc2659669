// SPDX-License-Identifier: MIT
// What the datagram and the stream sides of the socket layer share: the
// socket handle and the outcome of a wait on one.
#pragma once

#include <cstdint>

namespace qmb::net {

// A descriptor on Linux; a pointer-sized handle under Windows Sockets, whose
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
    Failed = 2,    // a connection attempt failed (stream side only: PollMany)
};

// What went wrong in one socket call, as that call found it.
enum class IoError {
    None,
    WouldBlock,  // a non-blocking socket has nothing to give or take now; for a
                 // connect: the connection is under way
    Failed,      // anything else
};

// The outcome of one socket call together with its error, so that no caller
// reads an error afterwards that another call, or another thread, may have
// replaced: bytes moved (0 for a call that moves none), or -1 with the
// error.
struct IoResult {
    int value = 0;
    IoError error = IoError::None;
    int systemError = 0;  // the system's own number for a failed call (errno, WSAGetLastError)

    bool failed() const { return value < 0; }
    bool wouldBlock() const { return error == IoError::WouldBlock; }
};

}  // namespace qmb::net
