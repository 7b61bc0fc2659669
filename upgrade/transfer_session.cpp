// SPDX-License-Identifier: MIT
#include "upgrade/transfer_session.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/ipv4_text.h"
#include "protocol/channel.h"
#include "protocol/keys.h"

using qmb::net::Poll;

namespace {

constexpr int kChallengeHalf = 128;

}  // namespace

TransferSession::TransferSession(NetworkContext& net, const uint8_t* body, int32_t length, std::string password,
                                 Listener* listener)
    : streams_(net.streams()), clock_(net.clock()), body_(body), length_(std::max(length, 0)), password_(std::move(password)), listener_(listener) {}

TransferSession::~TransferSession() {
    if (socket_ != qmb::net::kInvalidSocket) streams_.Close(socket_);
}

void TransferSession::Start(const char* ipText) {
    const uint32_t address = ipText ? qmb::net::ParseAddress(ipText) : qmb::net::kAddressNone;
    if (address == qmb::net::kAddressNone) return End(UpgradeResult::ConnectFailed);
    qmb::net::StreamLayer& net = streams_;
    net.Startup();
    socket_ = net.OpenStream();
    if (socket_ == qmb::net::kInvalidSocket) {
        noSocket_ = true;
        return End(UpgradeResult::ConnectFailed);
    }
    // Until the box has signalled the end of a whole body, any close resets
    // the connection, the system's own when the process is killed or crashes
    // included: an orderly end would let the box keep a partial body as a
    // finished one.
    net.SetResetOnClose(socket_, true);
    // A failure of these shows in the connect phase.
    net.SetNonBlocking(socket_);
    net.SetSendBuffer(socket_, kSendBufferBytes);
    // Segments end at the marks where a send says nothing more follows;
    // waiting there for the box's delayed acknowledgement (Nagle) would
    // stall every mark once the small buffer is full.
    net.SetNoDelay(socket_);
    // A connect call that fails at once (unreachable, refused) ends the
    // attempt: a later poll could find the socket writable with no error
    // pending and let the challenge phase fail on it instead.
    const qmb::net::IoResult connect = net.Connect(socket_, address, DevicePort);
    if (connect.failed() && !connect.wouldBlock()) return End(UpgradeResult::ConnectFailed);
    Enter(Phase::Connect, kConnectLimitMs);
}

qmb::net::PollEntry TransferSession::Interest() const {
    qmb::net::PollEntry e;
    e.socket = socket_;
    switch (phase_) {
        case Phase::Connect:
            e.wantWrite = true;
            e.connecting = true;
            break;
        // After the box has closed its end nothing more can arrive: the
        // challenge then only waits for its limit.
        case Phase::Challenge: e.wantRead = !peerClosed_; break;
        case Phase::Response:
        case Phase::Body: e.wantWrite = true; break;
        // Only a failure of the connection is waited for (a poll reports
        // one even when nothing is asked).
        case Phase::Drain: break;
        case Phase::Completion: e.wantRead = true; break;
        case Phase::Ended: break;
    }
    return e;
}

bool TransferSession::HasDeadline() const { return phase_ != Phase::Ended; }

// Out of time only once more than the limit has passed; the signed
// difference survives a wrap of the clock.
bool TransferSession::RunOut(uint32_t now) const {
    return HasDeadline() && static_cast<int32_t>(now - deadline_) > 0;
}

void TransferSession::Enter(Phase phase, uint32_t limitMs) {
    phase_ = phase;
    deadline_ = clock_.NowMs() + limitMs;
}

void TransferSession::End(UpgradeResult result) {
    if (socket_ != qmb::net::kInvalidSocket) streams_.Close(socket_);
    socket_ = qmb::net::kInvalidSocket;
    phase_ = Phase::Ended;
    result_ = result;
    std::vector<uint8_t>().swap(out_);
}

