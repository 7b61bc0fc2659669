// SPDX-License-Identifier: MIT
// Login and the temporary IP change, on virtual time against simulated boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/channel.h"
#include "protocol/device_api.h"
#include "protocol/device_table.h"
#include "protocol/keys.h"
#include "protocol/login.h"
#include "tests/support/box_lan.h"

namespace {

using qmb::net::ParseAddress;
using qmb::test::BoxLan;
using qmb::test::MakeBox;
using qmb::test::VirtualLan;

const char* kCurrent = "198.18.1.20";
const char* kNew = "198.18.1.30";

class LoginTest : public ::testing::Test {
protected:
    // ForgetDeviceSocket and ClearDeviceTable act on state that outlives a fixture instance, so
    // the fixture resets both before and after every test.
    void SetUp() override {
        ForgetDeviceSocket();
        ClearDeviceTable();
    }
    void TearDown() override {
        ForgetDeviceSocket();
        ClearDeviceTable();
    }
    // Builds a record named "entryN" with MAC 00-1A-2B-3C-4D-macLast and the given address.
    // broadcastFound records whether the entry came from a broadcast search, which decides how the
    // box is later reached.
    void StoreEntry(uint8_t macLast, const char* ip, bool broadcastFound) {
        DeviceRecord r{};
        std::snprintf(r.serverName, sizeof r.serverName, "entry%d", macLast);
        const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, macLast};
        std::memcpy(r.mac, mac, 6);
        r.ip = ParseAddress(ip);
        StoreDeviceRecord(r, broadcastFound);
    }
    // Byte 1 of a datagram holds its command code. Datagrams of one byte or less are skipped so
    // that index is always valid.
    std::vector<const VirtualLan::Datagram*> SentWithCommand(uint8_t command) const {
        std::vector<const VirtualLan::Datagram*> out;
        for (const auto& d : lan.sent)
            if (d.bytes.size() > 1 && d.bytes[1] == command) out.push_back(&d);
        return out;
    }
    // lan is declared before platform and boxes, which both take it in their initializers, so it
    // is built first and destroyed last.
    VirtualLan lan;
    qmb::net::ScopedPlatform platform{lan, lan};
    BoxLan boxes{lan};
};

struct EntryChoiceCase {
    const char* label;
    struct Entry {
        uint8_t macLast;
        const char* ip;
        bool broadcastFound;
    };
    std::vector<Entry> table;
    bool expectBroadcast;
    // Index into table of the entry whose address must become kNew.
    int expectChangedEntry;  // -1: no entry takes the new address
};

// The box has MAC ...:01. Case 1: entry 1 has that MAC and was found by broadcast, so broadcast is
// used and entry 1 changes even though its address differs. Case 2: the MAC entry was found by
// address, so unicast. Case 3: no MAC entry, so the first broadcast-found holder of kCurrent
// (index 1) is taken. Case 4: no broadcast-found holder, so the last holder (index 2) changes and
// unicast is used. Case 5: nobody holds kCurrent, so nothing changes.
TEST_F(LoginTest, ChoosesTheEntryAndTheWayToReachTheBox) {
    // The box itself has MAC ...:01 and sits at kCurrent.
    const std::vector<EntryChoiceCase> cases = {
        {"entry with the MAC wins", {{9, kCurrent, false}, {1, "198.18.1.99", true}}, true, 1},
        {"MAC entry found by address", {{9, kCurrent, true}, {1, kCurrent, false}}, false, 1},
        {"first broadcast-found holder", {{7, kCurrent, false}, {8, kCurrent, true}, {9, kCurrent, true}}, true, 1},
        {"else the last holder", {{7, kCurrent, false}, {5, "198.18.1.98", true}, {9, kCurrent, false}}, false, 2},
        {"no entry at all", {{7, "198.18.1.97", true}}, false, -1},
    };
    for (const EntryChoiceCase& c : cases) {
        SCOPED_TRACE(c.label);
        ClearDeviceTable();
        lan.sent.clear();
        boxes.Clear();
        boxes.Add(MakeBox("box", 1, kCurrent, "pw"));
        for (const auto& e : c.table) StoreEntry(e.macLast, e.ip, e.broadcastFound);
        // A copy by value, so the comparison below sees the table as it was before the call.
        const DeviceTable before = TheDeviceTable();

        const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x01};
        EXPECT_EQ(ChangeDeviceIp(mac, kCurrent, kNew, "pw"), 1);

        for (const auto& d : lan.sent) {
            EXPECT_EQ(d.address, c.expectBroadcast ? 0xFFFFFFFFu : ParseAddress(kCurrent));
            EXPECT_EQ(d.bytes[0], c.expectBroadcast ? 0x80 : 0);
        }
        const DeviceTable& after = TheDeviceTable();
        // The call never adds or removes entries. Only the chosen entry's address changes, and
        // broadcastFound is never rewritten.
        ASSERT_EQ(after.count, before.count);
        for (int i = 0; i < after.count; ++i) {
            const uint32_t expected = i == c.expectChangedEntry ? ParseAddress(kNew) : before.entries[i].ip;
            EXPECT_EQ(after.entries[i].ip, expected) << i;
            EXPECT_EQ(after.entries[i].broadcastFound, before.entries[i].broadcastFound);
        }
    }
}

