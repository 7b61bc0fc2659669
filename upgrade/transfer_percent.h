// SPDX-License-Identifier: MIT
// The percentage of a body handed to the socket, as progress shows it.
#pragma once

#include <cstdint>

// The product is taken in 64 bits so that bodies over 21 MB report right;
// a whole body still shows 99 until the box has signalled.
inline int TransferPercent(int32_t done, int32_t length) {
    const int percent = static_cast<int>(int64_t{done} * 100 / length);
    return percent == 100 ? 99 : percent;
}
