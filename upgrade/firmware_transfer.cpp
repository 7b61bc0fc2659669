// SPDX-License-Identifier: MIT
#include "upgrade/firmware_transfer.h"

#include <algorithm>

#include "platform/interrupt.h"
#include "platform/clock.h"
#include "platform/stream_layer.h"
#include "protocol/exchange_wait.h"
#include "upgrade/transfer_percent.h"
#include "upgrade/transfer_session.h"

namespace {

using Phase = TransferSession::Phase;
using qmb::net::Poll;

constexpr long kResponsePollUs = 2000000;
constexpr long kBlockPollUs = 1000000;
constexpr long kDrainPollUs = TransferSession::kDrainCheckMs * 1000;

void Report(ProgressProc progress, int percent) {
    if (progress) progress(percent);
}

class WindowProgress final : public TransferSession::Listener {
public:
    explicit WindowProgress(ProgressProc progress) : progress_(progress) {}
    void OnBodySent(int32_t sent, int32_t length) override { Report(progress_, TransferPercent(sent, length)); }
    void OnCompleted() override { Report(progress_, 100); }

private:
    ProgressProc progress_;
};

// The wait of one pass while connecting, gathering the challenge or
// waiting for completion: up to the first millisecond at which the phase
// has run out, as protocol/exchange_wait.h sets it (10 µs while spinning).
long PhaseWaitUs(const TransferSession& t) { return PassWaitMicroseconds(t.deadline() + 1); }

// The wait before a block: 1 s, but no longer than until the body's stall
// limit has run out.
long BodyWaitUs(const TransferSession& t) {
    const int32_t left = static_cast<int32_t>(t.deadline() + 1 - qmb::net::MsClock().NowMs());
    return std::min(kBlockPollUs, std::max<long>(left, 0) * 1000L);
}

// One pass of the window's waits on the one socket: a phase wait while
// connecting, gathering the challenge and waiting for completion, with a
// progress call in every pass of the connect phase and of the completion
// wait that keeps the window alive; one 2 s poll before the response; a 1 s
// poll before every send of a block, one block per send, until the body's
// stall limit; 10 ms looks at the
// send queue, each with a progress call, while the body drains. An
// interrupt request ends the phase under way at its next pass.
void WindowPass(TransferSession& t, ProgressProc progress) {
    qmb::net::StreamLayer& net = qmb::net::Streams();
    const qmb::net::Socket s = t.socket();
    using qmb::platform::InterruptRequested;
    switch (t.phase()) {
        case Phase::Connect:
            if (t.RunOut(qmb::net::MsClock().NowMs())) return t.OnRunOut();
            if (InterruptRequested()) return t.Interrupt();
            t.OnPoll(net.PollConnect(s, PhaseWaitUs(t)));
            if (t.phase() == Phase::Connect) Report(progress, 0);
            return;
        case Phase::Challenge:
            if (t.RunOut(qmb::net::MsClock().NowMs())) return t.OnRunOut();
            if (InterruptRequested()) return t.Interrupt();
            // Once the box has closed its end nothing more can arrive, and
            // the socket would stay readable: only a failure of the
            // connection, which ends the phase as a receive error would, or
            // the phase's end is waited for.
            if (!t.Interest().wantRead)
                return t.OnPoll(net.PollBroken(s, PhaseWaitUs(t)) == Poll::Timeout ? Poll::Timeout : Poll::Error);
            return t.OnPoll(net.PollReadable(s, PhaseWaitUs(t)));
        case Phase::Response: {
            const qmb::net::Poll poll = net.PollWritable(s, kResponsePollUs);  // a signal ends it early
            if (InterruptRequested()) return t.Interrupt();
            return t.OnPoll(poll);
        }
        case Phase::Body:
            if (InterruptRequested()) return t.Interrupt();
            if (t.RunOut(qmb::net::MsClock().NowMs())) return t.OnRunOut();
            return t.OnPoll(net.PollWritable(s, BodyWaitUs(t)));
        case Phase::Drain:
            Report(progress, 99);
            if (InterruptRequested()) return t.Interrupt();
            if (t.RunOut(qmb::net::MsClock().NowMs())) return t.OnRunOut();
            return t.OnPoll(net.PollBroken(s, kDrainPollUs));
        case Phase::Completion:
            Report(progress, 99);
            if (InterruptRequested()) return t.Interrupt();
            if (t.RunOut(qmb::net::MsClock().NowMs())) return t.OnRunOut();
            return t.OnPoll(net.PollReadable(s, PhaseWaitUs(t)));
        case Phase::Ended: return;
    }
}

}  // namespace

int SendFirmware(const char* ipText, const uint8_t* body, int32_t length, const char* password,
                 ProgressProc progress) {
    WindowProgress listener(progress);
    TransferSession t(body, length, password ? password : "", &listener);
    t.Start(ipText);
    while (!t.ended()) WindowPass(t, progress);
    return static_cast<int>(t.result());
}
