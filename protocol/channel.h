// SPDX-License-Identifier: MIT
// The one UDP socket of the process, the message frame and the
// request/reply loop every device operation runs on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/datagram_layer.h"
#include "protocol/device_api.h"

inline constexpr uint16_t DevicePort = 900;
inline constexpr int kReceiveBufferLength = 1024;
inline constexpr int kMaxRequestLength = 128;
inline constexpr uint32_t kResendIntervalMs = 2000;
inline constexpr long kPollMicroseconds = 10;

// Message codes.
enum : uint8_t {
    cmdSearch = 1,
    cmdSearchReply = 2,
    cmdLogin = 3,
    cmdLoginReply = 4,
    cmdSetIp = 5,
    cmdSetIpDone = 9,
    cmdRefused = 10,
};
inline constexpr uint8_t kFlagBroadcast = 0x80;

// Creates DeviceSocket on first use; later calls do nothing.
void OpenDeviceSocket();
qmb::net::Socket DeviceSocket();
// Forgets the socket without closing it, so that the next OpenDeviceSocket
// creates one on the layer then in force. Tests only.
void ForgetDeviceSocket();

enum class ReplyAction {
    Continue,             // go on; IdleProc runs in this pass
    ContinueWithoutIdle,  // go on at once, skipping IdleProc
    End,                  // end the exchange with the result given
};

// What one exchange sends and accepts.
class ExchangeSteps {
public:
    virtual ~ExchangeSteps() = default;
    // Called once, at the first send. Fills request and length and returns
    // true, or returns false with result set to end the exchange at once.
    virtual bool Build(uint8_t* request, int& length, int& result) = 0;
    // from: the sender and the adapter the datagram came in on.
    virtual ReplyAction OnReply(const uint8_t* datagram, int length, const qmb::net::Arrival& from,
                                int& result) = 0;
    virtual int OnTimeout() = 0;
    // The index of the one adapter a broadcast of this exchange goes out
    // on; 0 for every adapter.
    virtual uint32_t BroadcastVia() const { return 0; }
    // After each send of the request: via is its adapter (nullptr for one
    // plain send), error empty when the layer took it, else why not.
    virtual void OnSend(const qmb::net::Adapter* via, const std::string& error) {
        (void)via;
        (void)error;
    }
};

struct ExchangeTimer {
    uint32_t start;
    uint32_t deadline;
};

// Steps 1 and 2 of an exchange: the socket, the start time and the deadline.
ExchangeTimer StartExchange(int seconds);
// The passes of an exchange started by StartExchange.
int RunExchangePasses(const ExchangeTimer& timer, bool broadcast, uint32_t address,
                      ExchangeSteps& steps, IdleProc idleProc);
int RunExchange(int seconds, bool broadcast, uint32_t address, ExchangeSteps& steps,
                IdleProc idleProc);
