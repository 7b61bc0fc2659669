// SPDX-License-Identifier: MIT
#include "sim/box.h"

#include <cstring>

#include "protocol/channel.h"
#include "protocol/device_table.h"
#include "protocol/keys.h"
#include "protocol/wire.h"
#include "sim/sim_clock.h"

namespace qmb::sim {
namespace {

// Datagrams sent to the all-ones address reach every box.
constexpr uint32_t kBroadcast = 0xFFFFFFFFu;

// The field is zeroed first, so shorter text is zero-padded. Text that fills the width exactly
// gets no terminator, and longer text is cut to the width.
void CopyText(char* field, size_t width, const std::string& text) {
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

}  // namespace

// The configured address is kept apart, so a restart can drop any address given since.
Box::Box(BoxConfig config) : config_(std::move(config)), configuredIp_(config_.ip) {}

void Box::TakeFirmware(int64_t now) {
    // The new version takes effect even when the box does not restart.
    if (!config_.firmwareAfterUpgrade.empty()) config_.firmwareVersion = config_.firmwareAfterUpgrade;
    // With no restart delay and neverReturns unset, the box stays up and keeps its address and
    // logins.
    if (config_.restartMs == 0 && !config_.neverReturns) return;
    down_ = true;
    backAt_ = config_.neverReturns ? kNever : now + config_.restartMs;
    config_.ip = configuredIp_;
    tokens_.clear();  // a restart forgets every login
}

bool Box::OnTime(int64_t now) {
    // Returns true only at the moment a down box comes back; a box set never to return stays down.
    if (!down_ || backAt_ == kNever || now < backAt_) return false;
    down_ = false;
    return true;
}

int64_t Box::NextDue() const { return down_ ? backAt_ : kNever; }

bool Box::Addressed(uint32_t destination) const {
    return destination == kBroadcast || destination == config_.ip;
}

std::vector<Reply> Box::Handle(const uint8_t* d, int length, uint32_t destination) {
    // Anything dropped here gets no reply at all, just as a real box that ignores a datagram would
    // behave.
    if (down_ || config_.faults.silent || length < 20 || !Addressed(destination)) return {};
    if (!TrailerValid(d, length)) return {};
    // Each command is answered only at its exact request length.
    if (d[1] == cmdSearch && length == 36) return AnswerSearch(d);
    if (d[1] == cmdLogin && length == 64) return AnswerLogin(d);
    if (d[1] == cmdSetIp && length == 84) return AnswerSetIp(d);
    return {};
}

Reply Box::Finish(std::vector<uint8_t> bytes) const {
    // Faults are applied after the reply is sealed, so the flipped bit or extra byte breaks a
    // trailer or length that was correct.
    if (config_.faults.badTrailer) bytes.back() ^= 0x01;
    if (config_.faults.wrongLength) bytes.push_back(0);
    return {std::move(bytes), config_.faults.replyDelayMs};
}

std::vector<Reply> Box::AnswerSearch(const uint8_t* request) {
    const uint8_t* nonce = request + 4;
    std::vector<uint8_t> r(152, 0);
    r[1] = cmdSearchReply;
    // 152 - 20 = 148.
    r[3] = 148;

    DeviceRecord record{};
    CopyText(record.serverName, 20, config_.serverName);
    CopyText(record.serverPosition, 20, config_.serverPosition);
    record.ports = config_.ports;
    std::memcpy(record.mac, config_.mac, 6);
    // A nonzero reportAddress makes the record claim an address other than the one the box holds.
    record.ip = config_.faults.reportAddress ? config_.faults.reportAddress : config_.ip;
    CopyText(record.firmwareVersion, 8, config_.firmwareVersion);
    record.passwordFlag = config_.password.empty() ? 0 : 1;
    EncodeRecordBlock(record, r.data() + 4);

    std::memcpy(r.data() + 72, nonce, kNonceLength);
    // The echoed Nonce is corrupted before the masks are computed, so mask 0 is keyed on the
    // corrupted seed.
    if (config_.faults.wrongNonce) r[72] ^= 0xFF;
    for (int q = 1; q < 4; ++q) {
        // The counter moves on for each seed, so two replies to the same Nonce carry different
        // seeds and masks.
        ++counter_;
        Digest seed = KeyedDigest({{config_.mac, 6}, {&counter_, sizeof counter_}, {&q, sizeof q}});
        std::memcpy(r.data() + 72 + 16 * q, seed.data(), 16);
    }
    for (int q = 0; q < 4; ++q) {
        Digest mask = KeyedDigest({{r.data() + 72 + 16 * q, 16}, {nonce, kNonceLength}});
        // This is the same XOR that SearchExchange::OnReply undoes, applied to the encoded block.
        for (int i = 0; i < 16; ++i) r[4 + 16 * q + i] ^= mask[i];
    }
    SealTrailer(r.data(), 152);
    return {Finish(std::move(r))};
}

bool Box::ProofValid(const uint8_t* nonce, const uint8_t* proof) const {
    // The proof expected is the keyed digest of the password followed by the request Nonce.
    Digest expected = KeyedDigest(
        {{config_.password.data(), config_.password.size()}, {nonce, kNonceLength}});
    return std::memcmp(expected.data(), proof, 16) == 0;
}

std::vector<Reply> Box::AnswerLogin(const uint8_t* request) {
    // Login request layout: MAC at 4, Nonce at 16, proof at 32. A request for any other MAC is
    // ignored.
    if (std::memcmp(request + 4, config_.mac, 6) != 0) return {};
    const bool accept = !config_.faults.refuseLogin && ProofValid(request + 16, request + 32);
    // An accepted login gets 64 bytes with the token at 32; a refused one gets 48. Byte 3 is
    // therefore 44 or 28.
    std::vector<uint8_t> r(accept ? 64 : 48, 0);
    r[1] = accept ? cmdLoginReply : cmdRefused;
    r[3] = static_cast<uint8_t>(r.size() - 20);
    std::memcpy(r.data() + 4, config_.mac, 6);
    std::memcpy(r.data() + 12, &config_.ip, 4);
    std::memcpy(r.data() + 16, request + 16, kNonceLength);
    if (config_.faults.wrongNonce) r[16] ^= 0xFF;
    if (accept) {
        ++counter_;
        Digest token = KeyedDigest({{request + 16, kNonceLength}, {&counter_, sizeof counter_}});
        std::memcpy(r.data() + 32, token.data(), 16);
        // Every issued token is remembered until TakeFirmware restarts the box.
        tokens_.emplace_back(token.begin(), token.end());
    }
    SealTrailer(r.data(), static_cast<int>(r.size()));
    return {Finish(std::move(r))};
}

std::vector<Reply> Box::AnswerSetIp(const uint8_t* request) {
    // Set-IP request layout: MAC at 4, Nonce at 16, token at 32, proof at 48, new address at 64.
    if (std::memcmp(request + 4, config_.mac, 6) != 0) return {};
    if (config_.faults.ignoreChange) return {};
    bool tokenKnown = false;
    // Any token the box has issued is accepted.
    for (const auto& t : tokens_) tokenKnown |= std::memcmp(t.data(), request + 32, 16) == 0;
    const bool accept =
        !config_.faults.refuseChange && tokenKnown && ProofValid(request + 16, request + 48);
    uint32_t newIp;
    std::memcpy(&newIp, request + 64, 4);

    std::vector<uint8_t> r(48, 0);
    r[1] = accept ? cmdSetIpDone : cmdRefused;
    r[3] = 28;
    std::memcpy(r.data() + 4, config_.mac, 6);
    // The reply names a MAC one bit off from the box's own.
    if (config_.faults.foreignMacAnswer) r[4] ^= 0x02;
    if (accept) {
        // A repeated copy of the same request is answered again, not applied twice.
        if (config_.ip != newIp) ++changesTaken_;
        config_.ip = newIp;
    }
    // The reply carries the address the box now holds: the new one if the change was accepted, the
    // old one if it was refused.
    std::memcpy(r.data() + 12, &config_.ip, 4);
    std::memcpy(r.data() + 16, request + 16, kNonceLength);
    if (config_.faults.wrongNonce) r[16] ^= 0xFF;
    SealTrailer(r.data(), 48);
    return {Finish(std::move(r))};
}

}  // namespace qmb::sim
