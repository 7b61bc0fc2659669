// SPDX-License-Identifier: MIT
// The device list's rows and how a refresh rebuilds them from the device
// table: rows are matched to boxes by their MAC text, keep their place, and
// a box seen for the first time gets a row at the bottom.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/adapters.h"

enum DeviceColumn {
    colServerName,
    colServerPosition,
    colPorts,
    colIpAddress,
    colMacAddress,
    colFirmwareVersion,
    colPassword,
    kDeviceColumnCount
};

struct DeviceColumnSpec {
    const char* header;
    int width;
};
extern const DeviceColumnSpec kDeviceColumns[kDeviceColumnCount];

// A row's caption and its six sub-item texts, by DeviceColumn.
using DeviceRowTexts = std::array<QString, kDeviceColumnCount>;

// What a command needs of the box a row lists, read from the row's texts:
// the row, not the device table, names the box a command acts on.
struct ListedBox {
    std::string ipText;  // the IP Address text, its bytes as the table gave them
    std::array<uint8_t, 6> mac;
    bool hasPassword;  // the Password text reads exactly "Y"
};
ListedBox ListedBoxOf(const DeviceRowTexts& row);

// The first of rows that lists a box other than the one with this MAC at
// the address typed (compared by value), or -1: a box moved there would
// share it.
int RowHoldingAddress(const std::vector<DeviceRowTexts>& rows, const std::array<uint8_t, 6>& mac,
                      const QString& typed);

// Why the box with this MAC must not take the address typed, whoever else
// is listed: an address no box can hold, one of this computer's adapters',
// or the network or broadcast address of the subnet the box answered on
// (protocol/new_address_rules.h), in words that follow the address; empty
// when none of these.
QString UnusableNewAddress(const std::array<uint8_t, 6>& mac, const QString& typed,
                           const std::vector<qmb::net::Adapter>& adapters);

// Entry index of the device table as row texts (empty texts when the index
// is outside the table).
DeviceRowTexts ReadDeviceRow(int index);
// Every entry of the device table, in table order.
std::vector<DeviceRowTexts> ReadDeviceRows();

// A row's tool tip for each box of the device table, by MAC text: the
// adapter among adapters the box answered on ("Answered on eth1"); boxes
// whose adapter is not known are left out.
std::map<QString, QString> ReadDeviceRowToolTips(const std::vector<qmb::net::Adapter>& adapters);

struct MergedRows {
    // Per row before the refresh: whether it stays (its box is still in
    // the table).
    std::vector<bool> kept;
    // The rows after the refresh: the kept rows in their old order with
    // their texts overwritten, then the rows of new boxes in table order.
    std::vector<DeviceRowTexts> rows;
};
MergedRows MergeDeviceRows(const std::vector<DeviceRowTexts>& rows,
                           const std::vector<DeviceRowTexts>& devices);

// The row to select after a refresh, or -1 for none. notedRow: the row
// selected before (-1 for none); topVisibleRow: the row at the top of the
// list's visible area.
int RestoredSelection(int notedRow, int rowCount, int topVisibleRow);
