// SPDX-License-Identifier: MIT
#include "protocol/exchange_wait.h"

#include <algorithm>

#include "platform/clock.h"
#include "protocol/channel.h"

namespace {

ExchangeWait wait = kSpinningWait;

// Milliseconds from now until a moment; a moment already past counts as 0.
uint32_t MsUntil(uint32_t now, uint32_t moment) {
    const int32_t left = static_cast<int32_t>(moment - now);
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

}  // namespace

void SetExchangeWait(ExchangeWait next) { wait = next; }

ExchangeWait CurrentExchangeWait() { return wait; }

long PassWaitMicroseconds(uint32_t nextSend, uint32_t deadline) {
    if (!wait.blocking) return kPollMicroseconds;
    // Read again: a build step that logs in first may have taken seconds.
    const uint32_t now = qmb::net::MsClock().NowMs();
    const uint32_t ms = std::min({MsUntil(now, nextSend), MsUntil(now, deadline), wait.longestMs});
    return static_cast<long>(ms) * 1000;
}

long PassWaitMicroseconds(uint32_t due) { return PassWaitMicroseconds(due, due); }
