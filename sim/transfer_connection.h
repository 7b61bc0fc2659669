// SPDX-License-Identifier: MIT
// One firmware transfer connection accepted on a box's TCP port 900: sends
// the challenge, checks the response (closing at once when it is wrong),
// takes the body until the sender has been quiet for a short gap or has
// closed, keeps the plain body and signals the end with one byte. A body
// whose connection ends in a reset was abandoned: it is logged and not
// kept. The box's transfer fault switches change each step.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/box.h"
#include "sim/transfer_receiver.h"

namespace qmb::sim {

class TransferConnection {
public:
    static constexpr int64_t kQuietGapMs = 300;
    static constexpr size_t kResetAfterBytes = 16 * 1024;
    static constexpr size_t kSlowReadBytes = 1024;
    static constexpr int64_t kSlowReadPauseMs = 20;
    static constexpr size_t kChallengePiece = 40;
    static constexpr int64_t kChallengePiecePauseMs = 25;
    static constexpr size_t kShortChallengeBytes = 200;
    static constexpr size_t kExtraChallengeBytes = 64;

    // Called with the plain body once the transfer has ended, at now.
    using BodySink = std::function<void(uint32_t address, const std::vector<uint8_t>& body, int64_t now)>;

    // fd: the accepted, non-blocking socket, owned from now on; address:
    // the box's address the connection was made to; extra: the bytes sent
    // after the challenge when the box is told to.
    TransferConnection(int fd, uint32_t address, const BoxConfig& box, const TransferReceiver::Challenge& challenge,
                       const std::vector<uint8_t>& extra, BodySink sink, int64_t now);
    ~TransferConnection();
    TransferConnection(const TransferConnection&) = delete;
    TransferConnection& operator=(const TransferConnection&) = delete;

    int fd() const { return fd_; }
    bool finished() const { return phase_ == Phase::Finished; }
    short Events() const;  // what to poll for
    void OnEvents(short revents, int64_t now);
    void OnTime(int64_t now);
    int64_t NextDue() const;

private:
    enum class Phase {
        Response,  // waiting for the 16-byte response
        Body,      // taking the body until the quiet gap
        Signal,    // sending the completion byte, then closing
        Idle,      // reads and drops whatever comes until the sender closes
        Finished,
    };

    void Read(int64_t now);
    int BytesWaiting() const;
    void Take(const uint8_t* data, size_t length, int64_t now);
    void Write();
    void EndTransfer(int64_t now);
    void LogDiscarded(int error) const;
    void Reset();
    void Finish();

    int fd_;
    uint32_t address_;
    BoxFaults faults_;
    TransferReceiver receiver_;
    BodySink sink_;
    Phase phase_;
    std::vector<uint8_t> out_;
    size_t sent_ = 0;
    size_t released_;  // bytes of out_ that may go out by now
    int64_t nextPieceAt_;
    uint8_t response_[TransferReceiver::kResponseLength] = {};
    size_t responseBytes_ = 0;
    int64_t lastData_ = 0;
    int64_t readPausedUntil_ = 0;
};

}  // namespace qmb::sim