TEST_F(LoginTest, RequestsCarryTheirOwnNonceAndProof) {
    for (const std::string password : {"", "pw"}) {
        SCOPED_TRACE(password);
        lan.sent.clear();
        boxes.Clear();
        boxes.Add(MakeBox("box", 1, kCurrent, password));
        const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x01};
        // The clock is read before the call because the login seeds the nonce generator with the
        // virtual time in milliseconds. The test seeds its own generator with the same value.
        const uint32_t loginClock = lan.NowMs();
        ASSERT_EQ(ChangeDeviceIp(mac, kCurrent, kNew, password.c_str()), 1);

        auto logins = SentWithCommand(cmdLogin);
        auto changes = SentWithCommand(cmdSetIp);
        ASSERT_EQ(logins.size(), 1u);
        ASSERT_EQ(changes.size(), 1u);
        const auto& login = logins[0]->bytes;
        const auto& change = changes[0]->bytes;
        // Byte 3 is 20 less than the datagram length in both cases: 64 − 20 = 44 and 84 − 20 = 64.
        ASSERT_EQ(login.size(), 64u);
        ASSERT_EQ(change.size(), 84u);
        EXPECT_EQ(login[3], 44);
        EXPECT_EQ(change[3], 64);
        // Both datagrams carry the MAC at bytes 4..9 and the current address at 12..15. The change
        // also carries the new address at 64..67.
        EXPECT_EQ(0, std::memcmp(login.data() + 4, mac, 6));
        EXPECT_EQ(0, std::memcmp(change.data() + 4, mac, 6));
        const uint32_t current = ParseAddress(kCurrent), next = ParseAddress(kNew);
        EXPECT_EQ(0, std::memcmp(login.data() + 12, &current, 4));
        EXPECT_EQ(0, std::memcmp(change.data() + 12, &current, 4));
        EXPECT_EQ(0, std::memcmp(change.data() + 64, &next, 4));

        // The login's Nonce comes from the reseeded generator, the change's
        // from the draws that follow, with no reseed in between.
        uint8_t loginNonce[16], changeNonce[16];
        NonceGenerator generator;
        generator.Seed(loginClock);
        generator.Draw(loginNonce);
        generator.Draw(changeNonce);
        // Both nonces sit at bytes 16..31.
        EXPECT_EQ(0, std::memcmp(login.data() + 16, loginNonce, 16));
        EXPECT_EQ(0, std::memcmp(change.data() + 16, changeNonce, 16));

        // The proof is KeyedDigest over the password, then the nonce. It sits at byte 32 in the
        // login and byte 48 in the change. An empty password contributes no bytes.
        Digest loginProof = KeyedDigest({{password.data(), password.size()}, {loginNonce, 16}});
        Digest changeProof = KeyedDigest({{password.data(), password.size()}, {changeNonce, 16}});
        EXPECT_EQ(0, std::memcmp(login.data() + 32, loginProof.data(), 16));
        EXPECT_EQ(0, std::memcmp(change.data() + 48, changeProof.data(), 16));
        EXPECT_TRUE(TrailerValid(login.data(), 64));
        EXPECT_TRUE(TrailerValid(change.data(), 84));
        // The reserved bytes stay zero.
        EXPECT_EQ(login[10] | login[11] | change[10] | change[11], 0);
    }
}

TEST_F(LoginTest, RefusedLoginSendsNoChangeAndIsNotRetried) {
    boxes.Add(MakeBox("box", 1, kCurrent, "right"));
    StoreEntry(1, kCurrent, true);
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x01};
    const uint64_t start = lan.NowUs();
    // A refused login returns -1 at once. It is neither retried nor followed by a change, so fewer
    // than 100 000 µs of virtual time pass.
    EXPECT_EQ(ChangeDeviceIp(mac, kCurrent, kNew, "wrong"), -1);
    EXPECT_LT(lan.NowUs() - start, 100000u);
    EXPECT_EQ(SentWithCommand(cmdLogin).size(), 1u);
    EXPECT_TRUE(SentWithCommand(cmdSetIp).empty());
    EXPECT_EQ(TheDeviceTable().entries[0].ip, ParseAddress(kCurrent));
    // Both the program's table and the box keep the old address.
    EXPECT_EQ(boxes.boxes[0].config().ip, ParseAddress(kCurrent));
}

