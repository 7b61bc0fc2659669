// SPDX-License-Identifier: MIT
#include "protocol/search_exchange.h"

#include <cstring>

#include "protocol/device_table.h"
#include "protocol/exchange_observer.h"
#include "protocol/wire.h"

namespace {

// The request's byte 3 is 36 - 20 = 16. This matches the box simulator, which writes length less
// 20 there.
constexpr int kSearchRequestLength = 36;
constexpr int kSearchReplyLength = 152;
// The record block starts at byte 4. At byte 72 come four 16-byte mask seeds, the first of which
// is the echoed request Nonce.
constexpr int kRecordOffset = 4;
constexpr int kMaskSeedOffset = 72;

}  // namespace

// The verdict is only reported to the observer; the caller picks whether the exchange goes on with
// or without idling.
ReplyAction SearchExchange::Drop(ReplyVerdict why, ReplyAction action) const {
    Note(why);
    return action;
}

void SearchExchange::Store(const DeviceRecord& record, bool broadcast) const {
    // A false return from StoreDeviceRecord is reported as a full table.
    Note(StoreDeviceRecord(record, broadcast) ? ReplyVerdict::Stored : ReplyVerdict::TableFull);
}

bool SearchExchange::Build(uint8_t* request, int& length, int&) {
    request[0] = broadcast_ ? kFlagBroadcast : 0;
    request[1] = cmdSearch;
    request[2] = 0;
    request[3] = 16;
    // The Nonce is kept in nonce_, because each reply must echo it and it keys the unmasking.
    if (reseed_) net().nonces().Seed(net().NowMs());
    net().nonces().Draw(nonce_);
    std::memcpy(request + 4, nonce_, kNonceLength);
    SealTrailer(request, kSearchRequestLength);
    length = kSearchRequestLength;
    return true;
}

ReplyAction SearchExchange::OnReply(const uint8_t* d, int length, const qmb::net::Arrival& from, int& result) {
    if (length != kSearchReplyLength) return Drop(ReplyVerdict::WrongLength, ReplyAction::Continue);
    if (d[1] != cmdSearchReply) return Drop(ReplyVerdict::WrongCommand, ReplyAction::Continue);
    // A reply echoing some other Nonce belongs to another exchange. It is passed over without
    // idling, unlike the other rejects.
    if (std::memcmp(d + kMaskSeedOffset, nonce_, kNonceLength) != 0)
        return Drop(ReplyVerdict::WrongNonce, ReplyAction::ContinueWithoutIdle);
    // The checks run in this order: length, command, Nonce, then trailer.
    if (!TrailerValid(d, length)) return Drop(ReplyVerdict::BadTrailer, ReplyAction::Continue);

    uint8_t block[kRecordBlockLength];
    std::memcpy(block, d + kRecordOffset, sizeof block);
    // Four 16-byte masks cover the first 64 bytes of the block. Mask q is the keyed digest of seed
    // q and the Nonce, the same XOR the box applies, so applying it again restores the plain
    // bytes.
    for (int q = 0; q < 4; ++q) {
        Digest mask = KeyedDigest({{d + kMaskSeedOffset + 16 * q, 16}, {nonce_, kNonceLength}});
        for (int i = 0; i < 16; ++i) block[16 * q + i] ^= mask[i];
    }
    DeviceRecord record = DecodeRecordBlock(block);
    // The adapter the reply arrived on is recorded, so the stored record says where the box
    // answered.
    record.adapterIndex = from.adapterIndex;

    // A search of one address ends only when the record reports that address. Any other box that
    // answers is stored and the search goes on.
    if (!broadcast_ && record.ip == address_) {
        std::memcpy(answeredMac_, record.mac, sizeof answeredMac_);
        Store(record, false);
        PurgeStaleDevices();
        result = 1;
        return ReplyAction::End;
    }
    Store(record, broadcast_);
    return ReplyAction::Continue;
}

int SearchExchange::OnTimeout() {
    PurgeStaleDevices();
    // Running out of time is the normal end of a broadcast search (1), but means nothing answered
    // for a search of one address (0).
    return broadcast_ ? 1 : 0;
}

void SearchExchange::OnSend(const qmb::net::Adapter* via, const std::string& error) {
    if (error.empty()) {
        ++sends_.taken;
        return;
    }
    const std::string adapter = via ? via->name : std::string();
    // Only one failure is kept per adapter, the first, so the reason given first is the one kept.
    for (const SearchSends::Failure& f : sends_.failures)
        if (f.adapter == adapter) return;
    sends_.failures.push_back({adapter, error});
}

bool SearchExchange::Claims(const uint8_t* d, int length) const {
    // Neither the command byte nor the trailer is checked here.
    return length == kSearchReplyLength && std::memcmp(d + kMaskSeedOffset, nonce_, kNonceLength) == 0;
}
