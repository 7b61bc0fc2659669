// SPDX-License-Identifier: MIT
// The reply step of a login: the fuzzer's datagrams answer the real
// LoginDevice on the virtual LAN. The first datagram that passes every
// acceptance test decides the result; nothing else may.
#include "fuzz/fuzz_lan.h"
#include "protocol/login.h"

namespace {

using qmb::fuzz::Bytes;

enum Mode : uint8_t {
    kFixNonce = 1,     // the request's Nonce at bytes 16..31
    kFixTrailer = 2,   // a valid trailer
    kFixIdentity = 4,  // the box's MAC address and address at bytes 4..9 and 12..15
    kBroadcast = 8,    // log in by broadcast: only the MAC address identifies the box
};

// What the login must end with, judged from the datagrams alone.
int Expected(const std::vector<Bytes>& delivered, const uint8_t* nonce, uint32_t ip, bool broadcast,
             const Bytes** decisive) {
    for (const Bytes& d : delivered) {
        const bool accepted = d.size() == 64 && d[1] == cmdLoginReply;
        const bool refused = d.size() == 48 && d[1] == cmdRefused;
        if (!accepted && !refused) continue;
        if (broadcast ? std::memcmp(d.data() + 4, qmb::fuzz::kBoxMac, 6) != 0
                      : std::memcmp(d.data() + 12, &ip, 4) != 0)
            continue;
        if (std::memcmp(d.data() + 16, nonce, kNonceLength) != 0 || !qmb::fuzz::Trailed(d)) continue;
        *decisive = &d;
        return accepted ? 1 : -1;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qmb::fuzz::Input in = qmb::fuzz::Split(data, size);
    const bool broadcast = in.mode & kBroadcast;
    const uint32_t ip = qmb::net::ParseAddress(qmb::fuzz::kBoxIp);
    qmb::fuzz::FuzzLan fl;

    std::vector<Bytes> delivered;
    uint8_t nonce[kNonceLength] = {};
    bool answered = false;
    fl.lan.responder = [&](const qmb::test::VirtualLan::Datagram& sent, qmb::test::VirtualLan& lan) {
        if (answered || sent.bytes.size() != 64) return;
        answered = true;
        std::memcpy(nonce, sent.bytes.data() + 16, kNonceLength);
        for (Bytes d : in.datagrams) {
            if (in.mode & kFixIdentity) qmb::fuzz::PutIdentity(d, ip);
            if (in.mode & kFixNonce) qmb::fuzz::PutNonce(d, 16, nonce);
            if (in.mode & kFixTrailer) qmb::fuzz::Seal(d);
            lan.Deliver(d, lan.NowUs() + 1000);
            delivered.push_back(std::move(d));
        }
    };

    uint8_t token[kLoginTokenLength];
    std::memset(token, 0xA5, sizeof token);
    const int result = LoginDevice(ip, qmb::fuzz::kBoxMac, qmb::fuzz::kPassword, token, 5, broadcast);

    const Bytes* decisive = nullptr;
    FUZZ_CHECK(answered);
    FUZZ_CHECK(result == Expected(delivered, nonce, ip, broadcast, &decisive));
    if (result == 1) {
        FUZZ_CHECK(std::memcmp(token, decisive->data() + 32, kLoginTokenLength) == 0);
    } else {
        for (uint8_t b : token) FUZZ_CHECK(b == 0xA5);  // written only on success
    }
    return 0;
}
