// SPDX-License-Identifier: MIT
#include "protocol/wire.h"

#include <cstring>

// The layout is: name 0..19, position 20..39, ports 40..43, MAC 44..49, reserved 50..51, address
// 52..55, firmware 56..63, password flag 64..67. The address is copied raw, so it stays in network
// order.
DeviceRecord DecodeRecordBlock(const uint8_t* block) {
    DeviceRecord r{};
    std::memcpy(r.serverName, block, 20);
    std::memcpy(r.serverPosition, block + 20, 20);
    r.ports = ReadBe32(block + 40);
    std::memcpy(r.mac, block + 44, 6);
    std::memcpy(r.reserved, block + 50, 2);
    std::memcpy(&r.ip, block + 52, 4);
    std::memcpy(r.firmwareVersion, block + 56, 8);
    r.passwordFlag = ReadBe32(block + 64);
    // The last byte of each text is forced to zero, so a 20-character name comes back as 19.
    r.serverName[19] = 0;
    r.serverPosition[19] = 0;
    r.firmwareVersion[7] = 0;
    return r;
}

void EncodeRecordBlock(const DeviceRecord& r, uint8_t* block) {
    // No terminator is added, so a text that fills its field goes out with none.
    std::memcpy(block, r.serverName, 20);
    std::memcpy(block + 20, r.serverPosition, 20);
    WriteBe32(block + 40, r.ports);
    std::memcpy(block + 44, r.mac, 6);
    std::memcpy(block + 50, r.reserved, 2);
    std::memcpy(block + 52, &r.ip, 4);
    std::memcpy(block + 56, r.firmwareVersion, 8);
    WriteBe32(block + 64, r.passwordFlag);
}
