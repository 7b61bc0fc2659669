#include "sim/transfer_receiver.h"

#include <cstring>

#include "protocol/keys.h"

namespace qmb::sim {
namespace {

// The transfer's digests hash the process-wide BlockCounter after the key.
// The simulator keeps one counter per connection, so it lends its value to
// BlockCounter for the one digest and puts the old value back.
Digest DigestAtCounter(uint8_t counter, std::initializer_list<ByteRange> parts,
                       std::initializer_list<ByteRange> tail = {}) {
    const uint8_t saved = BlockCounter;
    BlockCounter = counter;
    const Digest d = CounterDigest(parts, tail);
    BlockCounter = saved;
    return d;
}

constexpr size_t kHalf = TransferReceiver::kChallengeLength / 2;

}  // namespace

TransferReceiver::TransferReceiver(std::string password, const Challenge& challenge)
    : password_(std::move(password)),
      challenge_(challenge),
      keystream_(DigestAtCounter(0, {{challenge_.data() + kHalf, kHalf}})) {}

bool TransferReceiver::ResponseValid(const uint8_t* response) const {
    const Digest expected =
        DigestAtCounter(0, {{challenge_.data(), kHalf}}, {{password_.data(), password_.size()}});
    return std::memcmp(expected.data(), response, expected.size()) == 0;
}

void TransferReceiver::TakeBody(const uint8_t* data, size_t length) {
    body_.reserve(body_.size() + length);
    for (size_t i = 0; i < length; ++i) {
        body_.push_back(data[i] ^ keystream_[inBlock_]);
        if (++inBlock_ == keystream_.size()) {
            inBlock_ = 0;
            ++counter_;
            keystream_ = DigestAtCounter(counter_, {{keystream_.data(), keystream_.size()}});
        }
    }
}

}  // namespace qmb::sim
