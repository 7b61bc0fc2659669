// SPDX-License-Identifier: MIT
// Discovery and the device table, on virtual time against simulated boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "protocol/channel.h"
#include "protocol/device_api.h"
#include "protocol/device_table.h"
#include "protocol/keys.h"
#include "tests/support/box_lan.h"

namespace {

using qmb::test::BoxLan;
using qmb::test::MakeBox;
using qmb::test::VirtualLan;

// Counts IdleProc calls; SetUp resets it for each test.
int idleCalls = 0;
void CountIdle() { ++idleCalls; }

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    // Two hex digits make one byte. A lone trailing digit is skipped, because the loop needs i + 1
    // < size.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

struct Row {
    std::string name, position, ports, ip, version, password;
    uint8_t mac[6];
};

// The buffer sizes bound the kept text: a 20-byte name holds at most 19 characters plus the
// terminator. The EXPECT fails the test for an index outside the table.
Row Info(int index) {
    char name[20], position[20], ports[12], ip[16], version[8], password[2];
    Row r{};
    EXPECT_EQ(GetDeviceInfo(index, name, position, ports, ip, r.mac, version, password), 1);
    r.name = name;
    r.position = position;
    r.ports = ports;
    r.ip = ip;
    r.version = version;
    r.password = password;
    return r;
}

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < GetDeviceCount(); ++i) names.push_back(Info(i).name);
    return names;
}

// The device socket and table are global, so both are cleared before and after each test.
class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetDeviceSocket();
        ClearDeviceTable();
        idleCalls = 0;
    }
    void TearDown() override {
        ForgetDeviceSocket();
        ClearDeviceTable();
    }
    VirtualLan lan;
    qmb::net::ScopedPlatform platform{lan, lan};
    BoxLan boxes{lan};
};

TEST_F(DiscoveryTest, BroadcastRequestLayout) {
    // A 1-second search sends exactly one copy. Its 36 bytes are the header, the 16-byte Nonce at
    // offset 4, and a trailer that TrailerValid accepts.
    SearchAllDevices(1, nullptr);
    ASSERT_EQ(lan.sent.size(), 1u);
    const auto& r = lan.sent[0].bytes;
    ASSERT_EQ(r.size(), 36u);
    EXPECT_EQ(r[0], 0x80);
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(r[2], 0);
    EXPECT_EQ(r[3], 16);
    EXPECT_EQ(lan.sent[0].address, 0xFFFFFFFFu);
    // The Nonce is drawn from the generator reseeded with the clock.
    uint8_t nonce[16];
    NonceGenerator generator;
    // The search took 1000 ms of virtual time, so NowMs() - 1000 is the clock at the send.
    // Reseeding a fresh generator with it reproduces the Nonce.
    generator.Seed(lan.NowMs() - 1000);
    generator.Draw(nonce);
    EXPECT_EQ(0, std::memcmp(r.data() + 4, nonce, 16));
    EXPECT_TRUE(TrailerValid(r.data(), 36));
}

// A reply built independently (Python hashlib) for the Nonce that the clock
// at 65536 ms yields: header bytes that must not matter, masks from
// distinct seeds, the trailer over the scrambled bytes.
TEST_F(DiscoveryTest, UnscramblesAnIndependentlyBuiltReply) {
    lan.Deliver(FromHex(
        "7f023399c1ee7d1e06453b502ecc1f143f91b03627d5e92ef598ece06253c0cbc3c17968d1474b2278246576b6"
        "1898ee6e4c05a654c03f424bbccc7f719cdfcc733a57a8000000012330dbd6a4ee22beef3de2b5a392ce720414"
        "2434445464748494a4b4c4d4e4f407172737475767778797a7b7c7d7e7f70a1a2a3a4a5a6a7a8a9aaabacadae"
        "afa9628e5b415ed8122cc0c4b9c7bd95c08"),
                1500);
    // The queued reply is taken by this search and unscrambled into the fields below. reserved[0]
    // shows a reply byte is kept in the entry as well.
    SearchAllDevices(1, nullptr);
    ASSERT_EQ(GetDeviceCount(), 1);
    Row r = Info(0);
    EXPECT_EQ(r.name, "Golden");
    EXPECT_EQ(r.position, "Hall 7");
    EXPECT_EQ(r.ports, "16");
    EXPECT_EQ(r.ip, "198.18.1.77");
    EXPECT_EQ(r.version, "3.14");
    EXPECT_EQ(r.password, "Y");
    const uint8_t mac[6] = {0xAA, 0xBB, 0xCC, 0x01, 0x02, 0x03};
    EXPECT_EQ(0, std::memcmp(r.mac, mac, 6));
    EXPECT_EQ(TheDeviceTable().entries[0].reserved[0], 0x5a);
}

