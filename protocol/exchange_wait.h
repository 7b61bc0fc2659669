// SPDX-License-Identifier: MIT
// How long one pass of an exchange waits on its socket: as the context's
// ExchangeWait says (protocol/network_context.h).
#pragma once

#include <cstdint>

#include "protocol/network_context.h"

// The default context's (protocol/network_context.h); set before an
// exchange starts, never during one.
void SetExchangeWait(ExchangeWait wait);
ExchangeWait CurrentExchangeWait();

// The wait of the pass under way, in microseconds: 0 when the next resend
// or the deadline is already due.
long PassWaitMicroseconds(const NetworkContext& net, uint32_t nextSend, uint32_t deadline);
