// SPDX-License-Identifier: MIT
#include "ui/DeviceList.h"

#include <algorithm>
#include <cstdint>

#include "platform/ipv4_text.h"
#include "protocol/box_text.h"
#include "protocol/broadcast_adapters.h"
#include "protocol/device_api.h"
#include "protocol/mac_text.h"
#include "protocol/new_address_rules.h"

// Turns device table entries into row texts and back, and rebuilds the list's rows on a refresh.
// ReadDeviceRow fills fixed-size buffers through GetDeviceInfo and decodes each field, and
// ListedBoxOf reads the address, MAC and password flag back out of a row. MergeDeviceRows matches
// freshly read rows to the shown ones by MAC text, and RestoredSelection picks the row to select
// afterwards. RowHoldingAddress and UnusableNewAddress check an address typed for an IP change
// against the listed rows, the device table and the adapters.
const DeviceColumnSpec kDeviceColumns[kDeviceColumnCount] = {
    {"Server Name", 160},  {"Server Position", 160}, {"Ports", 50},   {"IP Address", 100},
    {"MAC Address", 120},  {"Firmware Version", 100}, {"Password", 60},
};

DeviceRowTexts ReadDeviceRow(int index) {
    // Every buffer is zero-initialised, so a field GetDeviceInfo does not write reads as an empty
    // text.
    char serverName[20] = {};
    char serverPosition[20] = {};
    char portsText[12] = {};
    char ipText[16] = {};
    uint8_t mac[6] = {};
    char firmwareVersion[8] = {};
    char passwordText[2] = {};
    GetDeviceInfo(index, serverName, serverPosition, portsText, ipText, mac, firmwareVersion,
                  passwordText);
    // The box's own texts are read as the companion reads them; the
    // others are ASCII, and Latin-1 keeps every byte of them.
    DeviceRowTexts row;
    row[colServerName] = QString::fromStdString(BoxTextAsUtf8(serverName));
    row[colServerPosition] = QString::fromStdString(BoxTextAsUtf8(serverPosition));
    row[colPorts] = QString::fromLatin1(portsText);
    row[colIpAddress] = QString::fromLatin1(ipText);
    row[colMacAddress] = QString::fromLatin1(MacToText(mac));
    row[colFirmwareVersion] = QString::fromStdString(BoxTextAsUtf8(firmwareVersion));
    row[colPassword] = QString::fromLatin1(passwordText);
    return row;
}

// The address and MAC texts came from the table as Latin-1 and go back unchanged.
ListedBox ListedBoxOf(const DeviceRowTexts& row) {
    ListedBox box;
    box.ipText = row[colIpAddress].toLatin1().toStdString();
    box.mac = TextToMac(row[colMacAddress].toLatin1().toStdString());
    box.hasPassword = row[colPassword] == "Y";
    return box;
}

int RowHoldingAddress(const std::vector<DeviceRowTexts>& rows, const std::array<uint8_t, 6>& mac,
                      const QString& typed) {
    // A text that does not parse matches no row.
    const std::optional<uint32_t> address = qmb::net::ParseIpv4(typed.toLatin1().toStdString());
    if (!address)
        return -1;
    for (size_t r = 0; r < rows.size(); ++r) {
        const ListedBox box = ListedBoxOf(rows[r]);
        // The box's own row is skipped by MAC, so keeping its present address is never reported as
        // taken; addresses are compared as parsed values, not as texts.
        if (box.mac != mac && qmb::net::ParseIpv4(box.ipText) == address)
            return static_cast<int>(r);
    }
    return -1;
}

QString UnusableNewAddress(const std::array<uint8_t, 6>& mac, const QString& typed,
                           const std::vector<qmb::net::Adapter>& listed) {
    // A text that does not parse gets no reason here; TfrmIP refuses it before it asks for one.
    const std::optional<uint32_t> address = qmb::net::ParseIpv4(typed.toLatin1().toStdString());
    if (!address)
        return QString();
    // Addresses no box can hold are reported first, before any adapter is looked at.
    if (const std::string why = UnholdableReason(*address); !why.empty())
        return QString::fromStdString(why);
    // The adapter the box's last answer came in on, from the device table.
    const std::vector<qmb::net::Adapter> adapters = UsableAdapters(listed);
    std::string via;
    // Every entry is scanned, and the last one with this MAC sets via; via stays empty when no
    // entry matches.
    for (int i = 0; i < GetDeviceCount(); ++i) {
        char name[20], position[20], ports[12], ip[16], version[8], password[2];
        uint8_t entryMac[6];
        if (GetDeviceInfo(i, name, position, ports, ip, entryMac, version, password) &&
            std::equal(mac.begin(), mac.end(), entryMac))
            via = AdapterName(adapters, GetDeviceAdapter(i));
    }
    return QString::fromStdString(AdapterClashReason(*address, via, adapters));
}

std::vector<DeviceRowTexts> ReadDeviceRows() {
    std::vector<DeviceRowTexts> rows;
    const int count = GetDeviceCount();
    for (int i = 0; i < count; ++i)
        rows.push_back(ReadDeviceRow(i));
    return rows;
}

// Keyed by the MAC text ReadDeviceRow produces, the same form the rows hold, so RefreshDeviceList
// can look rows up by it; of two entries with one MAC, the later one's tip wins.
std::map<QString, QString> ReadDeviceRowToolTips(const std::vector<qmb::net::Adapter>& adapters) {
    std::map<QString, QString> tips;
    const int count = GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const std::string name = AdapterName(adapters, GetDeviceAdapter(i));
        if (!name.empty())
            tips[ReadDeviceRow(i)[colMacAddress]] = "Answered on " + QString::fromStdString(name);
    }
    return tips;
}

// Example: rows A, B, C and devices C, D, A give working A, B, C, D with marks t, f, t, t, so kept
// is t, f, t and the merged rows are A, C, D.
MergedRows MergeDeviceRows(const std::vector<DeviceRowTexts>& rows,
                           const std::vector<DeviceRowTexts>& devices) {
    // Old rows first, then the rows added during this refresh: the list as
    // it stands while the boxes are matched one by one.
    std::vector<DeviceRowTexts> working = rows;
    std::vector<bool> marked(rows.size(), false);
    for (const DeviceRowTexts& device : devices) {
        const QString& mac = device[colMacAddress];
        // A MAC that appears twice in devices finds the row its first copy filled, so the
        // duplicates collapse into one row.
        const auto match = std::find_if(working.begin(), working.end(), [&](const DeviceRowTexts& r) {
            return r[colMacAddress] == mac;
        });
        // The index is taken before push_back, which can invalidate match; when nothing matched it
        // equals the old size, which is the slot push_back adds.
        size_t at = static_cast<size_t>(match - working.begin());
        if (match == working.end()) {
            working.push_back({});
            marked.push_back(false);
        }
        working[at] = device;
        marked[at] = true;
    }

    MergedRows merged;
    // kept covers only the old rows' positions; the appended slots are always marked.
    merged.kept.assign(marked.begin(), marked.begin() + static_cast<long>(rows.size()));
    for (size_t i = 0; i < working.size(); ++i)
        if (marked[i])
            merged.rows.push_back(working[i]);
    return merged;
}

// Examples: no rows gives -1; notedRow -1 with topVisibleRow -1 gives 0; notedRow 5 with 3 rows
// gives 2. When there are rows, some row is always returned.
int RestoredSelection(int notedRow, int rowCount, int topVisibleRow) {
    if (rowCount <= 0)
        return -1;
    if (notedRow < 0)
        return std::clamp(topVisibleRow, 0, rowCount - 1);
    return std::min(notedRow, rowCount - 1);
}
