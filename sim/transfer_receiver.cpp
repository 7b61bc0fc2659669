// SPDX-License-Identifier: MIT
#include "sim/transfer_receiver.h"

#include <algorithm>
#include <cstring>

#include "protocol/keys.h"

namespace qmb::sim {
namespace {

constexpr size_t kHalf = TransferReceiver::kChallengeLength / 2;

}  // namespace

TransferReceiver::TransferReceiver(std::string password, const Challenge& challenge)
    : password_(std::move(password)),
      challenge_(challenge),
      keystream_(CounterDigestAt(0, {{challenge_.data() + kHalf, kHalf}})) {}

bool TransferReceiver::ResponseValid(const uint8_t* response) const {
    const Digest expected =
        CounterDigestAt(0, {{challenge_.data(), kHalf}}, {{password_.data(), password_.size()}});
    return std::memcmp(expected.data(), response, expected.size()) == 0;
}

void TransferReceiver::TakeBody(const uint8_t* data, size_t length) {
    // resize, unlike an exact reserve, lets the body grow geometrically.
    const size_t start = body_.size();
    body_.resize(start + length);
    uint8_t* out = body_.data() + start;
    // A block at a time: the rest of the current keystream block, then the
    // next digest.
    while (length > 0) {
        const size_t n = std::min(length, keystream_.size() - inBlock_);
        if (inBlock_ == 0) {
            XorKeystream(out, data, keystream_, n);
        } else {
            for (size_t i = 0; i < n; ++i) out[i] = data[i] ^ keystream_[inBlock_ + i];
        }
        out += n;
        data += n;
        length -= n;
        inBlock_ += n;
        if (inBlock_ == keystream_.size()) {
            inBlock_ = 0;
            ++counter_;
            keystream_ = CounterDigestAt(counter_, {{keystream_.data(), keystream_.size()}});
        }
    }
}

}  // namespace qmb::sim
