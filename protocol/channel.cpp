// SPDX-License-Identifier: MIT
#include "protocol/channel.h"

#include <vector>

#include "protocol/broadcast_adapters.h"
#include "protocol/exchange_observer.h"
#include "protocol/exchange_wait.h"

namespace {

// A datagram to 255.255.255.255 leaves by one adapter only, the one the
// routes pick; so it goes out once on every adapter chosen, the same bytes
// on each. A unicast request, or a broadcast with no adapter to choose, is
// one plain send. An adapter can vanish between its listing and the send
// (pulled, a tunnel gone): a send the layer refuses is told as a failure,
// never as sent.
void SendRequest(NetworkContext& net, const uint8_t* request, int length, uint32_t destination, ExchangeSteps& steps) {
    qmb::net::DatagramLayer& datagrams = net.datagrams();
    const qmb::net::Socket socket = net.OpenedDeviceSocket();
    ExchangeObserver* const w = net.observer();
    const size_t size = static_cast<size_t>(length);
    auto outcome = [&](const qmb::net::IoResult& sent, const qmb::net::Adapter* via) {
        const std::string error = sent.failed() ? datagrams.ErrorText(sent) : std::string();
        steps.OnSend(via, error);
        if (w && sent.failed()) w->SendFailed(request, length, destination, via, error);
        return !sent.failed();
    };
    std::vector<qmb::net::Adapter> adapters;
    if (destination == qmb::net::kBroadcastAddress) adapters = BroadcastAdapters(net, steps.BroadcastVia());
    if (adapters.empty()) {
        if (outcome(datagrams.SendTo(socket, request, size, destination, DevicePort), nullptr) && w)
            w->Sent(request, length, destination, {});
        return;
    }
    std::vector<qmb::net::Adapter> delivered;
    for (const qmb::net::Adapter& a : adapters)
        if (outcome(datagrams.SendToVia(socket, request, size, destination, DevicePort, a), &a))
            delivered.push_back(a);
    if (w && !delivered.empty()) w->Sent(request, length, destination, delivered);
}

// Tells the watcher that the exchange is over on every way out of it.
struct EndNote {
    ExchangeObserver* observer;
    ~EndNote() {
        if (observer) observer->Ended();
    }
};

}  // namespace

void OpenDeviceSocket() { DefaultNetwork().DeviceSocket(); }

qmb::net::Socket DeviceSocket() { return DefaultNetwork().OpenedDeviceSocket(); }

void ForgetDeviceSocket() { DefaultNetwork().ForgetDeviceSocket(); }

ExchangeTimer StartExchange(NetworkContext& net, int seconds) {
    net.DeviceSocket();
    uint32_t start = net.NowMs();
    return {start, start + 1000u * static_cast<uint32_t>(seconds)};
}

int RunExchangePasses(NetworkContext& net, const ExchangeTimer& timer, bool broadcast, uint32_t address,
                      ExchangeSteps& steps, const IdleCall& idle) {
    const EndNote endNote{net.observer()};
    steps.RunOn(net);
    qmb::net::DatagramLayer& datagrams = net.datagrams();
    const uint32_t destination = broadcast ? qmb::net::kBroadcastAddress : address;
    uint32_t lastSend = timer.start - kResendIntervalMs;
    bool built = false;
    uint8_t request[kMaxRequestLength] = {};
    int requestLength = 0;
    uint8_t datagram[kReceiveBufferLength];

    for (;;) {
        uint32_t now = net.NowMs();
        // An interrupt request ends the exchange as its deadline would; it
        // ends the waits early too, so it is seen at once.
        if (static_cast<int32_t>(now - timer.deadline) >= 0 || net.Interrupted()) return steps.OnTimeout();

        if (static_cast<int32_t>(now - lastSend) >= static_cast<int32_t>(kResendIntervalMs)) {
            lastSend = now;
            if (!built) {
                int result = 0;
                if (!steps.Build(request, requestLength, result)) return result;
                built = true;
            }
            SendRequest(net, request, requestLength, destination, steps);
        }

        const long waitUs = PassWaitMicroseconds(net, lastSend + kResendIntervalMs, timer.deadline);
        const qmb::net::Socket socket = net.OpenedDeviceSocket();
        if (datagrams.PollReadable(socket, waitUs) == qmb::net::Poll::Ready) {
            qmb::net::Arrival from;
            const int length = datagrams.ReceiveFromVia(socket, datagram, sizeof datagram, from).value;
            if (ExchangeObserver* w = net.observer()) w->Received(datagram, length, from);
            int result = 0;
            switch (steps.OnReply(datagram, length, from, result)) {
                case ReplyAction::End: return result;
                case ReplyAction::ContinueWithoutIdle: continue;
                case ReplyAction::Continue: break;
            }
        }
        if (idle) idle();
    }
}

int RunExchange(NetworkContext& net, int seconds, bool broadcast, uint32_t address, ExchangeSteps& steps,
                const IdleCall& idle) {
    ExchangeTimer timer = StartExchange(net, seconds);
    return RunExchangePasses(net, timer, broadcast, address, steps, idle);
}

int RunExchange(int seconds, bool broadcast, uint32_t address, ExchangeSteps& steps, IdleProc idleProc) {
    return RunExchange(DefaultNetwork(), seconds, broadcast, address, steps, idleProc);
}
