// SPDX-License-Identifier: MIT
// Broadcasts on every adapter, the adapter a box answered on, and the
// diagnostics of the reply steps, on virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/broadcast_adapters.h"
#include "protocol/channel.h"
#include "protocol/device_api.h"
#include "protocol/device_table.h"
#include "protocol/exchange_observer.h"
#include "protocol/search_exchange.h"
#include "tests/support/box_lan.h"

namespace {

using qmb::net::Adapter;
using qmb::net::ParseAddress;
using qmb::test::BoxLan;
using qmb::test::MakeBox;
using qmb::test::VirtualLan;

// Adapter indexes of the fake host. Index 0 is left free because the tests read 0 as a send made
// without a chosen adapter (SentVia yields 0 for plain sends), and GetDeviceAdapter answers 0 when
// there is no adapter.
constexpr uint32_t kLo = 1, kOffice = 2, kDown = 3, kDevices = 4;

// A loopback entry gets a /8 prefix and cannot broadcast; every other entry gets a /24 and can.
// The up flag is set on its own, so "spare" can broadcast but is still down.
Adapter MakeAdapter(const char* name, uint32_t index, const char* address, bool up, bool loopback) {
    Adapter a;
    a.name = name;
    a.index = index;
    a.address = ParseAddress(address);
    a.prefixLength = loopback ? 8 : 24;
    a.up = up;
    a.broadcastCapable = !loopback;
    a.loopback = loopback;
    return a;
}

// A host with an office LAN and a device LAN, a loopback, an adapter that
// is down, and a second address on the device LAN's adapter.
std::vector<Adapter> TwoLanHost() {
    // There are five entries but only two usable adapters. Both "devices" entries carry index
    // kDevices, so a search that fans out per adapter sends once on it, as the first test checks.
    return {
        MakeAdapter("lo", kLo, "127.0.0.1", true, true),
        MakeAdapter("office", kOffice, "198.18.10.1", true, false),
        MakeAdapter("spare", kDown, "198.18.30.1", false, false),
        MakeAdapter("devices", kDevices, "198.18.20.1", true, false),
        MakeAdapter("devices", kDevices, "198.18.21.1", true, false),
    };
}

// These are the MACs MakeBox gives boxes numbered 1 and 2; IndexOfMac finds entries with them.
const uint8_t kMacA[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x01};
const uint8_t kMacB[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x02};

// Each test gets its own virtual LAN, installed as both the network and the clock through
// ScopedPlatform, with simulated boxes on it. lan is declared before platform and boxes, which
// both take it, so it is built first and destroyed last.
class AdapterFanOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The device socket and table are module-wide and outlive a test. Clearing them first
        // keeps an earlier test's socket or entries out of this one.
        ForgetDeviceSocket();
        ClearDeviceTable();
        lan.adapters = TwoLanHost();
    }
    void TearDown() override {
        // An empty list lifts the adapter restriction. The restriction is global, so without this
        // a restricting test would leak into later ones.
        RestrictBroadcastAdapters({});
        ForgetDeviceSocket();
        ClearDeviceTable();
    }
    // Adapter index of each send, in order.
    std::vector<uint32_t> SentVia() const {
        std::vector<uint32_t> via;
        for (const auto& d : lan.sent) via.push_back(d.adapterIndex);
        return via;
    }
    // Scans only the live entries, comparing all six MAC bytes. It returns -1 when no entry
    // matches, and GetDeviceAdapter answers that with 0.
    int IndexOfMac(const uint8_t* mac) const {
        const DeviceTable& t = TheDeviceTable();
        for (int i = 0; i < t.count; ++i)
            if (std::memcmp(t.entries[i].mac, mac, 6) == 0) return i;
        return -1;
    }
    VirtualLan lan;
    qmb::net::ScopedPlatform platform{lan, lan};
    BoxLan boxes{lan};
};