// A reset lets the box tell an abandoned body from a finished one; a plain
// close would hand over what is buffered and end the stream as if the body
// were whole.
void TransferSession::Interrupt() {
    if (ended()) return;
    if ((phase_ == Phase::Body || phase_ == Phase::Drain) && BoxSpoke()) cutShort_ = true;
    const UpgradeResult failure =
        phase_ == Phase::Connect ? UpgradeResult::ConnectFailed : UpgradeResult::TransmitFailed;
    streams_.Abort(socket_);
    socket_ = qmb::net::kInvalidSocket;
    End(failure);
}

void TransferSession::SetSendLimit(int32_t bytes) {
    sendLimit_ = std::max(kBlockLength, bytes / kBlockLength * kBlockLength);
}

void TransferSession::OnRunOut() {
    switch (phase_) {
        case Phase::Connect: return End(UpgradeResult::ConnectFailed);
        case Phase::Challenge:
        case Phase::Response: return End(UpgradeResult::TransmitFailed);
        case Phase::Body:
        case Phase::Drain: return BoxSpoke() ? EndCutShort() : End(UpgradeResult::TransmitFailed);
        // Done whether the box signalled or the time ran out.
        case Phase::Completion:
            streams_.SetResetOnClose(socket_, false);
            // The end of the stream goes out first: bytes the box sends
            // after the last read would turn the close into a reset, which
            // must not reach the box before it has seen the orderly end.
            streams_.ShutdownSending(socket_);
            DiscardPendingInput();
            return End(UpgradeResult::Done);
        case Phase::Ended: return;
    }
}

void TransferSession::OnPoll(Poll poll) {
    switch (phase_) {
        case Phase::Connect:
            if (poll == Poll::Ready) return Enter(Phase::Challenge, kChallengeLimitMs);
            if (poll != Poll::Timeout) return End(UpgradeResult::ConnectFailed);  // a poll error or a failed attempt
            return;
        case Phase::Challenge:
            if (poll == Poll::Ready) return Receive();
            if (poll != Poll::Timeout) return End(UpgradeResult::TransmitFailed);
            return;
        case Phase::Response:
            if (poll == Poll::Ready) return SendResponse();
            return End(UpgradeResult::TransmitFailed);
        case Phase::Body:
            if (poll == Poll::Ready) return SendBody();
            if (poll != Poll::Timeout) return BoxSpoke() ? EndCutShort() : End(UpgradeResult::TransmitFailed);
            return;
        case Phase::Drain:
            if (poll == Poll::Timeout) return CheckQueue();
            if (BoxSpoke()) return EndCutShort();  // it signalled, then closed
            return End(UpgradeResult::TransmitFailed);  // the connection failed, or the poll
        // Nothing is read: any readability (a byte, the box closing, a
        // reset) ends the wait.
        case Phase::Completion:
            if (poll == Poll::Ready) OnRunOut();
            return;
        case Phase::Ended: return;
    }
}

// Gathers the challenge however it is split. A closed peer only shows as
// empty receives; the limit ends that.
void TransferSession::Receive() {
    qmb::net::StreamLayer& net = streams_;
    const qmb::net::IoResult got =
        net.Receive(socket_, challenge_.data() + received_, challenge_.size() - static_cast<size_t>(received_));
    if (got.failed()) {
        if (!got.wouldBlock()) End(UpgradeResult::TransmitFailed);
        return;
    }
    const int n = got.value;
    if (n == 0) peerClosed_ = true;
    received_ += n;
    if (received_ == static_cast<int>(challenge_.size())) Enter(Phase::Response, kResponseLimitMs);
}

void TransferSession::SendResponse() {
    const Digest response =
        CounterDigestAt(0, {{challenge_.data(), kChallengeHalf}}, {{password_.data(), password_.size()}});
    const int n = streams_.SendPart(socket_, response.data(), response.size(), false).value;
    if (n != static_cast<int>(response.size())) return End(UpgradeResult::TransmitFailed);
    keystream_ = CounterDigestAt(0, {{challenge_.data() + kChallengeHalf, kChallengeHalf}});
    counter_ = 0;
    // Bytes that came beyond the challenge were sent before any body byte:
    // only more than these can be a signal.
    pendingBeforeBody_ = std::max(streams_.PendingBytes(socket_), 0);
    if (length_ == 0) return EnterDrain();
    Enter(Phase::Body, kBodyStallLimitMs);
    lastLook_ = deadline_ - kBodyStallLimitMs;
}

