// SPDX-License-Identifier: MIT
// The thin socket layer the device protocol and the firmware transfer run
// on, as a whole: its datagram side (platform/datagram_layer.h) and its
// stream side (platform/stream_layer.h), which the Linux and the Windows
// layers implement together on one set of system sockets, the millisecond
// clock and addresses as text. Which layers an operation runs on is its
// network context's (protocol/network_context.h).
#pragma once

#include "platform/clock.h"
#include "platform/datagram_layer.h"
#include "platform/ipv4_text.h"  // addresses as text
#include "platform/stream_layer.h"