// A refusal gives -1. Every fault that leaves no usable answer gives 0. Each case ends within the
// 5 000 000 µs budget and leaves the table entry at kCurrent.
TEST_F(LoginTest, OutcomesOfTheChange) {
    struct Case {
        const char* label;
        void (*fault)(qmb::sim::BoxFaults&);
        int expected;
    };
    const Case cases[] = {
        {"refused change", [](qmb::sim::BoxFaults& f) { f.refuseChange = true; }, -1},
        {"unanswered change", [](qmb::sim::BoxFaults& f) { f.ignoreChange = true; }, 0},
        {"silent box", [](qmb::sim::BoxFaults& f) { f.silent = true; }, 0},
        {"foreign nonce", [](qmb::sim::BoxFaults& f) { f.wrongNonce = true; }, 0},
        {"bad trailers", [](qmb::sim::BoxFaults& f) { f.badTrailer = true; }, 0},
        {"wrong lengths", [](qmb::sim::BoxFaults& f) { f.wrongLength = true; }, 0},
        // Found by broadcast: only the box's own MAC counts.
        {"answer from another MAC", [](qmb::sim::BoxFaults& f) { f.foreignMacAnswer = true; }, 0},
    };
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x01};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearDeviceTable();
        boxes.Clear();
        auto config = MakeBox("box", 1, kCurrent, "pw");
        c.fault(config.faults);
        boxes.Add(config);
        // Stored as found by broadcast, so the requests are broadcast and replies are matched
        // against the box's MAC.
        StoreEntry(1, kCurrent, true);
        const uint64_t start = lan.NowUs();
        EXPECT_EQ(ChangeDeviceIp(mac, kCurrent, kNew, "pw"), c.expected);
        EXPECT_LE(lan.NowUs() - start, 5000000u);
        EXPECT_EQ(TheDeviceTable().entries[0].ip, ParseAddress(kCurrent));
    }
}

// The entry is stored as found by address, so the request is sent by unicast. A reply from another
// MAC is accepted because the address in it matches, and both the table and the box move to kNew.
TEST_F(LoginTest, ByAddressAnAnswerFromAnotherMacWithTheRightAddressIsTaken) {
    auto config = MakeBox("box", 1, kCurrent, "pw");
    config.faults.foreignMacAnswer = true;
    boxes.Add(config);
    StoreEntry(1, kCurrent, false);
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x01};
    EXPECT_EQ(ChangeDeviceIp(mac, kCurrent, kNew, "pw"), 1);
    EXPECT_EQ(TheDeviceTable().entries[0].ip, ParseAddress(kNew));
    EXPECT_EQ(boxes.boxes[0].config().ip, ParseAddress(kNew));
}

// Replies crafted by hand for the login's exact acceptance rules.
TEST_F(LoginTest, LoginAcceptsOnlyTheRightLengthCodePairs) {
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x01};
    const uint32_t ip = ParseAddress(kCurrent);
    struct Case {
        const char* label;
        int length;
        uint8_t command;
        int expected;
    };
    // Only a 64-byte reply code or a 48-byte refusal code is taken; either code at the other
    // length counts as no answer, 0.
    const Case cases[] = {
        {"64-byte accept", 64, cmdLoginReply, 1},
        {"48-byte refusal", 48, cmdRefused, -1},
        {"64-byte refusal", 64, cmdRefused, 0},
        {"48-byte accept", 48, cmdLoginReply, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The hand-made reply echoes the MAC, the address and the request's own nonce from bytes
        // 16..31, is sealed at its length, and is delivered 500 µs later.
        lan.responder = [&](const VirtualLan::Datagram& d, VirtualLan& l) {
            std::vector<uint8_t> r(static_cast<size_t>(c.length), 0);
            r[0] = 0x55;  // header bytes other than the code are not examined
            r[1] = c.command;
            r[3] = 0xEE;
            std::memcpy(r.data() + 4, mac, 6);
            std::memcpy(r.data() + 12, &ip, 4);
            std::memcpy(r.data() + 16, d.bytes.data() + 16, 16);
            // Only 64-byte replies carry a token at bytes 32..47. token[0] must be 0x77 after an
            // accepted reply and stay zero otherwise, so a rejected reply copies nothing.
            if (c.length == 64) std::memset(r.data() + 32, 0x77, 16);
            SealTrailer(r.data(), c.length);
            l.Deliver(r, l.NowUs() + 500);
        };
        uint8_t token[16] = {};
        EXPECT_EQ(LoginDevice(ip, mac, "pw", token, 5, false), c.expected);
        EXPECT_EQ(token[0], c.expected == 1 ? 0x77 : 0);
    }
    // Cleared so later tests are answered by the simulated boxes again.
    lan.responder = nullptr;
}

TEST_F(LoginTest, LoginNearTheEndOfTheBudgetStillSendsTheChangeOnce) {
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x01};
    auto config = MakeBox("box", 1, kCurrent, "pw");
    // The login is answered at about 4.9 s, and the change is still sent once. Its answer falls
    // after the 5 s budget, so the result is 0 and the call returns by 5.001 s, while the box has
    // already applied the change.
    config.faults.replyDelayMs = 4900;  // the login answer comes at ~4.9 s
    boxes.Add(config);
    const uint64_t start = lan.NowUs();
    EXPECT_EQ(ChangeDeviceIp(mac, kCurrent, kNew, "pw"), 0);
    auto changes = SentWithCommand(cmdSetIp);
    ASSERT_FALSE(changes.empty());
    EXPECT_GE(changes[0]->atUs - start, 4900000u);
    EXPECT_LE(lan.NowUs() - start, 5001000u);
    // The box took the change (its answer was simply too late).
    EXPECT_EQ(boxes.boxes[0].config().ip, ParseAddress(kNew));
}

}  // namespace
