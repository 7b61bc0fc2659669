// SPDX-License-Identifier: MIT
// Runs firmware transfers in one thread: one TransferSession each, all
// waited for in one poll over their sockets until a socket is ready or the
// nearest phase deadline. The plain body is shared by every transfer. The
// one way into a transfer: many boxes (Run), or one (RunOne) for the
// command line's upgrade and the window's progress dialog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol/network_context.h"
#include "upgrade/transfer_session.h"
#include "upgrade/upgrade_result.h"

struct TransferTarget {
    std::string ip;
    std::string password;
};

struct TransferOutcome {
    enum class State { NotStarted, Ended, Interrupted };
    State state = State::NotStarted;
    // Done, ConnectFailed or TransmitFailed once Ended; once Interrupted,
    // the failure of the phase it was stopped in.
    UpgradeResult result = UpgradeResult::ConnectFailed;
    bool noSocket = false;  // ConnectFailed because no socket could be made here, not the box's failure
    // The box signalled before the whole body had reached it: it may keep
    // a short body as its firmware (TransferSession::bodyCutShort).
    bool bodyCutShort = false;
    int32_t bodySent = 0;   // body bytes handed to the socket
    uint32_t startMs = 0;   // millisecond clock at the start and the end
    uint32_t endMs = 0;
};

class TransferObserver {
public:
    virtual ~TransferObserver() = default;
    virtual void OnStarted(size_t target) = 0;
    virtual void OnBodySent(size_t target, int32_t sent, int32_t length) = 0;
    virtual void OnEnded(size_t target, const TransferOutcome& outcome) = 0;
    // After every wait, once its outcome is handled, for each transfer
    // still running: the phase it is in. A caller that keeps a window alive
    // reports here; no stop has been asked when it is called.
    virtual void OnWaited(size_t /*target*/, TransferSession::Phase /*phase*/) {}
};

// True once the transfers are to stop; it carries its receiver.
using StopProc = std::function<bool()>;

class TransferEngine {
public:
    // The most body bytes one send carries: 1024 blocks.
    static constexpr int32_t kSendLimit = 16 * 1024;
    // The longest single wait, so that a stop request that came just before
    // a wait is seen soon even when no deadline is near. A context that
    // blocks for at most a shorter time (the window's tick) shortens it.
    static constexpr int kLongestWaitMs = 1000;
    // Transfers at once when the caller names no other number.
    static constexpr size_t kDefaultParallel = 8;

    // net: the stream layer, the clock, the interrupt and the longest wait
    // it runs on (the default context when none is given). body: length
    // plain bytes that outlive the engine.
    TransferEngine(NetworkContext& net, const uint8_t* body, int32_t length);
    TransferEngine(const uint8_t* body, int32_t length);

    // Runs the targets in order, at most parallel at once, until all have
    // ended, or until stop or the context's interrupt says so: then no new
    // transfer starts and the running ones are abandoned with a reset.
    // observer and stop may be null. One outcome per target.
    std::vector<TransferOutcome> Run(const std::vector<TransferTarget>& targets, size_t parallel,
                                     TransferObserver* observer, const StopProc& stop);
    // The same for one target.
    TransferOutcome RunOne(const TransferTarget& target, TransferObserver* observer, const StopProc& stop);

private:
    NetworkContext& net_;
    const uint8_t* body_;
    int32_t length_;
    int longestWaitMs_;
};
