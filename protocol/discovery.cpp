// SPDX-License-Identifier: MIT
// The search exchange: request, reply verification, unscrambling of the
// record block and its merge into the device table.
#include <cstring>

#include "platform/ipv4_text.h"
#include "protocol/channel.h"
#include "protocol/device_table.h"
#include "protocol/exchange_observer.h"
#include "protocol/keys.h"
#include "protocol/wire.h"

namespace {

constexpr int kSearchRequestLength = 36;
constexpr int kSearchReplyLength = 152;
constexpr int kRecordOffset = 4;
constexpr int kMaskSeedOffset = 72;
constexpr int kReplyTrailerOffset = 136;

class SearchExchange final : public ExchangeSteps {
public:
    SearchExchange(bool broadcast, uint32_t address) : broadcast_(broadcast), address_(address) {}

    bool Build(uint8_t* request, int& length, int&) override {
        request[0] = broadcast_ ? kFlagBroadcast : 0;
        request[1] = cmdSearch;
        request[2] = 0;
        request[3] = 16;
        ReseedNonceGenerator();
        DrawNonce(nonce_);
        std::memcpy(request + 4, nonce_, kNonceLength);
        SealTrailer(request, kSearchRequestLength);
        length = kSearchRequestLength;
        return true;
    }

    ReplyAction OnReply(const uint8_t* d, int length, const qmb::net::Arrival& from, int& result) override {
        if (length != kSearchReplyLength) return Drop(ReplyVerdict::WrongLength, ReplyAction::Continue);
        if (d[1] != cmdSearchReply) return Drop(ReplyVerdict::WrongCommand, ReplyAction::Continue);
        if (std::memcmp(d + kMaskSeedOffset, nonce_, kNonceLength) != 0)
            return Drop(ReplyVerdict::WrongNonce, ReplyAction::ContinueWithoutIdle);
        if (!TrailerValid(d, length)) return Drop(ReplyVerdict::BadTrailer, ReplyAction::Continue);

        uint8_t block[kRecordBlockLength];
        std::memcpy(block, d + kRecordOffset, sizeof block);
        for (int q = 0; q < 4; ++q) {
            Digest mask = KeyedDigest({{d + kMaskSeedOffset + 16 * q, 16}, {nonce_, kNonceLength}});
            for (int i = 0; i < 16; ++i) block[16 * q + i] ^= mask[i];
        }
        DeviceRecord record = DecodeRecordBlock(block);
        record.adapterIndex = from.adapterIndex;

        if (!broadcast_ && record.ip == address_) {
            Store(record, false);
            PurgeStaleDevices();
            result = 1;
            return ReplyAction::End;
        }
        Store(record, broadcast_);
        return ReplyAction::Continue;
    }

    int OnTimeout() override {
        PurgeStaleDevices();
        return broadcast_ ? 1 : 0;
    }

private:
    static ReplyAction Drop(ReplyVerdict why, ReplyAction action) {
        NoteVerdict(why);
        return action;
    }
    static void Store(const DeviceRecord& record, bool broadcast) {
        NoteVerdict(StoreDeviceRecord(record, broadcast) ? ReplyVerdict::Stored : ReplyVerdict::TableFull);
    }

    bool broadcast_;
    uint32_t address_;
    uint8_t nonce_[kNonceLength] = {};
};

}  // namespace

int RunDiscovery(const char* ipText, int seconds, IdleProc idleProc, bool broadcast) {
    ExchangeTimer timer = StartExchange(seconds);
    MarkDevicesStale(ipText, broadcast);
    const uint32_t address = broadcast ? qmb::net::kBroadcastAddress : qmb::net::ParseAddress(ipText);
    SearchExchange exchange(broadcast, address);
    return RunExchangePasses(timer, broadcast, address, exchange, idleProc);
}

int SearchAllDevices(int seconds, IdleProc idleProc) {
    return RunDiscovery(nullptr, seconds, idleProc, true);
}

int SearchDevice(const char* ipText) { return RunDiscovery(ipText, 5, nullptr, false); }
