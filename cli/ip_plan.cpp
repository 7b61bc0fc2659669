// SPDX-License-Identifier: MIT
#include "cli/ip_plan.h"

#include <cctype>
#include <set>
#include <sstream>

#include "cli/address_text.h"
#include "platform/socket_layer.h"
#include "protocol/mac_text.h"

bool ParseIpPlan(const std::string& text, std::vector<PlannedAddress>& plan, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    std::set<std::string> seen;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string mac, ip, extra;
        words >> mac;
        if (mac.empty() || mac[0] == '#') continue;
        words >> ip >> extra;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (ip.empty() || !extra.empty()) {
            error = where + "expects MAC NEW_IP";
            return false;
        }
        for (char& c : mac) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!IsMacText(mac)) {
            error = where + "'" + mac + "' is not a MAC address such as 00-1A-2B-3C-4D-5E";
            return false;
        }
        if (!UsableAddress(ip)) {
            error = where + "'" + ip + "' is not a usable IP address";
            return false;
        }
        if (!seen.insert(mac).second) {
            error = where + mac + " is planned twice";
            return false;
        }
        plan.push_back({mac, ip});
    }
    return true;
}
