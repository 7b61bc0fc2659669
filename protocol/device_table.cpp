// SPDX-License-Identifier: MIT
#include "protocol/device_table.h"

#include <cstdio>
#include <cstring>

#include "platform/ipv4_text.h"

namespace {
// The one table that every function here reads and writes; entries [0, count) are live and the
// rest are ignored.
DeviceTable table;
}

DeviceTable& TheDeviceTable() { return table; }

void ClearDeviceTable() { table.count = 0; }

// A broadcast search marks stale only the entries last stored by a broadcast, so boxes found by
// single-address searches survive it. An address search marks every entry holding that address,
// whichever search stored it.
void MarkDevicesStale(const char* ipText, bool broadcast) {
    if (broadcast) {
        for (int i = 0; i < table.count; ++i)
            if (table.entries[i].broadcastFound != 0) table.entries[i].seen = 0;
        return;
    }
    const uint32_t address = qmb::net::ParseAddress(ipText);
    for (int i = 0; i < table.count; ++i)
        if (table.entries[i].ip == address) table.entries[i].seen = 0;
}

// The lookup is a linear scan by the 6-byte MAC. A known MAC is overwritten in place and keeps its
// index, while a new one is appended at count. For example, with count at 1024 and an unknown MAC
// nothing changes and false is returned.
bool StoreDeviceRecord(const DeviceRecord& record, bool broadcast) {
    int index = 0;
    while (index < table.count && std::memcmp(table.entries[index].mac, record.mac, 6) != 0) ++index;
    if (index == table.count) {
        if (table.count >= kDeviceTableCapacity) return false;
        ++table.count;
    }
    DeviceRecord& entry = table.entries[index];
    // The whole record is copied first, so the two local words set next always replace whatever
    // the caller put in them; adapterIndex is kept from the record.
    entry = record;
    entry.broadcastFound = broadcast ? 1 : 0;
    entry.seen = 1;
    return true;
}

// The compaction is stable: surviving entries move down in their order. With seen flags 1, 0, 1
// the third entry moves to index 1 and count becomes 2, so indices read earlier can point
// elsewhere afterwards.
void PurgeStaleDevices() {
    int kept = 0;
    for (int i = 0; i < table.count; ++i) {
        if (table.entries[i].seen == 0) continue;
        if (kept != i) table.entries[kept] = table.entries[i];
        ++kept;
    }
    table.count = kept;
}

int GetDeviceCount() { return table.count; }

uint32_t GetDeviceAdapter(int index) {
    return index >= 0 && index < table.count ? table.entries[index].adapterIndex : 0;
}

// An out-of-range index returns 0 and writes nothing. The text fields are copied at their full
// array length with no terminator added, portsText gets at most 12 bytes, and passwordText needs 2
// bytes.
int GetDeviceInfo(int index, char* serverName, char* serverPosition, char* portsText,
                  char* ipText, uint8_t* mac, char* firmwareVersion, char* passwordText) {
    if (index < 0 || index >= table.count) return 0;
    const DeviceRecord& r = table.entries[index];
    std::memcpy(serverName, r.serverName, sizeof r.serverName);
    std::memcpy(serverPosition, r.serverPosition, sizeof r.serverPosition);
    // ports is stored unsigned but printed as a signed 32-bit value, so a value with its top bit
    // set prints as negative.
    std::snprintf(portsText, 12, "%d", static_cast<int32_t>(r.ports));
    qmb::net::FormatAddress(r.ip, ipText);
    std::memcpy(mac, r.mac, 6);
    std::memcpy(firmwareVersion, r.firmwareVersion, sizeof r.firmwareVersion);
    std::strcpy(passwordText, r.passwordFlag != 0 ? "Y" : "N");
    return 1;
}
