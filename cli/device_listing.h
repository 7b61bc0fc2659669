// SPDX-License-Identifier: MIT
// The device table as the companion prints it: a table with the window's
// columns and the adapter each box answered on, or JSON.
#pragma once

#include <string>
#include <vector>

struct DeviceRow {
    std::string serverName, serverPosition, ports, ip, mac, firmwareVersion, password;
    std::string interface;  // the adapter's name; empty when not known
};

// Every entry of the device table, in table order, the box's texts in
// UTF-8 (protocol/box_text.h).
std::vector<DeviceRow> ReadDeviceTable();

std::string FormatDeviceTable(const std::vector<DeviceRow>& rows);
std::string FormatDeviceJson(const std::vector<DeviceRow>& rows);
