// SPDX-License-Identifier: MIT
#include "upgrade/transfer_engine.h"

#include <algorithm>
#include <memory>

namespace {

// One running transfer: its session and where its events go.
struct Running final : public TransferSession::Listener {
    // The session is given this as its listener, so Running is kept behind unique_ptr: its address
    // must not change while the running vector grows or erases.
    Running(NetworkContext& net, size_t target, const uint8_t* body, int32_t length, const TransferTarget& t,
            TransferObserver* observer)
        : target(target), observer(observer), session(net, body, length, t.password, this) {}

    // Passes the session's counts on, tagged with this transfer's index in the run; observer may
    // be null.
    void OnBodySent(int32_t sent, int32_t length) override {
        if (observer) observer->OnBodySent(target, sent, length);
    }

    const size_t target;
    TransferObserver* const observer;
    TransferSession session;
};

// kLongestWaitMs, or less when the context blocks for at most less.
int LongestWaitMs(const NetworkContext& net) {
    // A context that does not block always gets the full 1000 ms; a blocking one with longestMs 50
    // gets 50.
    const ExchangeWait wait = net.wait();
    if (!wait.blocking) return TransferEngine::kLongestWaitMs;
    return static_cast<int>(std::min<uint32_t>(TransferEngine::kLongestWaitMs, wait.longestMs));
}

}  // namespace

// A negative length is clamped to 0.
TransferEngine::TransferEngine(NetworkContext& net, const uint8_t* body, int32_t length)
    : net_(net), body_(body), length_(std::max(length, 0)), longestWaitMs_(LongestWaitMs(net)) {}

TransferEngine::TransferEngine(const uint8_t* body, int32_t length) : TransferEngine(DefaultNetwork(), body, length) {}

TransferOutcome TransferEngine::RunOne(const TransferTarget& target, TransferObserver* observer, const StopProc& stop) {
    return Run({target}, 1, observer, stop).front();
}

std::vector<TransferOutcome> TransferEngine::Run(const std::vector<TransferTarget>& targets, size_t parallel,
                                                 TransferObserver* observer, const StopProc& stop) {
    qmb::net::StreamLayer& net = net_.streams();
    qmb::net::Clock& clock = net_.clock();
    // The caller's stop is asked first; either stop or the context's interrupt ends the run.
    auto stopAsked = [&] { return (stop && stop()) || net_.Interrupted(); };
    std::vector<TransferOutcome> outcomes(targets.size());
    std::vector<std::unique_ptr<Running>> running;
    std::vector<qmb::net::PollEntry> entries;
    // A parallel of 0 is taken as 1, so that at least one transfer can start.
    parallel = std::max<size_t>(parallel, 1);
    size_t next = 0;

    auto finish = [&](Running& r, TransferOutcome::State state) {
        TransferOutcome& o = outcomes[r.target];
        o.state = state;
        o.result = r.session.result();
        o.noSocket = r.session.noSocket();
        o.bodyCutShort = r.session.bodyCutShort();
        o.bodySent = r.session.bodySent();
        o.endMs = clock.NowMs();
        if (observer) observer->OnEnded(r.target, o);
    };

    for (;;) {
        if (stopAsked()) break;
        // Frees slots are filled in target order; startMs is read before Start, so it includes the
        // connect attempt.
        while (running.size() < parallel && next < targets.size()) {
            const size_t target = next++;
            outcomes[target].startMs = clock.NowMs();
            if (observer) observer->OnStarted(target);
            auto r = std::make_unique<Running>(net_, target, body_, length_, targets[target], observer);
            r->session.SetSendLimit(kSendLimit);
            r->session.Start(targets[target].ip.c_str());
            // A session that ends during Start is finished at once and never polled, and the loop
            // goes on to start the next target in its place.
            if (r->session.ended()) finish(*r, TransferOutcome::State::Ended);
            else running.push_back(std::move(r));
        }
        // The loop ends when nothing runs and nothing is left to start.
        if (running.empty()) break;

        // Sleep until a socket is ready or the nearest deadline has passed.
        const uint32_t now = clock.NowMs();
        int wait = longestWaitMs_;
        entries.clear();
        for (const auto& r : running) {
            entries.push_back(r->session.Interest());
            if (r->session.HasDeadline()) {
                // The subtraction is done on uint32_t before the cast, so it keeps its sign across
                // a wrap of the millisecond clock; the + 1 makes the wait reach past the deadline.
                // With deadline 1005 and now 1000, left is 6; a deadline already passed gives 0.
                const int32_t left = static_cast<int32_t>(r->session.deadline() - now) + 1;
                wait = std::min(wait, std::max(left, 0));
            }
            if (r->session.phase() == TransferSession::Phase::Drain) wait = std::min(wait, TransferSession::kDrainCheckMs);
        }
        // If the poll itself fails, every session is handed Error below.
        const bool failed = net.PollMany(entries.data(), entries.size(), wait) < 0;

        // A phase that has run out ends before its socket is looked at.
        const uint32_t after = clock.NowMs();
        for (size_t i = 0; i < running.size(); ++i) {
            TransferSession& s = running[i]->session;
            // Run-out is judged by the time after the wait, so a deadline that passed during the
            // wait ends its phase even when the socket also became ready.
            if (s.RunOut(after)) s.OnRunOut();
            else if (failed) s.OnPoll(qmb::net::Poll::Error);
            else if (entries[i].result != qmb::net::Poll::Timeout || s.phase() == TransferSession::Phase::Drain)
                s.OnPoll(entries[i].result);  // a draining body's queue is looked at after every wait
        }
        // finish reads r before erase_if destroys it; outcomes are indexed by target, so finishing
        // out of order keeps each outcome in place.
        std::erase_if(running, [&](const std::unique_ptr<Running>& r) {
            if (!r->session.ended()) return false;
            finish(*r, TransferOutcome::State::Ended);
            return true;
        });
        // OnWaited is skipped once a stop is asked, which is why it is never called after one.
        if (observer && !running.empty() && !stopAsked())
            for (const auto& r : running) observer->OnWaited(r->target, r->session.phase());
    }

    // Only sessions still running when the loop broke reach here; targets never started keep the
    // default outcome, NotStarted.
    for (auto& r : running) {
        r->session.Interrupt();
        finish(*r, TransferOutcome::State::Interrupted);
    }
    return outcomes;
}
