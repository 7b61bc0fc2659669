// SPDX-License-Identifier: MIT
// The outcome of one box in a command that works on many boxes, as a
// plain line or as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "upgrade/box_status.h"

struct BoxReport {
    using Status = BoxStatus;
    std::string ip, mac, name;
    Status status = Status::NotStarted;
    int result = 0;  // the operation's own code; 0 when it did not run to its end
    std::string message;
    int64_t bodyBytes = 0;
    double seconds = 0;
};

const char* StatusWord(BoxReport::Status status);
// "198.18.1.10  Packing line  done" or the failure's message instead; the
// MAC in place of the address when there is none.
std::string FormatBoxLine(const BoxReport& box);
// A JSON array of objects, one per box: ip, mac, name, status, result,
// message, bodyBytes (withBody only), seconds.
std::string FormatBoxJson(const std::vector<BoxReport>& boxes, bool withBody);
// True when every box is done or up to date, or would be done in a dry run.
bool AllSucceeded(const std::vector<BoxReport>& boxes);