TEST_F(AdapterFanOutTest, SearchGoesOutOnceOnEveryUsableAdapterPerPass) {
    // A 5-second search makes passes at 0, 2 and 4 s, which gives the six sends below.
    SearchAllDevices(5, nullptr);
    // Three passes (0, 2, 4 s), each on the office and the device LAN;
    // never on the loopback, the adapter that is down, or twice on one
    // adapter with two addresses.
    EXPECT_EQ(SentVia(), (std::vector<uint32_t>{kOffice, kDevices, kOffice, kDevices, kOffice, kDevices}));
    // i - i % 2 rounds down to the first send of a pass. For i = 3 it is 2, so the devices copy
    // must carry the same virtual time as the office copy of that pass.
    for (size_t i = 0; i < lan.sent.size(); ++i) {
        EXPECT_EQ(lan.sent[i].bytes, lan.sent[0].bytes);
        EXPECT_EQ(lan.sent[i].address, 0xFFFFFFFFu);
        EXPECT_EQ(lan.sent[i].port, 900);
        EXPECT_EQ(lan.sent[i].atUs, lan.sent[i - i % 2].atUs);  // a pass's copies go out together
    }
    // The first pass goes out at time 0. The second lands at the 2 s resend interval, with under 2
    // ms of slack.
    ASSERT_EQ(lan.sent.size(), 6u);
    EXPECT_EQ(lan.sent[0].bytes.size(), 36u);
    EXPECT_EQ(lan.sent[0].bytes[0], 0x80);
    EXPECT_EQ(lan.sent[0].atUs, 0u);
    EXPECT_GE(lan.sent[2].atUs, 2000000u);
    EXPECT_LT(lan.sent[2].atUs, 2002000u);
}