// Scrambles the next blocks, up to the send limit, into the session's own
// buffer: body byte j is the plain byte XOR S(j / 16)[j % 16], where
// S(i) = MD5(S(i-1), key, i mod 256).
void TransferSession::Scramble() {
    const int32_t take = std::min(sendLimit_, length_ - scrambled_);
    out_.resize(static_cast<size_t>(take));
    outStart_ = 0;
    uint8_t* out = out_.data();
    const uint8_t* plain = body_ + scrambled_;
    for (int32_t done = 0; done < take; done += kBlockLength) {
        const int32_t block = std::min(kBlockLength, take - done);
        XorKeystream(out + done, plain + done, keystream_, static_cast<size_t>(block));
        ++counter_;
        keystream_ = CounterDigestAt(counter_, {{keystream_.data(), keystream_.size()}});
    }
    scrambled_ += take;
}

void TransferSession::SendBody() {
    // Sends go on in a burst while nothing pauses them, so looking once
    // every few milliseconds finds a signal as soon as the burst resumes
    // after a pause long enough for the box to end the body.
    const uint32_t now = clock_.NowMs();
    if (now - lastLook_ >= kEarlyEndCheckMs) {
        lastLook_ = now;
        if (BoxSpoke()) return EndCutShort();
    }
    if (outStart_ == out_.size()) Scramble();
    qmb::net::StreamLayer& net = streams_;
    const bool more = scrambled_ < length_ && scrambled_ % kPushEveryBytes != 0;
    const qmb::net::IoResult put = net.SendPart(socket_, out_.data() + outStart_, out_.size() - outStart_, more);
    if (put.failed()) {
        if (!put.wouldBlock()) BoxSpoke() ? EndCutShort() : End(UpgradeResult::TransmitFailed);
        return;
    }
    const int n = put.value;
    if (n > 0) deadline_ = clock_.NowMs() + kBodyStallLimitMs;
    outStart_ += static_cast<size_t>(n);
    sent_ += n;
    if (listener_) listener_->OnBodySent(sent_, length_);
    if (sent_ == length_) EnterDrain();
}

// The last send returns long before a slow box has the body when the system
// buffers much of it, so the completion wait starts only once the box has
// acknowledged every byte. Each headway gives the queue another 20 s.
void TransferSession::EnterDrain() {
    Enter(Phase::Drain, kDrainStallLimitMs);
    unsent_ = INT_MAX;  // so the first look counts as headway
    CheckQueue();
}

void TransferSession::CheckQueue() {
    const int left = streams_.UnsentBytes(socket_);
    if (left < unsent_) deadline_ = clock_.NowMs() + kDrainStallLimitMs;
    unsent_ = left;
    // The box acknowledges the last byte as it takes it and signals only
    // after a quiet gap: a signal already here came before the end.
    if (unsent_ == 0 && length_ > 0 && BoxSpoke()) return EndCutShort();
    if (unsent_ <= 0) unsent_ == 0 ? Enter(Phase::Completion, kCompletionLimitMs) : End(UpgradeResult::TransmitFailed);
}

bool TransferSession::BoxSpoke() {
    return streams_.PendingBytes(socket_) > pendingBeforeBody_;
}

// A reset at once, so that whatever the box still takes after its signal
// cannot pass for the rest of the body.
void TransferSession::EndCutShort() {
    cutShort_ = true;
    streams_.Abort(socket_);
    socket_ = qmb::net::kInvalidSocket;
    End(UpgradeResult::TransmitFailed);
}

// Bytes left unread at close make the connection end in a reset, which
// throws away whatever the socket still holds for the box: the tail of the
// body when the completion wait was ended early by bytes the box sent before
// it. Reading them first lets the close hand the rest over in order.
void TransferSession::DiscardPendingInput() {
    qmb::net::StreamLayer& net = streams_;
    uint8_t scrap[4096];
    for (int reads = 0; reads < 256; ++reads) {
        if (net.Receive(socket_, scrap, sizeof scrap).value <= 0) return;
    }
}
