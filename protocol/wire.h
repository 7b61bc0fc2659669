// SPDX-License-Identifier: MIT
// Big-endian fields and the record block of a search reply.
#pragma once

#include <cstdint>

#include "protocol/device_table.h"

inline uint32_t ReadBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void WriteBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The plain 68-byte record block into a DeviceRecord: numbers to host
// order, each text cut to its width less one. The local words are 0.
DeviceRecord DecodeRecordBlock(const uint8_t* block);
// The inverse, as a box lays its record out (texts copied as they are).
void EncodeRecordBlock(const DeviceRecord& record, uint8_t* block);
