// SPDX-License-Identifier: MIT
// upgrade-many's reports as one batch of transfers ends: how each
// transfer's end shows in its box's report, and the batch's shared
// confirmation of the boxes that took their whole body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/box_report.h"
#include "protocol/network_context.h"
#include "upgrade/transfer_engine.h"

// "the box ended the body after N of M bytes; its firmware may be
// incomplete: upgrade it again": a transfer the box signalled the end of
// before it had the whole body (TransferOutcome::bodyCutShort).
std::string BodyCutShortText(int64_t sent, int64_t length);

// Writes the end of r's transfer into r. True when the box took its whole
// body and a confirmation was asked for: r then waits for it (not started
// until the confirmation's verdict).
bool EndTransferReport(BoxReport& r, const TransferOutcome& o, int64_t bodyLength);

// Confirms the reports `awaiting` with one shared confirmation on net
// (upgrade/confirmation.h): each gets the verdict, unless net's interrupt
// came first, which leaves it interrupted. settled(report) after each.
void ConfirmBatch(NetworkContext& net, std::vector<BoxReport>& reports, const std::vector<size_t>& awaiting,
                  const std::string& expected, int seconds, const std::function<void(size_t)>& settled);
