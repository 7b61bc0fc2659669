// SPDX-License-Identifier: MIT
#include "cli/device_listing.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/datagram_layer.h"
#include "protocol/box_text.h"
#include "protocol/broadcast_adapters.h"
#include "cli/json_text.h"
#include "cli/printable_text.h"
#include "protocol/device_api.h"
#include "protocol/mac_text.h"
#include "protocol/network_context.h"

// The adapter list is read once to name each row's adapter from GetDeviceAdapter(i). Entries that
// GetDeviceInfo refuses are skipped, so a row's position can differ from its table index.
std::vector<DeviceRow> ReadDeviceTable() {
    std::vector<DeviceRow> rows;
    const std::vector<qmb::net::Adapter> adapters = DefaultNetwork().datagrams().ListAdapters();
    const int count = GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        char name[20], position[20], ports[12], ip[16], version[8], password[2];
        uint8_t mac[6];
        if (!GetDeviceInfo(i, name, position, ports, ip, mac, version, password)) continue;
        rows.push_back({BoxTextAsUtf8(name), BoxTextAsUtf8(position), ports, ip, MacToText(mac),
                         BoxTextAsUtf8(version), password, AdapterName(adapters, GetDeviceAdapter(i))});
    }
    return rows;
}

std::string FormatDeviceTable(const std::vector<DeviceRow>& rows) {
    constexpr int kColumns = 8;
    const char* headers[kColumns] = {"Server Name", "Server Position", "Ports", "IP Address",
                                     "MAC Address", "Firmware Version", "Password", "Interface"};
    std::vector<std::vector<std::string>> cells;
    // Box texts and adapter names go through PrintableText before widths are measured, so each
    // width matches what is printed; ports, ip, mac and password are used as they are.
    for (const DeviceRow& r : rows) {
        cells.push_back({PrintableText(r.serverName), PrintableText(r.serverPosition), r.ports, r.ip, r.mac,
                         PrintableText(r.firmwareVersion), r.password, PrintableText(r.interface)});
    }
    size_t widths[kColumns];
    for (int c = 0; c < kColumns; ++c) {
        widths[c] = std::string(headers[c]).size();
        // A column is as wide, in bytes, as the longest of its header and cells. With only "16"
        // under "Ports", the width is 5.
        for (const auto& row : cells) widths[c] = std::max(widths[c], row[c].size());
    }
    auto line = [&](const std::vector<std::string>& values) {
        std::string out;
        for (int c = 0; c < kColumns; ++c) {
            out += values[c];
            // Pads to the column's width plus two spaces; the last column gets no padding, so
            // lines end without trailing blanks. With width 11, "Box1" is followed by 7 + 2 = 9
            // spaces.
            if (c < kColumns - 1) out += std::string(widths[c] - values[c].size() + 2, ' ');
        }
        return out + "\n";
    };
    std::string out = line({headers, headers + kColumns});
    for (const auto& row : cells) out += line(row);
    return out;
}

std::string FormatDeviceJson(const std::vector<DeviceRow>& rows) {
    std::vector<std::string> objects;
    for (const DeviceRow& r : rows) {
        // ports is inserted without quotes, as a JSON number, while every other field goes through
        // JsonString.
        objects.push_back("{\"serverName\": " + JsonString(r.serverName) +
                          ", \"serverPosition\": " + JsonString(r.serverPosition) +
                          ", \"ports\": " + r.ports +
                          ", \"ip\": " + JsonString(r.ip) +
                          ", \"mac\": " + JsonString(r.mac) +
                          ", \"firmwareVersion\": " + JsonString(r.firmwareVersion) +
                          ", \"password\": " + JsonString(r.password) +
                          ", \"interface\": " + JsonString(r.interface) + "}");
    }
    return JsonArray(objects);
}
