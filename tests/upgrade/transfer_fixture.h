// SPDX-License-Identifier: MIT
// The window's firmware transfer on virtual time against a scripted box:
// SendFirmware (one transfer on the engine, waiting at most the window's
// tick) with the progress values it reports after every wait. A phase's
// table of cases runs alone, then once more with the table's boxes all at
// once on one engine.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>  // getpid

#include "platform/interrupt.h"
#include "protocol/channel.h"
#include "protocol/exchange_wait.h"
#include "sim/image_maker.h"
#include "tests/support/virtual_lan.h"
#include "tests/support/virtual_stream.h"
#include "tests/upgrade/transfer_wire.h"
#include "upgrade/transfer_engine.h"
#include "upgrade/upgrade_api.h"

namespace qmb::test::wire {

// The window's tick: the longest the progress dialog goes without a report.
inline constexpr uint32_t kTickMs = 20;

// Every close resets the connection, from before the connect call on, but
// the one after a completed body: however the program ends, a box can never
// take a partial body for a finished one.
inline void ExpectEnding(const StreamConnection& c, bool completed) {
    using Step = qmb::test::EndingStep;
    const std::vector<Step> expected =
        completed ? std::vector<Step>{Step::ResetOnClose, Step::Connect, Step::OrderlyClose, Step::ShutdownSending,
                                    Step::Close}
                  : std::vector<Step>{Step::ResetOnClose, Step::Connect, Step::Close};
    EXPECT_EQ(c.endingSteps, expected);
    EXPECT_EQ(c.aborted, !completed);
}

class TransferFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetDeviceSocket();
        qmb::platform::ClearInterrupt();
        SetExchangeWait({true, kTickMs});
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("qmb-transfer-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        SetExchangeWait(kSpinningWait);
        ForgetDeviceSocket();
        qmb::platform::ClearInterrupt();
        std::filesystem::remove_all(dir_);
    }

    std::string ImageFile(const Bytes& body, const std::string& name = "image.hex") {
        // A fresh file each time: truncating a written one makes the file
        // system flush it to disk on close, which is slow.
        const std::string path = (dir_ / name).string();
        std::filesystem::remove(path);
        EXPECT_TRUE(qmb::sim::WriteImageFile(path, qmb::sim::MakeImage(qmb::sim::MakeImageHeader("fw"), body)));
        return path;
    }

    int Send(const Bytes& body, const char* password = "", const char* ip = kBox,
             ProgressProc progress = VirtualStream::RecordProgress) {
        return SendFirmware(ip, body.data(), static_cast<int32_t>(body.size()), password, progress);
    }

    // One case of a phase's table: a fresh record, the box following
    // script, the body sent without a password. Kept for RunTogether.
    int RunCase(const char* label, const StreamScript& script, const Bytes& body) {
        stream.connections.clear();
        stream.progress.clear();
        stream.manyPolls.clear();
        stream.script = script;
        const int result = Send(body);
        const StreamConnection& c = stream.Last();
        alone_.push_back({label, script, result, Ms(c.closedUs - c.connectUs), c.received, c.endingSteps,
                          stream.manyPolls.size()});
        ExpectAReportAfterEveryWait();
        return result;
    }

    // The engine runs the boxes of the cases run so far all at once, each
    // at an address of its own: every transfer keeps its own phases and
    // limits, and ends as it did alone, while one poll serves them all.
    void ExpectTheSameTogether(const Bytes& body) {
        stream.connections.clear();
        stream.manyPolls.clear();
        std::vector<TransferTarget> targets;
        size_t alonePolls = 0;
        for (size_t i = 0; i < alone_.size(); ++i) {
            const int box = 10 + static_cast<int>(i);
            stream.scriptsByAddress[Address(box)] = alone_[i].script;
            targets.push_back({Box(box), ""});
            alonePolls += alone_[i].polls;
        }
        TransferEngine engine(body.data(), static_cast<int32_t>(body.size()));
        const std::vector<TransferOutcome> outcomes = engine.Run(targets, targets.size(), nullptr, nullptr);
        ASSERT_EQ(outcomes.size(), alone_.size());
        for (size_t i = 0; i < alone_.size(); ++i) {
            const Alone& a = alone_[i];
            SCOPED_TRACE(std::string("together: ") + a.label);
            EXPECT_EQ(outcomes[i].state, TransferOutcome::State::Ended);
            EXPECT_EQ(static_cast<int>(outcomes[i].result), a.result);
            EXPECT_FALSE(outcomes[i].noSocket);
            const uint32_t address = qmb::net::ParseAddress(targets[i].ip.c_str());
            const auto c = std::find_if(stream.connections.begin(), stream.connections.end(),
                                        [&](const StreamConnection& k) { return k.address == address; });
            ASSERT_NE(c, stream.connections.end());
            ASSERT_TRUE(c->closed);
            // Every call that moves nothing (a failing poll or send, the
            // last read of a successful transfer) costs the shared virtual
            // clock a millisecond, so beside the others a transfer may end
            // a little later than alone.
            const uint64_t closeMs = Ms(c->closedUs - c->connectUs);
            EXPECT_GE(closeMs, a.closeMs);
            EXPECT_LE(closeMs, a.closeMs + alone_.size());
            EXPECT_EQ(c->received, a.received);
            EXPECT_EQ(c->endingSteps, a.ending);
        }
        EXPECT_LE(stream.manyPolls.size(), alonePolls);
    }

