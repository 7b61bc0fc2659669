// SPDX-License-Identifier: MIT
// upgrade-many's reports of a staged run (upgrade/staged_run.h): how each
// transfer's end shows in its box's report, and then its confirmation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/box_report.h"
#include "upgrade/confirmation.h"
#include "upgrade/transfer_engine.h"

// "the box ended the body after N of M bytes; its firmware may be
// incomplete: upgrade it again": a transfer the box signalled the end of
// before it had the whole body (TransferOutcome::bodyCutShort).
std::string BodyCutShortText(int64_t sent, int64_t length);

// Writes the end of r's transfer into r. True when the box took its whole
// body and a confirmation was asked for: r then waits for it (not started
// until the confirmation's verdict).
bool EndTransferReport(BoxReport& r, const TransferOutcome& o, int64_t bodyLength);

// Writes the end of r's confirmation into r: the verdict on what its box
// came back with, or, without an outcome (the interrupt cut its wait
// short), interrupted.
void ConfirmReport(BoxReport& r, const std::optional<qmb::upgrade::ConfirmOutcome>& outcome);
