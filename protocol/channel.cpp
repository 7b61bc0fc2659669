// SPDX-License-Identifier: MIT
#include "protocol/channel.h"

#include <vector>

#include "platform/clock.h"
#include "platform/interrupt.h"
#include "protocol/broadcast_adapters.h"
#include "protocol/exchange_observer.h"
#include "protocol/exchange_wait.h"

namespace {

qmb::net::Socket deviceSocket = qmb::net::kInvalidSocket;

// Many boxes answer a broadcast at the same moment; the default receive
// buffer overflows long before a full table's worth of replies is read.
constexpr int kDeviceReceiveBuffer = 4 << 20;

// A datagram to 255.255.255.255 leaves by one adapter only, the one the
// routes pick; so it goes out once on every adapter chosen, the same bytes
// on each. A unicast request, or a broadcast with no adapter to choose, is
// one plain send. An adapter can vanish between its listing and the send
// (pulled, a tunnel gone): a send the layer refuses is told as a failure,
// never as sent.
void SendRequest(const uint8_t* request, int length, uint32_t destination, ExchangeSteps& steps) {
    qmb::net::DatagramLayer& net = qmb::net::Datagrams();
    ExchangeObserver* const w = ExchangeWatcher();
    const size_t size = static_cast<size_t>(length);
    auto outcome = [&](int sent, const qmb::net::Adapter* via) {
        const std::string error = sent < 0 ? net.LastErrorText() : std::string();
        steps.OnSend(via, error);
        if (w && sent < 0) w->SendFailed(request, length, destination, via, error);
        return sent >= 0;
    };
    std::vector<qmb::net::Adapter> adapters;
    if (destination == qmb::net::kBroadcastAddress) adapters = BroadcastAdapters(steps.BroadcastVia());
    if (adapters.empty()) {
        if (outcome(net.SendTo(DeviceSocket(), request, size, destination, DevicePort), nullptr) && w)
            w->Sent(request, length, destination, {});
        return;
    }
    std::vector<qmb::net::Adapter> delivered;
    for (const qmb::net::Adapter& a : adapters)
        if (outcome(net.SendToVia(DeviceSocket(), request, size, destination, DevicePort, a), &a))
            delivered.push_back(a);
    if (w && !delivered.empty()) w->Sent(request, length, destination, delivered);
}

// Tells the watcher that the exchange is over on every way out of it.
struct EndNote {
    ~EndNote() { NoteExchangeEnded(); }
};

}  // namespace

void OpenDeviceSocket() {
    if (deviceSocket != qmb::net::kInvalidSocket) return;
    qmb::net::DatagramLayer& net = qmb::net::Datagrams();
    net.Startup();
    deviceSocket = net.OpenDatagram();
    if (deviceSocket == qmb::net::kInvalidSocket) return;
    net.BindAny(deviceSocket);
    net.SetNonBlocking(deviceSocket);
    net.SetBroadcast(deviceSocket);
    net.SetReceiveBuffer(deviceSocket, kDeviceReceiveBuffer);
    net.ReportArrivalAdapter(deviceSocket);
}

qmb::net::Socket DeviceSocket() { return deviceSocket; }

void ForgetDeviceSocket() { deviceSocket = qmb::net::kInvalidSocket; }

ExchangeTimer StartExchange(int seconds) {
    OpenDeviceSocket();
    uint32_t start = qmb::net::MsClock().NowMs();
    return {start, start + 1000u * static_cast<uint32_t>(seconds)};
}

int RunExchangePasses(const ExchangeTimer& timer, bool broadcast, uint32_t address,
                      ExchangeSteps& steps, IdleProc idleProc) {
    const EndNote endNote;
    qmb::net::DatagramLayer& net = qmb::net::Datagrams();
    qmb::net::Clock& clock = qmb::net::MsClock();
    const uint32_t destination = broadcast ? qmb::net::kBroadcastAddress : address;
    uint32_t lastSend = timer.start - kResendIntervalMs;
    bool built = false;
    uint8_t request[kMaxRequestLength] = {};
    int requestLength = 0;
    uint8_t datagram[kReceiveBufferLength];

    for (;;) {
        uint32_t now = clock.NowMs();
        // An interrupt request ends the exchange as its deadline would; it
        // ends the waits early too, so it is seen at once.
        if (static_cast<int32_t>(now - timer.deadline) >= 0 || qmb::platform::InterruptRequested())
            return steps.OnTimeout();

        if (static_cast<int32_t>(now - lastSend) >= static_cast<int32_t>(kResendIntervalMs)) {
            lastSend = now;
            if (!built) {
                int result = 0;
                if (!steps.Build(request, requestLength, result)) return result;
                built = true;
            }
            SendRequest(request, requestLength, destination, steps);
        }

        const long waitUs = PassWaitMicroseconds(lastSend + kResendIntervalMs, timer.deadline);
        if (net.PollReadable(DeviceSocket(), waitUs) == qmb::net::Poll::Ready) {
            qmb::net::Arrival from;
            int length = net.ReceiveFromVia(DeviceSocket(), datagram, sizeof datagram, from);
            if (ExchangeObserver* w = ExchangeWatcher()) w->Received(datagram, length, from);
            int result = 0;
            switch (steps.OnReply(datagram, length, from, result)) {
                case ReplyAction::End: return result;
                case ReplyAction::ContinueWithoutIdle: continue;
                case ReplyAction::Continue: break;
            }
        }
        if (idleProc) idleProc();
    }
}

int RunExchange(int seconds, bool broadcast, uint32_t address, ExchangeSteps& steps,
                IdleProc idleProc) {
    ExchangeTimer timer = StartExchange(seconds);
    return RunExchangePasses(timer, broadcast, address, steps, idleProc);
}
