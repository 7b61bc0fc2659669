// SPDX-License-Identifier: MIT
#include "cli/ip_plan.h"

#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "cli/address_text.h"
#include "cli/byte_order_mark.h"
#include "cli/new_address_check.h"
#include "protocol/mac_text.h"

namespace {

// Parses a set-ip-many plan into PlannedAddress entries and later checks them against a search.
// ParseIpPlan strips a byte order mark, reads words so a CR is dropped, and skips blank and '#'
// lines. It stops at the first bad line with a "line N: " message, checking in order: word count,
// MAC form after upper-casing, address form, holdable address, repeated MAC, repeated address.
// Addresses are keyed in their DottedAddress form. Entries read before a failing line stay in
// plan. PlanConflict reports only the first clashing entry in plan order, with its line number.
std::string LineText(int number) { return "line " + std::to_string(number) + ": "; }

}  // namespace

bool ParseIpPlan(const std::string& text, std::vector<PlannedAddress>& plan, std::string& error) {
    std::istringstream lines(WithoutByteOrderMark(text));
    std::string line;
    std::set<std::string> seen;
    std::map<std::string, int> lineOfAddress;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string mac, ip, extra;
        words >> mac;
        if (mac.empty() || mac[0] == '#') continue;
        words >> ip >> extra;
        const std::string where = LineText(number);
        if (ip.empty() || !extra.empty()) {
            error = where + "expects MAC NEW_IP";
            return false;
        }
        for (char& c : mac) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!IsMacText(mac)) {
            error = where + "'" + mac + "' is not a MAC address such as 00-1A-2B-3C-4D-5E";
            return false;
        }
        const std::optional<std::string> dotted = DottedAddress(ip);
        if (!dotted) {
            error = where + "'" + ip + "' is not a usable IP address";
            return false;
        }
        if (const std::string why = UnholdableAddress(*dotted); !why.empty()) {
            error = where + why + ", which no box can hold";
            return false;
        }
        if (!seen.insert(mac).second) {
            error = where + mac + " is planned twice";
            return false;
        }
        if (const auto [first, added] = lineOfAddress.try_emplace(*dotted, number); !added) {
            error = where + *dotted + " is planned on line " + std::to_string(first->second) + " already";
            return false;
        }
        plan.push_back({mac, *dotted, number});
    }
    return true;
}

std::string PlanConflict(const std::vector<PlannedAddress>& plan, const std::vector<DeviceRow>& rows,
                         const std::vector<qmb::net::Adapter>& adapters) {
    for (const PlannedAddress& p : plan) {
        if (std::string why = NewAddressConflict(p.mac, p.newIp, rows, adapters); !why.empty())
            return LineText(p.line) + why;
    }
    return "";
}