// In every case the sends carry index 0 and come three times, once per pass. The cases are an
// empty listing, a listing with nothing usable, and a unicast SearchDevice, which never fans out
// even when usable adapters exist.
TEST_F(AdapterFanOutTest, PlainSendWhenNoAdapterCanBroadcastAndForUnicast) {
    struct Case {
        const char* label;
        std::vector<Adapter> adapters;
        bool broadcast;
    };
    const Case cases[] = {
        {"no adapters listed", {}, true},
        {"only loopback and down", {MakeAdapter("lo", kLo, "127.0.0.1", true, true),
                                    MakeAdapter("spare", kDown, "198.18.30.1", false, false)}, true},
        {"one address asked", TwoLanHost(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        lan.sent.clear();
        lan.adapters = c.adapters;
        // Only the broadcast cases expect 0xFFFFFFFF; the unicast case expects the asked address
        // itself.
        if (c.broadcast) {
            SearchAllDevices(5, nullptr);
        } else {
            SearchDevice("198.18.20.7");
        }
        EXPECT_EQ(SentVia(), (std::vector<uint32_t>{0, 0, 0}));
        for (const auto& d : lan.sent)
            EXPECT_EQ(d.address, c.broadcast ? 0xFFFFFFFFu : ParseAddress("198.18.20.7"));
    }
}

TEST_F(AdapterFanOutTest, RestrictionKeepsTheNamedAdapters) {
    // Both "devices" entries match the name, yet each pass still sends only once. The 3-second
    // search makes two passes, at 0 and 2 s.
    RestrictBroadcastAdapters({"devices"});
    SearchAllDevices(3, nullptr);
    EXPECT_EQ(SentVia(), (std::vector<uint32_t>{kDevices, kDevices}));
    RestrictBroadcastAdapters({});
    lan.sent.clear();
    // Once the restriction is lifted, a 1-second search makes a single pass, again on both usable
    // adapters.
    SearchAllDevices(1, nullptr);
    EXPECT_EQ(SentVia(), (std::vector<uint32_t>{kOffice, kDevices}));
}

TEST_F(AdapterFanOutTest, BoxesBehindEachAdapterAreFoundWithTheirAdapter) {
    boxes.Add(MakeBox("A", 1, "198.18.10.5"), kOffice);
    // B's address lies in neither adapter's subnet, yet B is tied to kDevices. The adapter is
    // therefore taken from where the reply arrived, not from matching the address to a prefix.
    boxes.Add(MakeBox("B", 2, "10.9.8.7"), kDevices);  // an address foreign to its segment
    EXPECT_EQ(SearchAllDevices(5, nullptr), 1);
    ASSERT_EQ(GetDeviceCount(), 2);
    EXPECT_EQ(GetDeviceAdapter(IndexOfMac(kMacA)), kOffice);
    EXPECT_EQ(GetDeviceAdapter(IndexOfMac(kMacB)), kDevices);
    // Index 2 equals the count, so it is out of range like -1, and both yield 0.
    EXPECT_EQ(GetDeviceAdapter(2), 0u);
    EXPECT_EQ(GetDeviceAdapter(-1), 0u);
    EXPECT_EQ(AdapterName(lan.adapters, kDevices), "devices");
    EXPECT_EQ(AdapterName(lan.adapters, 0), "");
}

TEST_F(AdapterFanOutTest, BroadcastLoginAndChangeGoOutTheAdapterTheBoxWasFoundOn) {
    boxes.Add(MakeBox("A", 1, "198.18.10.5"), kOffice);
    boxes.Add(MakeBox("B", 2, "10.9.8.7", "pw"), kDevices);
    SearchAllDevices(5, nullptr);
    lan.sent.clear();

    // The change is still broadcast, with 0x80 in byte 0, but only on kDevices, the adapter B was
    // found on. The box takes it once, and its table entry moves to the new address.
    EXPECT_EQ(ChangeDeviceIp(kMacB, "10.9.8.7", "198.18.20.9", "pw"), 1);
    ASSERT_GE(lan.sent.size(), 2u);
    for (const auto& d : lan.sent) {
        EXPECT_EQ(d.adapterIndex, kDevices);
        EXPECT_EQ(d.address, 0xFFFFFFFFu);
        EXPECT_EQ(d.bytes[0], 0x80);
    }
    EXPECT_EQ(boxes.boxes[1].changesTaken(), 1);
    EXPECT_EQ(TheDeviceTable().entries[IndexOfMac(kMacB)].ip, ParseAddress("198.18.20.9"));
}

TEST_F(AdapterFanOutTest, BroadcastLoginOfABoxOnAnUnknownAdapterGoesOutOnEvery) {
    boxes.Add(MakeBox("B", 2, "10.9.8.7"), kDevices);
    // A record is stored by hand with adapter index 77, which is absent from the listing.
    DeviceRecord r{};
    std::memcpy(r.mac, kMacB, 6);
    r.ip = ParseAddress("10.9.8.7");
    r.adapterIndex = 77;  // gone since the search
    StoreDeviceRecord(r, true);

    // With the stored adapter unknown, the exchange falls back to every usable adapter. The login
    // and the change each go out twice, which makes four sends.
    EXPECT_EQ(ChangeDeviceIp(kMacB, "10.9.8.7", "198.18.20.9", ""), 1);
    // Login and change, each on both adapters.
    EXPECT_EQ(SentVia(), (std::vector<uint32_t>{kOffice, kDevices, kOffice, kDevices}));
}

// Records what the watcher is told.
class Recorder final : public ExchangeObserver {
public:
    // The watcher is told once per pass, with that pass's adapters. It keeps the length and
    // adapter count, and also the adapter names so tests can compare per pass.
    void Sent(const uint8_t*, int length, uint32_t, const std::vector<Adapter>& via) override {
        sends.push_back({length, via.size()});
        sentOn.emplace_back();
        for (const Adapter& a : via) sentOn.back().push_back(a.name);
    }
    void Received(const uint8_t*, int length, const qmb::net::Arrival& from) override {
        received.push_back({length, from.adapterIndex});
    }
    void SendFailed(const uint8_t*, int, uint32_t, const Adapter* via, const std::string& reason) override {
        // A null adapter marks a refused plain send; it is recorded as "plain".
        refused.push_back((via ? via->name : std::string("plain")) + ": " + reason);
    }
    void Judged(ReplyVerdict verdict) override { verdicts.push_back(verdict); }
    // The adapters of each pass the watcher was told went out.
    std::vector<std::vector<std::string>> sentOn;
    std::vector<std::string> refused;
    std::vector<std::pair<int, size_t>> sends;
    std::vector<std::pair<int, uint32_t>> received;
    std::vector<ReplyVerdict> verdicts;
};

// The watcher is installed after the base setup and removed before the base teardown. The recorder
// dies with the fixture, so WatchExchanges must not keep pointing at it.
class WatchedTest : public AdapterFanOutTest {
protected:
    void SetUp() override {
        AdapterFanOutTest::SetUp();
        WatchExchanges(&recorder);
    }
    void TearDown() override {
        WatchExchanges(nullptr);
        AdapterFanOutTest::TearDown();
    }
    Recorder recorder;
};

TEST_F(WatchedTest, EachSearchReplyGetsItsVerdict) {
    struct Case {
        const char* label;
        void (*fault)(qmb::sim::BoxFaults&);
        ReplyVerdict verdict;
    };
    const Case cases[] = {
        {"good", [](qmb::sim::BoxFaults&) {}, ReplyVerdict::Stored},
        {"wrong length", [](qmb::sim::BoxFaults& f) { f.wrongLength = true; }, ReplyVerdict::WrongLength},
        {"wrong Nonce", [](qmb::sim::BoxFaults& f) { f.wrongNonce = true; }, ReplyVerdict::WrongNonce},
        {"bad trailer", [](qmb::sim::BoxFaults& f) { f.badTrailer = true; }, ReplyVerdict::BadTrailer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearDeviceTable();
        boxes.Clear();
        // The recorder is reassigned, not replaced, so the pointer handed to WatchExchanges stays
        // valid.
        recorder = Recorder();
        auto box = MakeBox("box", 1, "198.18.20.5");
        c.fault(box.faults);
        boxes.Add(box, kDevices);
        SearchAllDevices(5, nullptr);
        // Three passes on two adapters give three 36-byte sends of two adapters each. The box
        // answers every pass, so there are three receipts and three verdicts of the case's kind.
        EXPECT_EQ(recorder.sends, (std::vector<std::pair<int, size_t>>(3, {36, 2})));
        ASSERT_EQ(recorder.received.size(), 3u);
        EXPECT_EQ(recorder.received[0].second, kDevices);
        EXPECT_EQ(recorder.verdicts, std::vector<ReplyVerdict>(3, c.verdict));
        EXPECT_EQ(GetDeviceCount(), c.verdict == ReplyVerdict::Stored ? 1 : 0);
    }
}

TEST_F(WatchedTest, JunkAWrongCommandAndAFullTableAreNamed) {
    for (int i = 0; i < kDeviceTableCapacity; ++i) {
        DeviceRecord r{};
        // The filler MACs start with 0x02 and carry i in their last two bytes. None can equal a
        // simulated box's MAC, which starts 00-1A.
        r.mac[0] = 0x02;
        r.mac[4] = static_cast<uint8_t>(i >> 8);
        r.mac[5] = static_cast<uint8_t>(i);
        StoreDeviceRecord(r, false);
    }
    boxes.Add(MakeBox("late", 9, "198.18.20.5"));  // asked by its address: a plain send reaches it
    // Both datagrams are queued before the search, so their verdicts come first, in delivery
    // order. The 152-byte one passes the length check, as its WrongCommand verdict shows, so its
    // byte 1 is what gets judged.
    lan.Deliver(std::vector<uint8_t>(5, 0xEE));
    std::vector<uint8_t> wrongCommand(152, 0);
    wrongCommand[1] = 7;
    lan.Deliver(wrongCommand);
    SearchDevice("198.18.20.5");
    ASSERT_GE(recorder.verdicts.size(), 3u);
    EXPECT_EQ(recorder.verdicts[0], ReplyVerdict::WrongLength);
    EXPECT_EQ(recorder.verdicts[1], ReplyVerdict::WrongCommand);
    // The asked box is new to a full table: its record is dropped.
    EXPECT_EQ(recorder.verdicts[2], ReplyVerdict::TableFull);
    EXPECT_STREQ(VerdictText(ReplyVerdict::TableFull), "device table full");
}

TEST_F(WatchedTest, AChangeAnsweredWithAnotherMacIsNamed) {
    auto box = MakeBox("B", 2, "198.18.20.5", "pw");
    // The box accepts the login, but it answers the change from another MAC. The change is
    // therefore not confirmed, and ChangeDeviceIp returns 0.
    box.faults.foreignMacAnswer = true;
    boxes.Add(box, kDevices);
    SearchAllDevices(1, nullptr);
    // The recorder is reset after the search, so verdict 0 is the login's.
    recorder = Recorder();
    EXPECT_EQ(ChangeDeviceIp(kMacB, "198.18.20.5", "198.18.20.9", "pw"), 0);
    ASSERT_GE(recorder.verdicts.size(), 2u);
    EXPECT_EQ(recorder.verdicts[0], ReplyVerdict::Taken);  // the login
    for (size_t i = 1; i < recorder.verdicts.size(); ++i) EXPECT_EQ(recorder.verdicts[i], ReplyVerdict::OtherBox);
}

// An adapter gone between its listing and the send: the layer refuses the
// send, and it is told as a failure, never as sent; a search none of whose
// sends went out says so.
TEST_F(WatchedTest, RefusedSendsAreFailuresNotSends) {
    using Sent = std::vector<std::vector<std::string>>;
    using Failures = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* label;
        std::vector<Adapter> adapters;
        std::set<uint32_t> refused;
        Sent sentOn;  // per pass, as the watcher is told
        int taken;
        Failures failures;
        int found;
    };
    const std::vector<std::string> plain;
    const Case cases[] = {
        {"office gone", TwoLanHost(), {kOffice}, Sent(3, {"devices"}), 3, {{"office", "No such device"}}, 1},
        {"both gone", TwoLanHost(), {kOffice, kDevices}, {}, 0,
         {{"office", "No such device"}, {"devices", "No such device"}}, 0},
        {"plain send refused", {}, {0}, {}, 0, {{"", "No such device"}}, 0},
        {"nothing refused", TwoLanHost(), {}, Sent(3, {"office", "devices"}), 6, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearDeviceTable();
        lan.sent.clear();
        recorder = Recorder();
        lan.adapters = c.adapters;
        lan.refusedAdapters = c.refused;
        boxes.Clear();
        boxes.Add(MakeBox("A", 1, "198.18.20.5"), kDevices);

        // BroadcastSearch is called directly so its SearchSends can be read. taken counts sends
        // that went out, and failures holds one entry per adapter.
        const SearchSends sends = BroadcastSearch(DefaultNetwork(), 5, nullptr);
        EXPECT_EQ(recorder.sentOn, c.sentOn);
        // The watcher hears every refused send, once per pass, while failures names each adapter
        // once: 3 × failures.
        EXPECT_EQ(recorder.refused.size(), 3 * c.failures.size());
        EXPECT_EQ(sends.taken, c.taken);
        Failures failures;
        for (const SearchSends::Failure& f : sends.failures) failures.emplace_back(f.adapter, f.reason);
        EXPECT_EQ(failures, c.failures);
        EXPECT_EQ(sends.NoneTaken(), c.taken == 0);
        EXPECT_EQ(GetDeviceCount(), c.found);
    }
}

// The same adapter gone only after the first pass: the search got out, and
// the adapter is named once however many passes it failed.
TEST_F(WatchedTest, AnAdapterLostMidSearchIsNamedOnce) {
    boxes.Add(MakeBox("A", 1, "198.18.10.5"), kOffice);
    // Keeps the BoxLan responder so box A still answers, then refuses office from its first send
    // on. Office therefore goes out only in pass 1, while A's answer from it is still stored.
    auto responder = lan.responder;
    lan.responder = [&](const VirtualLan::Datagram& d, VirtualLan& l) {
        if (responder) responder(d, l);
        if (d.adapterIndex == kOffice) l.refusedAdapters.insert(kOffice);
    };
    const SearchSends sends = BroadcastSearch(DefaultNetwork(), 5, nullptr);
    // That is office 1 + devices 3.
    EXPECT_EQ(sends.taken, 4);  // office once, devices three times
    ASSERT_EQ(sends.failures.size(), 1u);
    EXPECT_EQ(sends.failures[0].adapter, "office");
    EXPECT_FALSE(sends.NoneTaken());
    EXPECT_EQ(recorder.sentOn, (std::vector<std::vector<std::string>>{{"office", "devices"}, {"devices"}, {"devices"}}));
    EXPECT_EQ(GetDeviceCount(), 1);
}

}  // namespace
