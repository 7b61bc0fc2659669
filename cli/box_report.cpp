// SPDX-License-Identifier: MIT
#include "cli/box_report.h"

#include <cstdio>

#include "cli/json_text.h"
#include "cli/printable_text.h"

const char* StatusWord(BoxReport::Status status) {
    switch (status) {
        case BoxReport::Status::Done: return "done";
        case BoxReport::Status::UpToDate: return "up to date";
        case BoxReport::Status::Failed: return "failed";
        case BoxReport::Status::Skipped: return "skipped";
        case BoxReport::Status::Interrupted: return "interrupted";
        case BoxReport::Status::NotStarted: return "not started";
    }
    return "";
}

std::string FormatBoxLine(const BoxReport& box) {
    // A box no search found has no address yet: its MAC tells which it is.
    const std::string& who = box.ip.empty() ? box.mac : box.ip;
    std::string line = who + "  " + (box.name.empty() ? "-" : PrintableText(box.name)) + "  ";
    switch (box.status) {
        case BoxReport::Status::Done: return line + "done";
        case BoxReport::Status::Failed: return line + box.message + " (" + std::to_string(box.result) + ")";
        default: return line + StatusWord(box.status) + (box.message.empty() ? "" : ": " + box.message);
    }
}

std::string FormatBoxJson(const std::vector<BoxReport>& boxes, bool withBody) {
    std::string out = "[";
    for (size_t i = 0; i < boxes.size(); ++i) {
        const BoxReport& b = boxes[i];
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", b.seconds);
        out += i ? ",\n  {" : "\n  {";
        out += "\"ip\": " + JsonString(b.ip);
        out += ", \"mac\": " + JsonString(b.mac);
        out += ", \"name\": " + JsonString(b.name);
        out += ", \"status\": " + JsonString(StatusWord(b.status));
        out += ", \"result\": " + std::to_string(b.result);
        out += ", \"message\": " + JsonString(b.message);
        if (withBody) out += ", \"bodyBytes\": " + std::to_string(b.bodyBytes);
        out += ", \"seconds\": " + std::string(seconds) + "}";
    }
    out += boxes.empty() ? "]\n" : "\n]\n";
    return out;
}

bool AllSucceeded(const std::vector<BoxReport>& boxes) {
    for (const BoxReport& b : boxes) {
        if (b.status != BoxReport::Status::Done && b.status != BoxReport::Status::UpToDate) return false;
    }
    return true;
}