TEST_F(DiscoveryTest, FieldsAreCutAndFormattedAsTheListShowsThem) {
    auto c = MakeBox("ABCDEFGHIJKLMNOPQRST", 1, "198.18.1.10", "secret");
    c.serverPosition = "01234567890123456789";
    c.firmwareVersion = "12345678";
    c.ports = 2147483648u;
    boxes.Add(c);
    boxes.Add(MakeBox("plain", 2, "198.18.1.11"));
    // The search returns 1; NobodyAnswersABroadcast shows it returns 1 with nobody found too.
    EXPECT_EQ(SearchAllDevices(5, nullptr), 1);
    ASSERT_EQ(GetDeviceCount(), 2);
    Row a = Info(0);
    // Each text field keeps one character less than its buffer: 20 → 19 and 8 → 7. A port count of
    // 2147483648 is printed as a signed 32-bit value, -2147483648.
    EXPECT_EQ(a.name, "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(a.position, "0123456789012345678");
    EXPECT_EQ(a.version, "1234567");
    EXPECT_EQ(a.ports, "-2147483648");
    EXPECT_EQ(a.ip, "198.18.1.10");
    EXPECT_EQ(a.password, "Y");
    Row b = Info(1);
    EXPECT_EQ(b.name, "plain");
    EXPECT_EQ(b.password, "N");
    EXPECT_EQ(b.ports, "4");
}

TEST_F(DiscoveryTest, BoxAnsweringEveryCopyIsStoredOnceAndKeepsItsPlace) {
    boxes.Add(MakeBox("A", 1, "198.18.1.1"));
    boxes.Add(MakeBox("B", 2, "198.18.1.2"));
    // Five seconds give three copies, and both boxes answer each one, yet each box keeps a single
    // entry.
    SearchAllDevices(5, nullptr);
    EXPECT_EQ(lan.sent.size(), 3u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    boxes.boxes[0].config().serverName = "A2";
    boxes.Add(MakeBox("C", 3, "198.18.1.3"));
    SearchAllDevices(5, nullptr);
    // The renamed box is updated in place at index 0, and the newcomer C is appended.
    EXPECT_EQ(Names(), (std::vector<std::string>{"A2", "B", "C"}));
}

TEST_F(DiscoveryTest, TwoBoxesWithOneMacShareAnEntry) {
    boxes.Add(MakeBox("first", 7, "198.18.1.1"));
    auto twin = MakeBox("second", 7, "198.18.1.2");
    twin.faults.replyDelayMs = 100;  // answers after the first
    boxes.Add(twin);
    // Both boxes share MAC 7, and the later answer overwrites the earlier one's entry.
    SearchAllDevices(1, nullptr);
    ASSERT_EQ(GetDeviceCount(), 1);
    EXPECT_EQ(Info(0).name, "second");
}

TEST_F(DiscoveryTest, SilentBoxIsPurgedUnlessLastStoredByAnAddressSearch) {
    boxes.Add(MakeBox("A", 1, "198.18.1.1"));
    boxes.Add(MakeBox("B", 2, "198.18.1.2"));
    boxes.Add(MakeBox("C", 3, "198.18.1.3"));
    SearchAllDevices(1, nullptr);
    // A search by address clears broadcastFound on B's entry, at index 1.
    EXPECT_EQ(SearchDevice("198.18.1.2"), 1);  // B now last stored by address
    EXPECT_EQ(TheDeviceTable().entries[1].broadcastFound, 0u);
    for (auto& b : boxes.boxes) b.config().faults.silent = true;
    boxes.boxes[0].config().faults.silent = false;
    // Only A answers this broadcast. C is purged, while B stays because its last store came from
    // an address search.
    EXPECT_EQ(SearchAllDevices(1, nullptr), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    // A broadcast answer makes it broadcast-found again.
    boxes.boxes[1].config().faults.silent = false;
    SearchAllDevices(1, nullptr);
    EXPECT_EQ(TheDeviceTable().entries[1].broadcastFound, 1u);
}

TEST_F(DiscoveryTest, NobodyAnswersABroadcast) {
    boxes.Add(MakeBox("A", 1, "198.18.1.1"));
    SearchAllDevices(1, nullptr);
    boxes.boxes[0].config().faults.silent = true;
    // Returns 1 even though the only box was silent and was purged.
    EXPECT_EQ(SearchAllDevices(1, nullptr), 1);
    EXPECT_EQ(GetDeviceCount(), 0);
}

TEST_F(DiscoveryTest, AddressSearchEndsAtTheAnswerAndPurgesThen) {
    boxes.Add(MakeBox("A", 1, "198.18.1.1"));
    boxes.Add(MakeBox("B", 2, "198.18.1.2"));
    SearchAllDevices(1, nullptr);
    // B moves to A's address without the table knowing; A answers late.
    boxes.boxes[1].config().ip = qmb::net::ParseAddress("198.18.1.1");
    boxes.boxes[0].config().faults.replyDelayMs = 3000;
    ASSERT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    TheDeviceTable().entries[1].ip = qmb::net::ParseAddress("198.18.1.1");
    const uint64_t start = lan.NowUs();
    // B answers the one-box request (byte 0 = 0) at once, so the search ends within 100 ms and
    // does not wait for A's late reply. The purge that follows drops A, leaving B at index 0 with
    // broadcastFound 0.
    EXPECT_EQ(SearchDevice("198.18.1.1"), 1);
    EXPECT_LT(lan.NowUs() - start, 100000u);
    EXPECT_EQ(lan.sent.back().bytes[0], 0);
    EXPECT_EQ(lan.sent.back().address, qmb::net::ParseAddress("198.18.1.1"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(TheDeviceTable().entries[0].broadcastFound, 0u);
}

TEST_F(DiscoveryTest, AddressSearchAnsweredOnlyByAnotherAddress) {
    auto c = MakeBox("elsewhere", 1, "198.18.1.5");
    c.faults.reportAddress = qmb::net::ParseAddress("198.18.1.99");
    boxes.Add(c);
    const uint64_t start = lan.NowUs();
    EXPECT_EQ(SearchDevice("198.18.1.5"), 0);
    EXPECT_EQ(lan.NowUs() - start, 5000000u);
    ASSERT_EQ(GetDeviceCount(), 1);
    EXPECT_EQ(Info(0).ip, "198.18.1.99");
    EXPECT_EQ(TheDeviceTable().entries[0].broadcastFound, 0u);
}

TEST_F(DiscoveryTest, UnparsableAddressIsAskedByBroadcastWithoutTheFlag) {
    boxes.Add(MakeBox("A", 1, "198.18.1.1"));
    // The unparsable text falls back to the broadcast address, but with byte 0 left at 0. The box
    // that answers is stored with broadcastFound 0, and the call returns 0.
    EXPECT_EQ(SearchDevice("not an address"), 0);
    ASSERT_FALSE(lan.sent.empty());
    EXPECT_EQ(lan.sent[0].address, 0xFFFFFFFFu);
    EXPECT_EQ(lan.sent[0].bytes[0], 0);
    ASSERT_EQ(GetDeviceCount(), 1);
    EXPECT_EQ(TheDeviceTable().entries[0].broadcastFound, 0u);
}

TEST_F(DiscoveryTest, FullTableRefreshesKnownBoxesOnly) {
    DeviceTable& t = TheDeviceTable();
    // The filler MACs carry i in bytes 4 and 5, so a box with MAC 00-00-00-00-00-05 matches entry
    // 5.
    for (int i = 0; i < kDeviceTableCapacity; ++i) {
        DeviceRecord r{};
        std::snprintf(r.serverName, sizeof r.serverName, "old%d", i);
        r.mac[4] = static_cast<uint8_t>(i >> 8);
        r.mac[5] = static_cast<uint8_t>(i);
        r.broadcastFound = 0;  // survive broadcast searches
        r.seen = 1;
        StoreDeviceRecord(r, false);
    }
    ASSERT_EQ(t.count, kDeviceTableCapacity);
    auto known = MakeBox("refreshed", 0, "198.18.1.1");
    std::memset(known.mac, 0, 6);
    known.mac[5] = 5;
    boxes.Add(known);
    boxes.Add(MakeBox("newcomer", 0xEE, "198.18.1.2"));
    // Box "refreshed" matches entry 5 and overwrites it. "newcomer" has no entry and finds no free
    // slot, so the count stays at capacity.
    SearchAllDevices(1, nullptr);
    EXPECT_EQ(t.count, kDeviceTableCapacity);
    EXPECT_STREQ(t.entries[5].serverName, "refreshed");
    for (int i = 0; i < t.count; ++i) EXPECT_STRNE(t.entries[i].serverName, "newcomer");
}

struct BadReplyCase {
    const char* label;
    qmb::sim::BoxFaults faults;
    // Each received copy adds a pass; IdleProc runs in it unless the Nonce
    // was foreign.
    int extraIdleCalls;
};

TEST_F(DiscoveryTest, BadRepliesChangeNothing) {
    qmb::sim::BoxFaults wrongNonce, badTrailer, wrongLength;
    wrongNonce.wrongNonce = true;
    badTrailer.badTrailer = true;
    wrongLength.wrongLength = true;
    const BadReplyCase cases[] = {
        {"foreign nonce", wrongNonce, 0},
        {"bad trailer", badTrailer, 3},
        {"wrong length", wrongLength, 3},
    };
    // Idle calls of a search that receives nothing, as the reference.
    SearchAllDevices(5, CountIdle);
    // A search that receives nothing sets the baseline. Each case should differ from it only by
    // the idle calls its received copies add.
    const int quietIdle = idleCalls;
    for (const BadReplyCase& c : cases) {
        SCOPED_TRACE(c.label);
        ClearDeviceTable();
        boxes.Clear();
        auto box = MakeBox("bad", 1, "198.18.1.1");
        box.faults = c.faults;
        boxes.Add(box);
        idleCalls = 0;
        // The search still returns 1, yet every bad reply is dropped.
        EXPECT_EQ(SearchAllDevices(5, CountIdle), 1);
        EXPECT_EQ(GetDeviceCount(), 0);
        EXPECT_EQ(idleCalls - quietIdle, c.extraIdleCalls);
    }
}

TEST_F(DiscoveryTest, JunkOfAnyLengthIsDropped) {
    for (size_t n : {0u, 1u, 19u, 36u, 151u, 152u, 153u, 1024u, 1500u, 65507u}) {
        std::vector<uint8_t> junk(n, 0xA5);
        // Byte 1 is set to 2 where one exists. Every length still has to be dropped, and
        // QueuedCount 0 shows the search drained all of them.
        if (n > 1) junk[1] = 2;
        lan.Deliver(junk, 500 + n);
    }
    SearchAllDevices(1, nullptr);
    EXPECT_EQ(GetDeviceCount(), 0);
    EXPECT_EQ(lan.QueuedCount(), 0u);
}

TEST_F(DiscoveryTest, ReplyToAnEarlierSearchIsDropped) {
    auto late = MakeBox("late", 1, "198.18.1.1");
    late.faults.replyDelayMs = 1500;  // the answer to the only copy comes after the end
    boxes.Add(late);
    SearchAllDevices(1, nullptr);
    EXPECT_EQ(GetDeviceCount(), 0);
    // The reply comes 1.5 s after the only send, so it is still queued when the 1-second search
    // ends.
    EXPECT_EQ(lan.QueuedCount(), 1u);
    boxes.boxes[0].config().faults.silent = true;
    lan.AdvanceUs(1000000);
    // The next search drains that stale reply but stores nothing, and the silenced box adds no
    // fresh one.
    SearchAllDevices(1, nullptr);
    EXPECT_EQ(GetDeviceCount(), 0);
    EXPECT_EQ(lan.QueuedCount(), 0u);
}

TEST_F(DiscoveryTest, GetDeviceInfoOutsideTheTableWritesNothing) {
    boxes.Add(MakeBox("A", 1, "198.18.1.1"));
    SearchAllDevices(1, nullptr);
    char name[20] = "untouched";
    char position[20], ports[12], ip[16], version[8], password[2];
    uint8_t mac[6];
    // Index -1 and index count both return 0 and leave every buffer as it was.
    EXPECT_EQ(GetDeviceInfo(-1, name, position, ports, ip, mac, version, password), 0);
    EXPECT_EQ(GetDeviceInfo(GetDeviceCount(), name, position, ports, ip, mac, version, password), 0);
    EXPECT_STREQ(name, "untouched");
}

}  // namespace
