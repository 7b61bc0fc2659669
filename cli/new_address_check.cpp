// SPDX-License-Identifier: MIT
#include "cli/new_address_check.h"

#include <algorithm>
#include <cstring>

#include "cli/printable_text.h"
#include "platform/ipv4_text.h"

namespace {

// The first of the four parts as written.
int FirstPart(uint32_t address) {
    uint8_t bytes[4];
    std::memcpy(bytes, &address, sizeof bytes);
    return bytes[0];
}

}  // namespace

std::string UnholdableAddress(const std::string& newIp) {
    const std::optional<uint32_t> address = qmb::net::ParseIpv4(newIp);
    if (!address) return "";
    if (FirstPart(*address) == 127) return newIp + " is a loopback address";
    if (FirstPart(*address) >= 224) return newIp + " is a multicast or reserved address";
    return "";
}

std::string NewAddressConflict(const std::string& mac, const std::string& newIp, const std::vector<DeviceRow>& rows,
                               const std::vector<qmb::net::Adapter>& adapters) {
    if (std::string why = UnholdableAddress(newIp); !why.empty()) return why;
    for (const DeviceRow& r : rows) {
        if (r.ip != newIp || r.mac == mac) continue;
        return newIp + " is the address of " + r.mac +
               (r.serverName.empty() ? "" : " (" + PrintableText(r.serverName) + ")");
    }
    const auto box = std::find_if(rows.begin(), rows.end(), [&](const DeviceRow& r) { return r.mac == mac; });
    const std::string via = box == rows.end() ? "" : box->interface;
    const bool known =
        std::any_of(adapters.begin(), adapters.end(), [&](const qmb::net::Adapter& a) { return a.name == via; });
    const uint32_t address = qmb::net::ParseAddress(newIp.c_str());
    for (const qmb::net::Adapter& a : adapters) {
        if ((!known || a.name == via) && a.broadcast != 0 && a.broadcast == address)
            return newIp + " is the broadcast address of the subnet of " + a.name;
    }
    return "";
}
