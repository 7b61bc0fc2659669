// SPDX-License-Identifier: MIT
// One firmware transfer over TCP port 900 as a state machine: the phases,
// their limits, the bytes and the results, driven from outside by poll
// results. The TransferEngine drives every session, one or many around one
// poll.
//
// The session reads the plain body, shared and never written, and scrambles
// it block by block into a small buffer of its own with its own block
// counter, so that any number of sessions can share one body.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/stream_layer.h"
#include "protocol/md5.h"
#include "protocol/network_context.h"
#include "upgrade/upgrade_result.h"

class TransferSession {
public:
    enum class Phase {
        Connect,     // limit 30000 ms; ConnectFailed when it fails or runs out
        Challenge,   // 256 bytes gathered in pieces; limit 3000 ms, then TransmitFailed
        Response,    // the 16-byte response in one send, or TransmitFailed
        Body,        // the scrambled body; TransmitFailed when a send fails or the box
                     // takes no byte for 30000 ms
        Drain,       // until the box has acknowledged the whole body; TransmitFailed
                     // when that makes no headway for 20000 ms or the connection fails
        Completion,  // limit 20000 ms; any readability or running out ends it Done
        Ended,
    };

    static constexpr uint32_t kConnectLimitMs = 30000;
    static constexpr uint32_t kChallengeLimitMs = 3000;
    static constexpr uint32_t kResponseLimitMs = 2000;
    // A box that stops reading mid-body would otherwise hold the transfer
    // for ever; each byte it takes gives it the whole limit again.
    static constexpr uint32_t kBodyStallLimitMs = 30000;
    static constexpr uint32_t kDrainStallLimitMs = 20000;
    static constexpr uint32_t kCompletionLimitMs = 20000;
    // How often a body under way looks whether the box has sent anything.
    // A box tells the body's end only by the sender falling quiet, so a
    // byte from it (its completion signal) before the whole body has left
    // and been acknowledged means it took a pause of the sender for the
    // end and keeps the part it got as its firmware.
    static constexpr uint32_t kEarlyEndCheckMs = 10;
    // How often the send queue is looked at while the body drains: no event
    // tells when the box has acknowledged everything.
    static constexpr int kDrainCheckMs = 10;
    // A send buffer the size Windows Sockets gives, so that progress follows
    // what the box takes rather than what the system buffered.
    static constexpr int kSendBufferBytes = 8192;
    // Sends say more follows, so that small blocks share segments, except
    // the one that reaches each multiple of this in the body (and the
    // last), which leaves at once (TCP_NODELAY): a held-back tail must never
    // fill the small send buffer, where it would wait for the system's cork
    // timer (200 ms) whenever a segment is larger than the buffer, as on
    // loopback.
    static constexpr int32_t kPushEveryBytes = 4096;
    static constexpr int32_t kBlockLength = 16;

    class Listener {
    public:
        virtual ~Listener() = default;
        // After every body send that did not fail: the bytes handed to the
        // socket so far.
        virtual void OnBodySent(int32_t sent, int32_t length) = 0;
    };

    // net: the stream layer and the clock it runs on. body: length plain
    // bytes that outlive the session; password: may be empty. listener may
    // be null.
    TransferSession(NetworkContext& net, const uint8_t* body, int32_t length, std::string password,
                    Listener* listener);
    ~TransferSession();
    TransferSession(const TransferSession&) = delete;
    TransferSession& operator=(const TransferSession&) = delete;

    // The address phase: an address that does not parse (or the broadcast
    // address) ends the session with ConnectFailed at once, without a socket; otherwise
    // the socket is made non-blocking and the connection started.
    void Start(const char* ipText);

    Phase phase() const { return phase_; }
    bool ended() const { return phase_ == Phase::Ended; }
    UpgradeResult result() const { return result_; }  // Done, ConnectFailed or TransmitFailed once ended
    // Ended with ConnectFailed because no socket could be made here (out of
    // descriptors, say): a failure of this computer, not of the box.
    bool noSocket() const { return noSocket_; }
    // Ended with TransmitFailed and a reset (or interrupted) after the box
    // had signalled before the whole body had reached it: the box may keep
    // the bodySent() bytes, or fewer, as its firmware.
    bool bodyCutShort() const { return cutShort_; }
    qmb::net::Socket socket() const { return socket_; }
    int32_t bodySent() const { return sent_; }

    // What the socket is waited for in the current phase.
    qmb::net::PollEntry Interest() const;
    // The phase's deadline, when it has one: the phase runs out once now is
    // past it.
    bool HasDeadline() const;
    uint32_t deadline() const { return deadline_; }
    bool RunOut(uint32_t now) const;

    // The outcome of one wait in the current phase. Run-out is tested
    // before the wait; OnRunOut ends the phase as its limit says.
    void OnRunOut();
    void OnPoll(qmb::net::Poll poll);

    // The most body bytes one send may carry: a multiple of 16, or 16 for
    // one block per send.
    void SetSendLimit(int32_t bytes);

    // An interrupt or stop request during the phase: ends the session with
    // the phase's failure (ConnectFailed while connecting, TransmitFailed
    // after) and a close that resets the connection.
    void Interrupt();

private:
    void Enter(Phase phase, uint32_t limitMs);
    void EnterDrain();
    void CheckQueue();
    void End(UpgradeResult result);
    void Receive();
    void SendResponse();
    void SendBody();
    void Scramble();
    void DiscardPendingInput();
    bool BoxSpoke();
    void EndCutShort();

    qmb::net::StreamLayer& streams_;
    qmb::net::Clock& clock_;
    const uint8_t* body_;
    int32_t length_;
    std::string password_;
    Listener* listener_;
    Phase phase_ = Phase::Connect;
    UpgradeResult result_ = UpgradeResult::ConnectFailed;  // until it ends
    bool noSocket_ = false;
    qmb::net::Socket socket_ = qmb::net::kInvalidSocket;
    uint32_t deadline_ = 0;

    std::array<uint8_t, 256> challenge_{};
    int received_ = 0;
    bool peerClosed_ = false;  // a receive of 0 bytes: nothing more can arrive
    int pendingBeforeBody_ = 0;  // unread bytes beyond the challenge, not a signal
    uint32_t lastLook_ = 0;      // when the body last looked for a signal
    bool cutShort_ = false;

    Digest keystream_{};
    uint8_t counter_ = 0;      // this transfer's block counter
    int32_t scrambled_ = 0;    // body bytes scrambled into out_ so far
    int32_t sent_ = 0;         // body bytes handed to the socket
    int32_t sendLimit_ = kBlockLength;
    int unsent_ = 0;  // bytes the box had not acknowledged at the last look
    std::vector<uint8_t> out_;  // scrambled bytes not yet sent, from outStart_
    size_t outStart_ = 0;
};
