// SPDX-License-Identifier: MIT
#include "upgrade/firmware_transfer.h"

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
    void OnBodySent(int32_t sent, int32_t length) override { Report(progress_, TransferPercent(sent, length)); }
    void OnCompleted() override { Report(progress_, 100); }

private:
    const ProgressCall& progress_;
};

// The wait of one pass while connecting, gathering the challenge or
// waiting for completion: up to the first millisecond at which the phase
// has run out, as protocol/exchange_wait.h sets it (10 µs while spinning).
long PhaseWaitUs(const NetworkContext& net, const TransferSession& t) {
    return PassWaitMicroseconds(net, t.deadline() + 1);
}

// One pass of the window's waits on the one socket: a phase wait while
// connecting, gathering the challenge and waiting for completion, with a
// progress call in every pass of the connect phase and of the completion
// wait that keeps the window alive; one 2 s poll before the response; a 1 s
// poll before every send of a block, one block per send; 10 ms looks at the
// send queue, each with a progress call, while the body drains. An
// interrupt request ends the phase under way at its next pass.
void WindowPass(NetworkContext& context, TransferSession& t, const ProgressCall& progress) {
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
            // Once the box has closed its end nothing more can arrive, and
            // the socket would stay readable: only a failure of the
            // connection, which ends the phase as a receive error would, or
            // the phase's end is waited for.
            if (!t.Interest().wantRead)
                return t.OnPoll(net.PollBroken(s, PhaseWaitUs(context, t)) == Poll::Timeout ? Poll::Timeout : Poll::Error);
            return t.OnPoll(net.PollReadable(s, PhaseWaitUs(context, t)));
        case Phase::Response: {
            const qmb::net::Poll poll = net.PollWritable(s, kResponsePollUs);  // a signal ends it early
            if (InterruptRequested()) return t.Interrupt();
            return t.OnPoll(poll);
        }
        case Phase::Body:
            if (InterruptRequested()) return t.Interrupt();
            return t.OnPoll(net.PollWritable(s, kBlockPollUs));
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
    while (!t.ended()) WindowPass(net, t, progress);
    return static_cast<int>(t.result());
}

int SendFirmware(const char* ipText, const uint8_t* body, int32_t length, const char* password,
                 ProgressProc progress) {
    return SendFirmware(DefaultNetwork(), ipText, body, length, password, progress);
}
