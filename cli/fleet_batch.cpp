// SPDX-License-Identifier: MIT
#include "cli/fleet_batch.h"

#include "protocol/mac_text.h"
#include "upgrade/confirmation.h"
#include "upgrade/rollout.h"

std::string BodyCutShortText(int64_t sent, int64_t length) {
    return "the box ended the body after " + std::to_string(sent) + " of " + std::to_string(length) +
           " bytes; its firmware may be incomplete: upgrade it again";
}

bool EndTransferReport(BoxReport& r, const TransferOutcome& o, int64_t bodyLength) {
    r.bodyBytes = o.bodySent;
    r.seconds = static_cast<uint32_t>(o.endMs - o.startMs) / 1000.0;
    if (o.state == TransferOutcome::State::Interrupted) {
        r.status = BoxReport::Status::Interrupted;
        r.message = "stopped by a signal";
    } else {
        r.result = static_cast<int>(o.result);
        r.status = o.result == UpgradeResult::Done ? BoxReport::Status::Done : BoxReport::Status::Failed;
        r.message = o.noSocket ? "no socket could be opened on this computer" : UpgradeResultText(o.result);
    }
    if (o.bodyCutShort) r.message = BodyCutShortText(o.bodySent, bodyLength);
    if (!r.confirming || r.status != BoxReport::Status::Done || o.bodyCutShort) return false;
    // Shown as still running (at 100%) until its confirmation ends.
    r.status = BoxReport::Status::NotStarted;
    return true;
}

void ConfirmBatch(NetworkContext& net, std::vector<BoxReport>& reports, const std::vector<size_t>& awaiting,
                  const std::string& expected, int seconds, const std::function<void(size_t)>& settled) {
    std::vector<qmb::upgrade::ConfirmTarget> targets;
    for (size_t report : awaiting) targets.push_back({TextToMac(reports[report].mac), expected});
    if (!targets.empty() && !net.Interrupted()) {
        const std::vector<qmb::upgrade::ConfirmOutcome> outcomes = qmb::upgrade::ConfirmFirmware(net, targets, seconds);
        for (size_t i = 0; i < outcomes.size(); ++i) {
            BoxReport& r = reports[awaiting[i]];
            if (!outcomes[i].confirmed && net.Interrupted()) continue;  // its wait was cut short
            const qmb::upgrade::Verdict v = qmb::upgrade::ConfirmationVerdict(r.firmwareBefore.value_or(""), outcomes[i]);
            r.status = v.status;
            r.message = v.message;
            r.verdict = true;
            r.confirmed = outcomes[i].confirmed;
            if (outcomes[i].answered) r.firmwareAfter = outcomes[i].version;
            settled(awaiting[i]);
        }
    }
    for (size_t report : awaiting) {
        BoxReport& r = reports[report];
        if (r.verdict) continue;
        r.status = BoxReport::Status::Interrupted;
        r.message = "stopped by a signal before its firmware was confirmed";
        settled(report);
    }
}
