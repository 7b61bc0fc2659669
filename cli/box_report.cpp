// SPDX-License-Identifier: MIT
#include "cli/box_report.h"

#include <cstdio>

#include "cli/json_text.h"
#include "cli/printable_text.h"

// Every enumerator has a case. The trailing empty string covers only a value outside the
// enumeration.
const char* StatusWord(BoxReport::Status status) {
    switch (status) {
        case BoxReport::Status::Done: return "done";
        case BoxReport::Status::UpToDate: return "up to date";
        case BoxReport::Status::Failed: return "failed";
        case BoxReport::Status::Skipped: return "skipped";
        case BoxReport::Status::Interrupted: return "interrupted";
        case BoxReport::Status::NotStarted: return "not started";
        case BoxReport::Status::WouldUpgrade: return "would upgrade";
        case BoxReport::Status::WouldChange: return "would change";
    }
    return "";
}

// Only this line form passes the name through PrintableText. The JSON form gives the raw name to
// JsonString.
std::string FormatBoxLine(const BoxReport& box) {
    // A box no search found has no address yet: its MAC tells which it is.
    const std::string& who = box.ip.empty() ? box.mac : box.ip;
    std::string line = who + "  " + (box.name.empty() ? "-" : PrintableText(box.name)) + "  ";
    switch (box.status) {
        case BoxReport::Status::Done: return line + "done";
        // A failure shows its message and the operation's code, as "message (2)". Done shows the
        // bare word even when a message is set.
        case BoxReport::Status::Failed: return line + box.message + " (" + std::to_string(box.result) + ")";
        // Every other status shows its word, followed by ": message" only when there is one.
        default: return line + StatusWord(box.status) + (box.message.empty() ? "" : ": " + box.message);
    }
}

std::string FormatBoxJson(const std::vector<BoxReport>& boxes, bool withBody) {
    std::vector<std::string> objects;
    for (const BoxReport& b : boxes) {
        // Seconds are written with three decimals, so 1.5 becomes "1.500". The 32-byte buffer is
        // for snprintf, which truncates rather than overruns.
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", b.seconds);
        std::string object = "{\"ip\": " + JsonString(b.ip);
        object += ", \"mac\": " + JsonString(b.mac);
        object += ", \"name\": " + JsonString(b.name);
        object += ", \"status\": " + JsonString(StatusWord(b.status));
        object += ", \"result\": " + std::to_string(b.result);
        object += ", \"message\": " + JsonString(b.message);
        // With withBody the bodyBytes field comes just before seconds. Without it the key is
        // absent, not zero.
        if (withBody) object += ", \"bodyBytes\": " + std::to_string(b.bodyBytes);
        objects.push_back(object + ", \"seconds\": " + seconds + "}");
    }
    return JsonArray(objects);
}

// An empty list counts as all succeeded. Failed, Skipped, Interrupted and NotStarted each make the
// result false.
bool AllSucceeded(const std::vector<BoxReport>& boxes) {
    for (const BoxReport& b : boxes) {
        switch (b.status) {
            case BoxReport::Status::Done:
            case BoxReport::Status::UpToDate:
            case BoxReport::Status::WouldUpgrade:
            case BoxReport::Status::WouldChange: continue;
            default: return false;
        }
    }
    return true;
}
