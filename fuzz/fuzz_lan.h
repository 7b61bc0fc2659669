// SPDX-License-Identifier: MIT
// The fixed setting the datagram harnesses run the real exchanges in: a
// fresh virtual LAN on a fixed clock, so every run sends the same request
// with the same Nonce, and the helpers that cut the fuzzer's bytes into
// datagrams and fix them up so that they get past the first tests.
//
// Input layout of every datagram harness: one mode byte (which fix-ups and
// which variant of the exchange), then the datagrams the box side delivers,
// each as a 2-byte big-endian length and that many bytes; the last one takes
// whatever is left when its length runs past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/socket_layer.h"
#include "protocol/channel.h"
#include "protocol/keys.h"
#include "tests/support/virtual_lan.h"

// An oracle violated: report where, then abort so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                             \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace qmb::fuzz {

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kClockBaseMs = 0x10000;
// Each empty poll moves the virtual clock 50 ms: a 5-second exchange takes
// 100 passes, so a run is quick.
inline constexpr long kPollStepUs = 50000;
inline constexpr size_t kMaxDatagrams = 64;
inline constexpr const char* kBoxIp = "198.18.1.20";
inline constexpr const char* kNewIp = "198.18.1.77";
inline constexpr const char* kPassword = "pw";
inline constexpr uint8_t kBoxMac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x20};

struct Input {
    uint8_t mode = 0;
    std::vector<Bytes> datagrams;
};

inline Input Split(const uint8_t* data, size_t size) {
    Input in;
    if (size == 0) return in;
    in.mode = data[0];
    size_t at = 1;
    while (at < size && in.datagrams.size() < kMaxDatagrams) {
        size_t length = at + 1 < size ? (size_t{data[at]} << 8 | data[at + 1]) : 0;
        at += 2;
        if (at > size) break;
        if (length > size - at) length = size - at;
        in.datagrams.emplace_back(data + at, data + at + length);
        at += length;
    }
    return in;
}

// The inverse of Split, for the seed maker.
inline Bytes Join(uint8_t mode, const std::vector<Bytes>& datagrams) {
    Bytes out{mode};
    for (const Bytes& d : datagrams) {
        out.push_back(static_cast<uint8_t>(d.size() >> 8));
        out.push_back(static_cast<uint8_t>(d.size()));
        out.insert(out.end(), d.begin(), d.end());
    }
    return out;
}

// Writes the Nonce at `at` when the datagram is long enough to hold it.
inline void PutNonce(Bytes& d, size_t at, const uint8_t* nonce) {
    if (d.size() >= at + kNonceLength) std::memcpy(d.data() + at, nonce, kNonceLength);
}

// Writes the box's MAC address and current address where the login and
// IP-change answers carry them.
inline void PutIdentity(Bytes& d, uint32_t ip) {
    if (d.size() >= 10) std::memcpy(d.data() + 4, kBoxMac, 6);
    if (d.size() >= 16) std::memcpy(d.data() + 12, &ip, 4);
}

inline void Seal(Bytes& d) {
    if (d.size() >= 16) SealTrailer(d.data(), static_cast<int>(d.size()));
}

// A datagram passes the trailer check exactly as the box side sent it.
inline bool Trailed(const Bytes& d) {
    return d.size() >= 16 && TrailerValid(d.data(), static_cast<int>(d.size()));
}

// The virtual LAN in force for one run; the device socket is forgotten on
// both ends so each run opens its own.
struct FuzzLan {
    test::VirtualLan lan{kClockBaseMs};
    net::ScopedPlatform platform{lan, lan};
    FuzzLan() {
        lan.pollStepUs = kPollStepUs;
        ForgetDeviceSocket();
    }
    ~FuzzLan() { ForgetDeviceSocket(); }
    FuzzLan(const FuzzLan&) = delete;
    FuzzLan& operator=(const FuzzLan&) = delete;
};

}  // namespace qmb::fuzz
