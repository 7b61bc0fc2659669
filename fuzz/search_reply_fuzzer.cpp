// SPDX-License-Identifier: MIT
// The reply step of a search: the fuzzer's datagrams answer the real
// SearchAllDevices / SearchDevice on the virtual LAN. A small model of the
// device table, fed only the datagrams that pass every acceptance test,
// says what the table must hold afterwards.
#include <array>
#include <set>
#include <vector>

#include "fuzz/fuzz_lan.h"
#include "protocol/device_api.h"
#include "protocol/device_table.h"
#include "protocol/wire.h"

namespace {

using qmb::fuzz::Bytes;

enum Mode : uint8_t {
    kFixNonce = 1,       // the request's Nonce at bytes 72..87
    kFixTrailer = 2,     // a valid trailer
    kScramble = 4,       // bytes 4..71 are the plain record: scramble them as a box does
    kOneAddress = 8,     // SearchDevice(kBoxIp) instead of a broadcast search
    kPreload = 16,       // the table holds three boxes before the search
    kFullTable = 32,     // ... and is filled up to its capacity
};

constexpr int kReplyLength = 152;
constexpr size_t kSeedOffset = 72;

void Scramble(Bytes& d, const uint8_t* nonce) {
    if (d.size() < kSeedOffset + 64) return;
    for (int q = 0; q < 4; ++q) {
        Digest mask = KeyedDigest({{d.data() + kSeedOffset + 16 * q, 16}, {nonce, kNonceLength}});
        for (int i = 0; i < 16; ++i) d[4 + 16 * q + i] ^= mask[i];
    }
}

DeviceRecord Preloaded(int index, const char* ip) {
    DeviceRecord r{};
    std::snprintf(r.serverName, sizeof r.serverName, "known-%d", index);
    r.ports = static_cast<uint32_t>(index);
    const uint8_t mac[6] = {0x02, 0, 0, 0, static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
    std::memcpy(r.mac, mac, 6);
    r.ip = qmb::net::ParseAddress(ip);
    return r;
}

struct ModelEntry {
    DeviceRecord record;
    bool stale;
};

// Same MAC: overwritten in place; new: appended unless the table is full.
void StoreInModel(std::vector<ModelEntry>& model, const DeviceRecord& r) {
    for (ModelEntry& e : model) {
        if (std::memcmp(e.record.mac, r.mac, 6) == 0) {
            e = {r, false};
            return;
        }
    }
    if (model.size() < kDeviceTableCapacity) model.push_back({r, false});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qmb::fuzz::Input in = qmb::fuzz::Split(data, size);
    const bool oneAddress = in.mode & kOneAddress;
    const uint32_t address = qmb::net::ParseAddress(qmb::fuzz::kBoxIp);
    qmb::fuzz::FuzzLan fl;

    ClearDeviceTable();
    std::vector<ModelEntry> model;
    if (in.mode & (kPreload | kFullTable)) {
        // One found by broadcast, one by its address (the asked one), one by another address.
        const std::pair<DeviceRecord, bool> known[] = {{Preloaded(1, "198.18.1.5"), true},
                                                       {Preloaded(2, qmb::fuzz::kBoxIp), false},
                                                       {Preloaded(3, "198.18.1.6"), false}};
        for (const auto& [r, broadcast] : known) StoreDeviceRecord(r, broadcast);
        DeviceTable& t = TheDeviceTable();
        if (in.mode & kFullTable) {  // filled directly: storing one by one would cost a quadratic search
            for (; t.count < kDeviceTableCapacity; ++t.count) {
                t.entries[t.count] = Preloaded(t.count + 1, "198.18.3.1");
                t.entries[t.count].seen = 1;
            }
        }
        for (int i = 0; i < t.count; ++i) {
            const bool stale = oneAddress ? t.entries[i].ip == address : t.entries[i].broadcastFound != 0;
            model.push_back({t.entries[i], stale});
            model.back().record.broadcastFound = model.back().record.seen = 0;
        }
    }

    std::vector<Bytes> delivered;
    uint8_t nonce[kNonceLength] = {};
    fl.lan.responder = [&](const qmb::test::VirtualLan::Datagram& sent, qmb::test::VirtualLan& lan) {
        if (!delivered.empty() || sent.bytes.size() != 36) return;
        std::memcpy(nonce, sent.bytes.data() + 4, kNonceLength);
        for (Bytes d : in.datagrams) {
            if (in.mode & kFixNonce) qmb::fuzz::PutNonce(d, kSeedOffset, nonce);
            if (in.mode & kScramble) Scramble(d, nonce);
            if (in.mode & kFixTrailer) qmb::fuzz::Seal(d);
            lan.Deliver(d, lan.NowUs() + 1000);
            delivered.push_back(std::move(d));
        }
        if (delivered.empty()) delivered.emplace_back();  // answered, with nothing
    };

    const int result = oneAddress ? SearchDevice(qmb::fuzz::kBoxIp) : SearchAllDevices(5, nullptr);

    // The model: every datagram that passes the tests is unscrambled and stored, in order.
    int expected = oneAddress ? 0 : 1;
    for (const Bytes& d : delivered) {
        if (d.size() != kReplyLength || d[1] != cmdSearchReply) continue;
        if (std::memcmp(d.data() + kSeedOffset, nonce, kNonceLength) != 0) continue;
        if (!qmb::fuzz::Trailed(d)) continue;
        Bytes plain = d;
        Scramble(plain, nonce);
        DeviceRecord r = DecodeRecordBlock(plain.data() + 4);
        StoreInModel(model, r);
        if (oneAddress && r.ip == address) {
            expected = 1;
            break;
        }
    }
    std::erase_if(model, [](const ModelEntry& e) { return e.stale; });

    FUZZ_CHECK(result == expected);
    const DeviceTable& table = TheDeviceTable();
    FUZZ_CHECK(table.count == static_cast<int>(model.size()));
    std::set<std::array<uint8_t, 6>> macs;
    for (int i = 0; i < table.count; ++i) {
        const DeviceRecord& e = table.entries[i];
        FUZZ_CHECK(std::memcmp(&e, &model[static_cast<size_t>(i)].record, kRecordBlockLength) == 0);
        FUZZ_CHECK(e.seen == 1);
        std::array<uint8_t, 6> key;
        std::memcpy(key.data(), e.mac, 6);
        FUZZ_CHECK(macs.insert(key).second);  // no two entries share a MAC address

        char name[20], position[20], ports[12], ip[16], version[8], password[2];
        uint8_t mac[6];
        FUZZ_CHECK(GetDeviceInfo(i, name, position, ports, ip, mac, version, password) == 1);
        FUZZ_CHECK(std::strlen(name) < 20 && std::strlen(position) < 20 && std::strlen(version) < 8);
        FUZZ_CHECK(std::strlen(ports) < 12 && std::strlen(ip) < 16 && std::strlen(password) == 1);
    }
    char sink[20];
    uint8_t mac[6];
    FUZZ_CHECK(GetDeviceInfo(table.count, sink, sink, sink, sink, mac, sink, sink) == 0);
    ClearDeviceTable();
    return 0;
}
