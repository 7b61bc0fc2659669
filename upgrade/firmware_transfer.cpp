// SPDX-License-Identifier: MIT
#include "upgrade/firmware_transfer.h"

#include <algorithm>

#include "protocol/exchange_wait.h"
#include "upgrade/transfer_percent.h"
#include "upgrade/transfer_session.h"

namespace {

using Phase = TransferSession::Phase;
using qmb::net::Poll;

constexpr long kResponsePollUs = 2000000;
constexpr long kBlockPollUs = 1000000;
constexpr long kDrainPollUs = TransferSession::kDrainCheckMs * 1000;

void Report(const ProgressCall& progress, int percent) {
    if (progress) progress(percent);
}

class WindowProgress final : public TransferSession::Listener {
public:
    explicit WindowProgress(const ProgressCall& progress) : progress_(progress) {}
    void OnBodySent(int32_t sent, int32_t length) override {
        shown_ = TransferPercent(sent, length);
        Report(progress_, shown_);
    }
    void OnCompleted() override { Report(progress_, 100); }
    // The value shown last once more, so that a wait that found nothing
    // still keeps the window alive.
    void Repeat() const { Report(progress_, shown_); }

private:
    const ProgressCall& progress_;
    int shown_ = 0;
};

// The wait of one pass while connecting, gathering the challenge or
// waiting for completion: up to the first millisecond at which the phase
// has run out, as protocol/exchange_wait.h sets it (10 µs while spinning).
long PhaseWaitUs(const NetworkContext& net, const TransferSession& t) {
    return PassWaitMicroseconds(net, t.deadline() + 1);
}

// The wait before a block: 1 s, but no longer than until the body's stall
// limit has run out, nor than the window's tick.
long BodyWaitUs(const NetworkContext& net, const TransferSession& t) {
    if (net.wait().blocking) return std::min(kBlockPollUs, PhaseWaitUs(net, t));
    const int32_t left = static_cast<int32_t>(t.deadline() + 1 - net.NowMs());
    return std::min(kBlockPollUs, std::max<long>(left, 0) * 1000L);
}

// One pass of the window's waits on the one socket: a phase wait while
// connecting, gathering the challenge and waiting for completion; a 2 s
// poll before the response; a 1 s poll before every send of a block, one
// block per send, until the body's stall limit; 10 ms looks at the send
// queue while the body drains. Blocking for the window, the waits before
// the response and the blocks last a tick at most. Every pass of the
// connect phase, the challenge, the drain and the completion wait, and
// every wait that found nothing before the response or a block, makes a progress call that keeps the window alive (the value
// shown last once more). An interrupt request ends the
// phase under way at its next pass.
void WindowPass(NetworkContext& context, TransferSession& t, const WindowProgress& shown,
                const ProgressCall& progress) {
    qmb::net::StreamLayer& net = context.streams();
    const qmb::net::Socket s = t.socket();
    auto InterruptRequested = [&context] { return context.Interrupted(); };
    switch (t.phase()) {
        case Phase::Connect:
            if (t.RunOut(context.NowMs())) return t.OnRunOut();
            if (InterruptRequested()) return t.Interrupt();
            t.OnPoll(net.PollConnect(s, PhaseWaitUs(context, t)));
            if (t.phase() == Phase::Connect) Report(progress, 0);
            return;
        case Phase::Challenge:
            if (t.RunOut(context.NowMs())) return t.OnRunOut();
            if (InterruptRequested()) return t.Interrupt();
            Report(progress, 0);
            // Once the box has closed its end nothing more can arrive, and
            // the socket would stay readable: only a failure of the
            // connection, which ends the phase as a receive error would, or
            // the phase's end is waited for.
            if (!t.Interest().wantRead)
                return t.OnPoll(net.PollBroken(s, PhaseWaitUs(context, t)) == Poll::Timeout ? Poll::Timeout : Poll::Error);
            return t.OnPoll(net.PollReadable(s, PhaseWaitUs(context, t)));
        case Phase::Response: {
            // Sliced into ticks for the window, the wait still ends the
            // phase at its 2 s.
            const bool sliced = context.wait().blocking;
            if (sliced && t.RunOut(context.NowMs())) return t.OnRunOut();
            const Poll poll = net.PollWritable(s, sliced ? std::min(kResponsePollUs, PhaseWaitUs(context, t)) : kResponsePollUs);
            if (InterruptRequested()) return t.Interrupt();  // a signal ends the wait early
            if (sliced && poll == Poll::Timeout) return Report(progress, 0);
            return t.OnPoll(poll);
        }
        case Phase::Body: {
            if (InterruptRequested()) return t.Interrupt();
            if (t.RunOut(context.NowMs())) return t.OnRunOut();
            const Poll poll = net.PollWritable(s, BodyWaitUs(context, t));
            if (poll == Poll::Timeout) return shown.Repeat();
            return t.OnPoll(poll);
        }
        case Phase::Drain:
            Report(progress, 99);
            if (InterruptRequested()) return t.Interrupt();
            if (t.RunOut(context.NowMs())) return t.OnRunOut();
            return t.OnPoll(net.PollBroken(s, kDrainPollUs));
        case Phase::Completion:
            Report(progress, 99);
            if (InterruptRequested()) return t.Interrupt();
            if (t.RunOut(context.NowMs())) return t.OnRunOut();
            return t.OnPoll(net.PollReadable(s, PhaseWaitUs(context, t)));
        case Phase::Ended: return;
    }
}

}  // namespace

int SendFirmware(NetworkContext& net, const char* ipText, const uint8_t* body, int32_t length,
                 const char* password, const ProgressCall& progress) {
    WindowProgress listener(progress);
    TransferSession t(net, body, length, password ? password : "", &listener);
    t.Start(ipText);
    while (!t.ended()) WindowPass(net, t, listener, progress);
    return static_cast<int>(t.result());
}

int SendFirmware(const char* ipText, const uint8_t* body, int32_t length, const char* password,
                 ProgressProc progress) {
    return SendFirmware(DefaultNetwork(), ipText, body, length, password, progress);
}
