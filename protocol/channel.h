// SPDX-License-Identifier: MIT
// The message frame and the request/reply loop every device operation runs
// on, over a network context's one UDP socket.
#pragma once

#include <cstdint>
#include <string>

#include "platform/datagram_layer.h"
#include "protocol/device_api.h"
#include "protocol/exchange_observer.h"
#include "protocol/idle_proc.h"
#include "protocol/network_context.h"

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

// The default context's device socket (protocol/network_context.h):
// OpenDeviceSocket creates it on first use, later calls do nothing.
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

    // The context of the exchange that runs the steps: its clock reseeds
    // the Nonce generator, its observer hears the verdicts on replies.
    void RunOn(NetworkContext& net) { net_ = &net; }

protected:
    NetworkContext& net() const { return *net_; }
    void Note(ReplyVerdict verdict) const {
        if (ExchangeObserver* o = net_ ? net_->observer() : nullptr) o->Judged(verdict);
    }

private:
    NetworkContext* net_ = &DefaultNetwork();
};

struct ExchangeTimer {
    uint32_t start;
    uint32_t deadline;
};

// Steps 1 and 2 of an exchange: the socket, the start time and the deadline.
ExchangeTimer StartExchange(NetworkContext& net, int seconds);
// The passes of an exchange started by StartExchange. idle, when set, runs
// between the socket polls.
int RunExchangePasses(NetworkContext& net, const ExchangeTimer& timer, bool broadcast, uint32_t address,
                      ExchangeSteps& steps, const IdleCall& idle);
int RunExchange(NetworkContext& net, int seconds, bool broadcast, uint32_t address, ExchangeSteps& steps,
                const IdleCall& idle);
// The same on the default context.
int RunExchange(int seconds, bool broadcast, uint32_t address, ExchangeSteps& steps, IdleProc idleProc);
