// SPDX-License-Identifier: MIT
#include "cli/planned_change.h"

#include <algorithm>

#include "protocol/device_api.h"
#include "protocol/ip_change_result.h"
#include "protocol/mac_text.h"
#include "upgrade/fleet_plan.h"

// Builds one box's report by testing, in order, an interruption, a missing search row, a missing
// password and a dry run; the change is sent only when none of them applies.
BoxReport RunPlannedChange(NetworkContext& net, const PlannedAddress& p, const std::vector<DeviceRow>& rows,
                           const PasswordFor& password, bool dryRun) {
    BoxReport r;
    r.mac = p.mac;
    // The row is matched on the MAC text exactly as the plan holds it; with no row the report
    // keeps an empty address and name.
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const DeviceRow& d) { return d.mac == p.mac; });
    if (row != rows.end()) {
        r.ip = row->ip;
        r.name = row->serverName;
    }
    // The password is looked up with the row's address too, so a line keyed by address can serve;
    // a row whose password field is "Y" tells PasswordToSend that the box asks for one.
    const std::optional<std::string> sent = PasswordToSend(row != rows.end() && row->password == "Y", password(p.mac, r.ip));
    if (net.Interrupted()) {
        r.status = BoxReport::Status::NotStarted;
    } else if (row == rows.end()) {
        r.status = BoxReport::Status::Failed;
        r.message = kNoDeviceText;
    } else if (!sent) {
        r.status = BoxReport::Status::Skipped;
        r.message = kNoPasswordGiven;
    } else if (dryRun) {
        r.status = BoxReport::Status::WouldChange;
        r.message = "to " + p.newIp;
    } else {
        const uint32_t start = net.NowMs();
        const auto mac = TextToMac(p.mac);
        r.result = ChangeDeviceIp(net, mac.data(), r.ip.c_str(), p.newIp.c_str(), sent->c_str(), nullptr);
        // The difference is taken as uint32_t before the division, so a clock that wrapped still
        // gives a short time: a start of 4294967000 ms and a now of 300 ms make 596 ms, or 0.596
        // s.
        r.seconds = static_cast<uint32_t>(net.NowMs() - start) / 1000.0;
        const IpChangeResult result = IpChangeResultOf(r.result);
        r.status = result == IpChangeResult::Changed ? BoxReport::Status::Done : BoxReport::Status::Failed;
        r.message = IpChangeResultText(result);
        // Only a box that took the change gets its new address in the report; a failed one keeps
        // the address the search found.
        if (result == IpChangeResult::Changed) r.ip = p.newIp;
        // A signal ends the exchange early: the box did not fail.
        if (result != IpChangeResult::Changed && net.Interrupted()) {
            // The interruption replaces the failure text, so a stopped exchange is not reported as
            // the box's fault.
            r.status = BoxReport::Status::Interrupted;
            r.message = "stopped by a signal";
        }
    }
    return r;
}
