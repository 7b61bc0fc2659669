// SPDX-License-Identifier: MIT
#include "cli/new_address_check.h"

#include <algorithm>

#include "cli/printable_text.h"
#include "platform/ipv4_text.h"
#include "protocol/new_address_rules.h"

// Checks a proposed new address for a box. UnholdableAddress returns empty for text that ParseIpv4
// rejects, leaving form errors to the caller, and otherwise puts the address before
// UnholdableReason's reason. NewAddressConflict checks in order: unholdable, held by another box
// (a row with the same MAC is the box itself and is skipped), then clashing with this computer's
// adapters. For that last check it passes the interface the box answered on, or empty when its MAC
// is not among the rows.
std::string UnholdableAddress(const std::string& newIp) {
    const std::optional<uint32_t> address = qmb::net::ParseIpv4(newIp);
    if (!address) return "";
    const std::string why = UnholdableReason(*address);
    return why.empty() ? "" : newIp + " " + why;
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
    const std::string why = AdapterClashReason(qmb::net::ParseAddress(newIp.c_str()), via, adapters);
    return why.empty() ? "" : newIp + " " + why;
}