    static uint64_t LastSendUs(const StreamConnection& c) { return c.sends.back().atUs; }

    // Every wait that did not end the transfer is followed by a report, so
    // the window stays alive however long a phase waits: a value of its own
    // after each wait, or the body's percentage after a send.
    void ExpectAReportAfterEveryWait() const {
        if (stream.progress.empty() && stream.manyPolls.empty()) return;
        EXPECT_GE(stream.progress.size() + 1, stream.manyPolls.size());
    }

    // In the window's tick a report comes at least once a tick from the
    // report at index from on, to the end of the transfer; a receive that
    // finds nothing (the read before a close, say) costs the virtual clock
    // a millisecond more.
    void ExpectAReportEveryTickFrom(size_t from) const {
        for (size_t i = from + 1; i < stream.progress.size(); ++i)
            ASSERT_LE(stream.progress[i].atUs - stream.progress[i - 1].atUs, (kTickMs + kDrainMs) * 1000u)
                << "call " << i;
    }

    // 0s while the connection, the challenge and the response are under
    // way, at least one when the transfer waited for its connection; then
    // exactly transfer (whose first value is not 0); then (on success) one
    // or more 99s and a single 100. Returns how many 0s came first.
    size_t ExpectProgress(const std::vector<int>& transfer, bool succeeded) {
        const std::vector<int> got = stream.ProgressValues();
        const size_t zeros = static_cast<size_t>(std::find_if(got.begin(), got.end(), [](int v) { return v != 0; }) -
                                                 got.begin());
        if (succeeded) {
            EXPECT_GE(zeros, 1u) << "no report while connecting";
        }
        EXPECT_TRUE(transfer.empty() || transfer.front() != 0);
        if (got.size() < zeros + transfer.size()) {
            ADD_FAILURE() << "only " << got.size() << " reports";
            return zeros;
        }
        EXPECT_EQ(std::vector<int>(got.begin() + static_cast<ptrdiff_t>(zeros),
                                   got.begin() + static_cast<ptrdiff_t>(zeros + transfer.size())),
                  transfer);
        const size_t rest = got.size() - zeros - transfer.size();
        if (!succeeded) {
            EXPECT_EQ(rest, 0u) << "progress reported after a failure";
            return zeros;
        }
        EXPECT_GE(rest, 2u);
        for (size_t i = zeros + transfer.size(); i + 1 < got.size(); ++i) EXPECT_EQ(got[i], 99) << "call " << i;
        EXPECT_EQ(got.back(), 100);
        return zeros;
    }

    // A transfer that failed before its body: a 0 after every wait but the
    // one that ended it, and nothing else.
    void ExpectZerosUntilTheEnd() {
        EXPECT_EQ(ExpectProgress({}, false), std::max<size_t>(stream.manyPolls.size(), 1) - 1);
    }

    std::filesystem::path dir_;
    VirtualLan lan;
    qmb::net::ScopedPlatform platform{lan, lan};
    VirtualStream stream{lan};

private:
    // What one case did alone.
    struct Alone {
        const char* label;
        StreamScript script;
        int result;
        uint64_t closeMs;  // after the connect call
        Bytes received;
        std::vector<qmb::test::EndingStep> ending;
        size_t polls;
    };
    std::vector<Alone> alone_;
};

class TransferTest : public TransferFixture {};

}  // namespace qmb::test::wire
