// SPDX-License-Identifier: MIT
#include "cli/fleet_batch.h"

#include "upgrade/confirmation.h"
#include "upgrade/rollout.h"

// Turns the end of one box's transfer, and later the end of its confirmation, into that box's
// report for upgrade-many. EndTransferReport fills in the body bytes, the duration (endMs -
// startMs cast to uint32_t, then divided by 1000.0, so 2500 ms gives 2.5 seconds), the status and
// the message. A body the box cut short always replaces the message and never waits for
// confirmation. When EndTransferReport returns true, the report stays NotStarted until
// ConfirmReport sets the status, message and firmware version from the verdict, or sets
// Interrupted when no outcome came.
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

void ConfirmReport(BoxReport& r, const std::optional<qmb::upgrade::ConfirmOutcome>& outcome) {
    if (!outcome) {
        r.status = BoxReport::Status::Interrupted;
        r.message = "stopped by a signal before its firmware was confirmed";
        return;
    }
    const qmb::upgrade::Verdict v = qmb::upgrade::ConfirmationVerdict(r.firmwareBefore.value_or(""), *outcome);
    r.status = v.status;
    r.message = v.message;
    r.verdict = true;
    r.confirmed = outcome->confirmed;
    if (outcome->answered) r.firmwareAfter = outcome->version;
}
