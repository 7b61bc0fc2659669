// SPDX-License-Identifier: MIT
// The reply step of an IP change: a simulated box accepts the login, then
// the fuzzer's datagrams answer the real ChangeDeviceIp's IP-change request
// on the virtual LAN. The first datagram that passes every acceptance test
// decides the result, and only a confirmation moves the table entry.
#include "fuzz/fuzz_lan.h"
#include "protocol/device_api.h"
#include "protocol/device_table.h"
#include "sim/box.h"

namespace {

using qmb::fuzz::Bytes;

enum Mode : uint8_t {
    kFixNonce = 1,     // the request's Nonce at bytes 16..31
    kFixTrailer = 2,   // a valid trailer
    kFixIdentity = 4,  // the box's MAC address and current address at bytes 4..9 and 12..15
    kKnown = 8,        // the box is in the table (else both requests go to its address)
    kFoundByBroadcast = 16,  // ... found by a broadcast search: changed by broadcast
};

int Expected(const std::vector<Bytes>& delivered, const uint8_t* nonce, uint32_t current,
             uint32_t next, bool broadcast) {
    for (const Bytes& d : delivered) {
        if (d.size() != 48) continue;
        if (broadcast ? std::memcmp(d.data() + 4, qmb::fuzz::kBoxMac, 6) != 0
                      : std::memcmp(d.data() + 12, &current, 4) != 0 && std::memcmp(d.data() + 12, &next, 4) != 0)
            continue;
        if (std::memcmp(d.data() + 16, nonce, kNonceLength) != 0 || !qmb::fuzz::Trailed(d)) continue;
        return d[1] == cmdSetIpDone ? 1 : -1;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qmb::fuzz::Input in = qmb::fuzz::Split(data, size);
    const uint32_t current = qmb::net::ParseAddress(qmb::fuzz::kBoxIp);
    const uint32_t next = qmb::net::ParseAddress(qmb::fuzz::kNewIp);
    const bool known = in.mode & kKnown;
    const bool broadcast = known && (in.mode & kFoundByBroadcast);
    qmb::fuzz::FuzzLan fl;

    qmb::sim::BoxConfig config;
    config.serverName = "target";
    std::memcpy(config.mac, qmb::fuzz::kBoxMac, 6);
    config.ip = current;
    config.password = qmb::fuzz::kPassword;
    qmb::sim::Box box(config);

    ClearDeviceTable();
    if (known) {
        DeviceRecord r{};
        std::memcpy(r.mac, qmb::fuzz::kBoxMac, 6);
        r.ip = current;
        StoreDeviceRecord(r, broadcast);
    }

    std::vector<Bytes> delivered;
    uint8_t nonce[kNonceLength] = {};
    bool answered = false;
    fl.lan.responder = [&](const qmb::test::VirtualLan::Datagram& sent, qmb::test::VirtualLan& lan) {
        if (sent.bytes.size() == 64) {  // the login: the box answers it
            for (const qmb::sim::Reply& r : box.Handle(sent.bytes.data(), 64, sent.address))
                lan.Deliver(r.bytes, lan.NowUs() + 1000);
            return;
        }
        if (answered || sent.bytes.size() != 84) return;
        answered = true;
        std::memcpy(nonce, sent.bytes.data() + 16, kNonceLength);
        for (Bytes d : in.datagrams) {
            if (in.mode & kFixIdentity) qmb::fuzz::PutIdentity(d, current);
            if (in.mode & kFixNonce) qmb::fuzz::PutNonce(d, 16, nonce);
            if (in.mode & kFixTrailer) qmb::fuzz::Seal(d);
            lan.Deliver(d, lan.NowUs() + 1000);
            delivered.push_back(std::move(d));
        }
    };

    const int result = ChangeDeviceIp(qmb::fuzz::kBoxMac, qmb::fuzz::kBoxIp, qmb::fuzz::kNewIp,
                                      qmb::fuzz::kPassword);

    FUZZ_CHECK(answered);
    FUZZ_CHECK(result == Expected(delivered, nonce, current, next, broadcast));
    const DeviceTable& table = TheDeviceTable();
    FUZZ_CHECK(table.count == (known ? 1 : 0));
    if (known) FUZZ_CHECK(table.entries[0].ip == (result == 1 ? next : current));
    ClearDeviceTable();
    return 0;
}
