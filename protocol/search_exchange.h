// SPDX-License-Identifier: MIT
// The search exchange: its request, the verification of each reply, the
// unscrambling of the record block and its merge into the device table.
// RunDiscovery runs one; FindDevicesAt (protocol/direct_find.h) many at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/channel.h"
#include "protocol/idle_proc.h"
#include "protocol/keys.h"

struct DeviceRecord;

// What became of a search's sends: how many the socket layer took, and
// each adapter it refused one on, once, with the first reason given.
struct SearchSends {
    struct Failure {
        std::string adapter;  // empty: the one plain send
        std::string reason;
    };
    int taken = 0;
    std::vector<Failure> failures;
    // Not one request went out: the search could hear nothing.
    bool NoneTaken() const { return taken == 0 && !failures.empty(); }
};

class SearchExchange final : public ExchangeSteps {
public:
    // broadcast: every box; otherwise the box holding address, which ends
    // the exchange as soon as it answers. reseed: the request's Nonce is
    // drawn from the generator reseeded with the clock; without, it goes on
    // from the draws before it, so that searches built in one millisecond
    // still differ.
    SearchExchange(bool broadcast, uint32_t address, bool reseed = true)
        : broadcast_(broadcast), reseed_(reseed), address_(address) {}

    bool Build(uint8_t* request, int& length, int& result) override;
    ReplyAction OnReply(const uint8_t* d, int length, const qmb::net::Arrival& from, int& result) override;
    int OnTimeout() override;
    void OnSend(const qmb::net::Adapter* via, const std::string& error) override;

    // Whether a datagram is a search reply to this exchange's request (of
    // the right length and echoing its Nonce), whatever else it holds.
    bool Claims(const uint8_t* d, int length) const;
    // The MAC of the box whose answer ended a search of one address.
    const uint8_t* AnsweredMac() const { return answeredMac_; }

    const SearchSends& Sends() const { return sends_; }

private:
    ReplyAction Drop(ReplyVerdict why, ReplyAction action) const;
    void Store(const DeviceRecord& record, bool broadcast) const;

    bool broadcast_;
    bool reseed_;
    uint32_t address_;
    uint8_t nonce_[kNonceLength] = {};
    SearchSends sends_;
    uint8_t answeredMac_[6] = {};
};

// SearchAllDevices, telling what became of its sends.
SearchSends BroadcastSearch(NetworkContext& net, int seconds, const IdleCall& idle);
