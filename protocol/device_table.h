// SPDX-License-Identifier: MIT
// The table of known boxes, unique by MAC address, filled by searches.
#pragma once

#include <cstdint>

#include "protocol/device_api.h"

inline constexpr int kDeviceTableCapacity = 1024;
inline constexpr int kRecordBlockLength = 68;

// One known box: the 68-byte record block of a search reply as decoded,
// then three local words.
struct DeviceRecord {
    char serverName[20];
    char serverPosition[20];
    uint32_t ports;  // host order
    uint8_t mac[6];
    uint8_t reserved[2];
    uint32_t ip;  // network order
    char firmwareVersion[8];
    uint32_t passwordFlag;  // host order
    uint32_t broadcastFound;  // 1 when last stored by a broadcast search
    uint32_t seen;            // 0 while marked stale during a search
    uint32_t adapterIndex;    // the adapter its last stored reply came in on; 0 unknown
};
static_assert(sizeof(DeviceRecord) == 80);

struct DeviceTable {
    DeviceRecord entries[kDeviceTableCapacity];
    int32_t count;
};

DeviceTable& TheDeviceTable();
// Empties the table. Tests only.
void ClearDeviceTable();

void MarkDevicesStale(const char* ipText, bool broadcast);
// False when the record was dropped because the table is full.
bool StoreDeviceRecord(const DeviceRecord& record, bool broadcast);
void PurgeStaleDevices();

// The search exchange behind SearchAllDevices and SearchDevice.
int RunDiscovery(NetworkContext& net, const char* ipText, int seconds, const IdleCall& idle, bool broadcast);
