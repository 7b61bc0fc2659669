// SPDX-License-Identifier: MIT
#include "protocol/exchange_wait.h"

#include <algorithm>

#include "protocol/channel.h"

namespace {

// Milliseconds from now until a moment; a moment already past counts as 0.
uint32_t MsUntil(uint32_t now, uint32_t moment) {
    const int32_t left = static_cast<int32_t>(moment - now);
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

}  // namespace

void SetExchangeWait(ExchangeWait next) { DefaultNetwork().SetWait(next); }

ExchangeWait CurrentExchangeWait() { return DefaultNetwork().wait(); }

long PassWaitMicroseconds(const NetworkContext& net, uint32_t nextSend, uint32_t deadline) {
    const ExchangeWait wait = net.wait();
    if (!wait.blocking) return kPollMicroseconds;
    // Read again: a build step that logs in first may have taken seconds.
    const uint32_t now = net.NowMs();
    const uint32_t ms = std::min({MsUntil(now, nextSend), MsUntil(now, deadline), wait.longestMs});
    return static_cast<long>(ms) * 1000;
}
