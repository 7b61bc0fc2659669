// SPDX-License-Identifier: MIT
// A box's side of one firmware transfer, without sockets: the challenge it
// sends, the check of the program's response, and the descrambling of the
// body as it arrives in pieces of any size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/md5.h"

namespace qmb::sim {

class TransferReceiver {
public:
    static constexpr size_t kChallengeLength = 256;
    static constexpr size_t kResponseLength = 16;
    using Challenge = std::array<uint8_t, kChallengeLength>;

    TransferReceiver(std::string password, const Challenge& challenge);

    const Challenge& challenge() const { return challenge_; }
    // True when response is MD5(challenge[0..127], key, counter 0, password).
    bool ResponseValid(const uint8_t* response) const;
    // Takes the next scrambled body bytes; their plain bytes go to body().
    void TakeBody(const uint8_t* data, size_t length);
    const std::vector<uint8_t>& body() const { return body_; }

private:
    std::string password_;
    Challenge challenge_;
    Digest keystream_;   // the block that unscrambles the current 16 bytes
    uint8_t counter_ = 0;  // blocks finished, modulo 256
    size_t inBlock_ = 0;   // bytes of the current block already taken
    std::vector<uint8_t> body_;
};

}  // namespace qmb::sim
