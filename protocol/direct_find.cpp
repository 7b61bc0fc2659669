// SPDX-License-Identifier: MIT
#include "protocol/direct_find.h"

#include <algorithm>
#include <memory>

#include "platform/ipv4_text.h"
#include "protocol/channel.h"
#include "protocol/device_table.h"
#include "protocol/exchange_observer.h"
#include "protocol/exchange_wait.h"
#include "protocol/mac_text.h"
#include "protocol/search_exchange.h"

namespace {

// One address's search, as RunExchangePasses would run it alone.
struct Lane {
    Lane(NetworkContext& net, const std::string& ipText, uint32_t start, bool reseed)
        : net(net), address(qmb::net::ParseAddress(ipText.c_str())), steps(false, address, reseed),
          lastSend(start - kResendIntervalMs) {
        steps.RunOn(net);
    }

    NetworkContext& net;
    uint32_t address;
    SearchExchange steps;
    uint32_t lastSend;
    bool built = false;
    bool running = true;
    int result = 0;
    uint8_t request[kMaxRequestLength] = {};
    int length = 0;

    void End(int with) {
        running = false;
        result = with;
        if (ExchangeObserver* w = net.observer()) w->Ended();
    }
    // Sends the request when it is due; false when building it ended the lane.
    bool SendIfDue(uint32_t now) {
        if (static_cast<int32_t>(now - lastSend) < static_cast<int32_t>(kResendIntervalMs)) return true;
        lastSend = now;
        if (!built) {
            int ended = 0;
            if (!steps.Build(request, length, ended)) {
                End(ended);
                return false;
            }
            built = true;
        }
        net.datagrams().SendTo(net.OpenedDeviceSocket(), request, static_cast<size_t>(length), address, DevicePort);
        if (ExchangeObserver* w = net.observer()) w->Sent(request, length, address, {});
        return true;
    }
};

}  // namespace

std::vector<int> FindDevicesAt(const std::vector<std::string>& ipTexts, int seconds, IdleProc idleProc,
                               std::vector<std::string>* answeredMacs) {
    return FindDevicesAt(DefaultNetwork(), ipTexts, seconds, idleProc, answeredMacs);
}

std::vector<int> FindDevicesAt(NetworkContext& net, const std::vector<std::string>& ipTexts, int seconds,
                               const IdleCall& idle, std::vector<std::string>* answeredMacs) {
    const ExchangeTimer timer = StartExchange(net, seconds);
    std::vector<std::unique_ptr<Lane>> lanes;
    for (const std::string& ipText : ipTexts) {
        MarkDevicesStale(ipText.c_str(), false);
        // The requests are built in one pass: only the first reseeds the
        // Nonce generator, so that each draws a Nonce of its own.
        lanes.push_back(std::make_unique<Lane>(net, ipText, timer.start, lanes.empty()));
    }
    if (lanes.empty()) return {};
    qmb::net::DatagramLayer& datagrams = net.datagrams();
    const qmb::net::Socket socket = net.OpenedDeviceSocket();
    uint8_t datagram[kReceiveBufferLength];
    bool settling = false;
    uint32_t settled = 0;  // the end of the wait for late answers

    for (;;) {
        const uint32_t now = net.NowMs();
        const bool over = static_cast<int32_t>(now - timer.deadline) >= 0 || net.Interrupted();
        Lane* first = nullptr;  // the first lane still running
        uint32_t nextSend = timer.deadline;
        for (const auto& lane : lanes) {
            if (!lane->running) continue;
            if (over) {
                lane->End(lane->steps.OnTimeout());
                continue;
            }
            if (!lane->SendIfDue(now)) continue;
            const uint32_t due = lane->lastSend + kResendIntervalMs;
            if (static_cast<int32_t>(due - nextSend) < 0) nextSend = due;
            if (!first) first = lane.get();
        }
        if (!first) {
            // Every address has answered: only late answers are waited for.
            if (over) break;
            if (!settling) {
                settling = true;
                settled = now + std::clamp(now - timer.start, kLateAnswerLeastMs, kLateAnswerMostMs);
            }
            if (static_cast<int32_t>(now - settled) >= 0) break;
            nextSend = settled;
        }

        if (datagrams.PollReadable(socket, PassWaitMicroseconds(net, nextSend, timer.deadline)) == qmb::net::Poll::Ready) {
            qmb::net::Arrival from;
            const int length = datagrams.ReceiveFromVia(socket, datagram, sizeof datagram, from).value;
            if (ExchangeObserver* w = net.observer()) w->Received(datagram, length, from);
            // The lane whose request the reply echoes takes it, answered or
            // not (a second box holding its address answers the same
            // request); one that echoes none is judged (and dropped) by the
            // first lane still running, or the first of all.
            Lane* judge = first ? first : lanes.front().get();
            for (const auto& lane : lanes) {
                if (lane->steps.Claims(datagram, length)) {
                    judge = lane.get();
                    break;
                }
            }
            int result = 0;
            switch (judge->steps.OnReply(datagram, length, from, result)) {
                case ReplyAction::End:
                    if (judge->running) judge->End(result);
                    break;
                case ReplyAction::ContinueWithoutIdle: continue;
                case ReplyAction::Continue: break;
            }
        }
        if (idle) idle();
    }

    std::vector<int> results;
    if (answeredMacs) answeredMacs->clear();
    for (const auto& lane : lanes) {
        results.push_back(lane->result);
        if (answeredMacs) answeredMacs->push_back(lane->result == 1 ? MacToText(lane->steps.AnsweredMac()) : "");
    }
    return results;
}
