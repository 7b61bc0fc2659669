// SPDX-License-Identifier: MIT
#include "sim/sim_config.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>

#include "platform/ipv4_text.h"
#include "protocol/mac_text.h"

namespace qmb::sim {
namespace {

// Selects which member pointer of a FaultSwitch is used and how its value is parsed.
enum class ValueKind { Flag, Address, Milliseconds };

// One fault key: Flag entries set flag, Address and Milliseconds entries set number, and the other
// pointer stays null.
struct FaultSwitch {
    FaultKey help;
    ValueKind kind;
    bool BoxFaults::*flag = nullptr;
    uint32_t BoxFaults::*number = nullptr;
};

// The one table behind both Apply and FaultKeys, so the help text and the parser list the same
// keys in the same order; it is built once, on the first call.
const std::vector<FaultSwitch>& Switches() {
    static const std::vector<FaultSwitch> switches = {
        {{"silent", "yes|no", "answers nothing on UDP"}, ValueKind::Flag, &BoxFaults::silent},
        {{"wrong-nonce", "yes|no", "echoes a Nonce that is not the request's"}, ValueKind::Flag,
         &BoxFaults::wrongNonce},
        {{"bad-trailer", "yes|no", "spoils the trailer of every reply"}, ValueKind::Flag, &BoxFaults::badTrailer},
        {{"wrong-length", "yes|no", "one byte too many in every reply"}, ValueKind::Flag, &BoxFaults::wrongLength},
        {{"report-address", "A.B.C.D", "reports this address, not its own"},
         ValueKind::Address, nullptr, &BoxFaults::reportAddress},
        {{"reply-delay-ms", "MS", "answers UDP requests this late"},
         ValueKind::Milliseconds, nullptr, &BoxFaults::replyDelayMs},
        {{"refuse-login", "yes|no", "refuses every login, even the right one"}, ValueKind::Flag,
         &BoxFaults::refuseLogin},
        {{"refuse-change", "yes|no", "refuses every IP change"}, ValueKind::Flag, &BoxFaults::refuseChange},
        {{"ignore-change", "yes|no", "logs in, never answers the IP change"}, ValueKind::Flag,
         &BoxFaults::ignoreChange},
        {{"foreign-mac-answer", "yes|no", "answers the IP change with another MAC"}, ValueKind::Flag,
         &BoxFaults::foreignMacAnswer},
        {{"reply-broadcast", "yes|no", "answers UDP by broadcast on its segment"}, ValueKind::Flag,
         &BoxFaults::replyBroadcast},
        {{"refuse-connection", "yes|no", "refuses TCP connections to port 900"}, ValueKind::Flag,
         &BoxFaults::refuseConnection},
        {{"challenge-in-pieces", "yes|no", "sends the challenge in several pieces"}, ValueKind::Flag,
         &BoxFaults::challengeInPieces},
        {{"short-challenge", "yes|no", "sends 200 challenge bytes, then nothing"},
         ValueKind::Flag, &BoxFaults::shortChallenge},
        {{"extra-challenge-bytes", "yes|no", "sends 64 more bytes after the challenge"}, ValueKind::Flag,
         &BoxFaults::extraChallengeBytes},
        {{"no-completion", "yes|no", "never sends the completion byte"}, ValueKind::Flag, &BoxFaults::noCompletion},
        {{"reset-mid-body", "yes|no", "resets the connection after 16 KiB of body"}, ValueKind::Flag,
         &BoxFaults::resetMidBody},
        {{"slow-reader", "yes|no", "4 KiB buffer, reads 1 KiB every 20 ms"}, ValueKind::Flag,
         &BoxFaults::slowReader},
    };
    return switches;
}

// Strips spaces, tabs and carriage returns at both ends, so CRLF files read like LF ones;
// all-blank input gives "".
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool ParseFlag(const std::string& v, bool& out) {
    // The comma operator stores the value and then returns true; out is untouched when no spelling
    // matches.
    if (v == "yes" || v == "true" || v == "on" || v == "1") return out = true, true;
    if (v == "no" || v == "false" || v == "off" || v == "0") return out = false, true;
    return false;
}

bool ParseUnsigned(const std::string& v, uint64_t max, uint32_t& out) {
    // Digits only, so no sign or spaces; at most 10 digits keeps strtoull from overflowing before
    // the range check.
    if (v.empty() || v.size() > 10 || v.find_first_not_of("0123456789") != std::string::npos) return false;
    const uint64_t n = std::strtoull(v.c_str(), nullptr, 10);
    if (n > max) return false;
    out = static_cast<uint32_t>(n);
    return true;
}


// The MAC text of the list, with ':' accepted in the place of '-'.
bool ParseMac(std::string v, uint8_t* mac) {
    // Example: 00:1A:2B:3C:4D:5E becomes 00-1A-2B-3C-4D-5E before the check; mac is written only
    // on success.
    std::replace(v.begin(), v.end(), ':', '-');
    if (!IsMacText(v)) return false;
    const std::array<uint8_t, 6> bytes = TextToMac(v);
    std::copy(bytes.begin(), bytes.end(), mac);
    return true;
}

// One [box] section while it is read.
struct Section {
    // Line of the [box] header, where errors about the whole section point.
    int line = 0;
    BoxConfig box;
    // Keys seen so far, for the duplicate check and for the required mac and ip.
    std::set<std::string> keys;
};

// Applies key = value to the section; an error text, or empty.
std::string Apply(Section& s, const std::string& key, const std::string& value) {
    BoxConfig& b = s.box;
    // Widths count bytes, not characters; example: firmware = 2.1.0-rc9 has 9 bytes and fails
    // against the width of 8.
    auto text = [&](std::string& field, size_t width) -> std::string {
        if (value.size() > width) return key + " is longer than " + std::to_string(width) + " bytes";
        field = value;
        return "";
    };
    if (key == "name") return text(b.serverName, 20);
    if (key == "position") return text(b.serverPosition, 20);
    if (key == "firmware") return text(b.firmwareVersion, 8);
    if (key == "firmware-after-upgrade") return text(b.firmwareAfterUpgrade, 8);
    if (key == "restart-ms")
        return ParseUnsigned(value, 3600000, b.restartMs) ? "" : "restart-ms takes milliseconds from 0 to 3600000";
    if (key == "never-returns") return ParseFlag(value, b.neverReturns) ? "" : "never-returns takes yes or no";
    // No length limit; an empty value means no password.
    if (key == "password") {
        b.password = value;
        return "";
    }
    if (key == "ports")
        return ParseUnsigned(value, 0xFFFFFFFFull, b.ports) ? "" : "ports takes a number from 0 to 4294967295";
    if (key == "mac") return ParseMac(value, b.mac) ? "" : "mac takes six hexadecimal pairs like 00-1A-2B-3C-4D-5E";
    if (key == "ip") return ParseDottedQuad(value, b.ip) ? "" : "ip takes an address like 198.18.1.10";
    // Fault keys are tried only after the fixed keys, and the table entry's kind picks the parser.
    for (const FaultSwitch& f : Switches()) {
        if (key != f.help.key) continue;
        switch (f.kind) {
            case ValueKind::Flag:
                return ParseFlag(value, b.faults.*f.flag) ? "" : key + " takes yes or no";
            case ValueKind::Address:
                // The address is stored in network order, as ParseDottedQuad gives it.
                return ParseDottedQuad(value, b.faults.*f.number) ? "" : key + " takes an address like 198.18.1.99";
            case ValueKind::Milliseconds:
                return ParseUnsigned(value, 3600000, b.faults.*f.number) ? ""
                                                                          : key + " takes milliseconds from 0 to 3600000";
        }
    }
    return "unknown key '" + key + "'";
}

std::string AtLine(int line, const std::string& message) { return "line " + std::to_string(line) + ": " + message; }

// Appends the section's box only when both mac and ip were given; mac is checked first, so a
// section lacking both reports mac.
std::string Finish(const Section& s, std::vector<BoxConfig>& boxes) {
    for (const char* required : {"mac", "ip"}) {
        if (!s.keys.count(required)) return AtLine(s.line, std::string("[box] without ") + required);
    }
    boxes.push_back(s.box);
    return "";
}

}  // namespace

// out is written only when the text parses.
bool ParseDottedQuad(const std::string& v, uint32_t& out) {
    const std::optional<uint32_t> a = qmb::net::ParseIpv4(v);
    if (!a) return false;
    out = *a;
    return true;
}

const std::vector<FaultKey>& FaultKeys() {
    // Copied from Switches once, on the first call.
    static const std::vector<FaultKey> keys = [] {
        std::vector<FaultKey> k;
        for (const FaultSwitch& f : Switches()) k.push_back(f.help);
        return k;
    }();
    return keys;
}

ConfigResult ParseConfig(const std::string& text) {
    ConfigResult result;
    std::istringstream in(text);
    std::string raw;
    bool open = false;
    Section section;
    int lineNumber = 0;
    // Clearing boxes means a failed parse never hands back the sections finished before the error.
    auto failWith = [&](const std::string& error) {
        result.boxes.clear();
        result.error = error;
        return result;
    };
    auto fail = [&](int line, const std::string& message) { return failWith(AtLine(line, message)); };
    while (std::getline(in, raw)) {
        ++lineNumber;
        const std::string line = Trim(raw);
        // Only whole lines are comments; a '#' after a value is part of the value.
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // Any other header, such as "[Box]" or "[box] # note", fails; "[box]" is matched only
            // after trimming.
            if (line != "[box]") return fail(lineNumber, "unknown section " + line + " (only [box] is known)");
            if (open) {
                // A new header closes the previous section first, so that section's missing mac or
                // ip is reported at its own header line.
                if (std::string e = Finish(section, result.boxes); !e.empty()) return failWith(e);
            }
            section = Section{lineNumber, {}, {}};
            open = true;
            continue;
        }
        const size_t eq = line.find('=');
        // A line without '=' is reported as such even before any [box] header.
        if (eq == std::string::npos) return fail(lineNumber, "expected key = value, got '" + line + "'");
        if (!open) return fail(lineNumber, "key outside a [box] section");
        const std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        // Quotes come off after trimming, so value = "  a " keeps its spaces; a quote at only one
        // end stays as text.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // Duplicates are caught before the value is parsed; an empty key, as in "= x", passes here
        // and fails in Apply as unknown.
        if (!section.keys.insert(key).second) return fail(lineNumber, "'" + key + "' given twice in one [box]");
        if (std::string e = Apply(section, key, value); !e.empty()) return fail(lineNumber, e);
    }
    // The last section is closed at the end of the text; a text without any [box] gives no boxes
    // and no error.
    if (open) {
        if (std::string e = Finish(section, result.boxes); !e.empty()) return failWith(e);
    }
    return result;
}

// A count of 0 or less gives an empty list.
std::vector<BoxConfig> GenerateBoxes(int count, uint32_t firstIp) {
    std::vector<BoxConfig> boxes;
    const uint32_t first = ntohl(firstIp);
    for (int i = 1; i <= count; ++i) {
        BoxConfig b;
        b.serverName = "Box " + std::to_string(i);
        // Sixteen boxes per rack: boxes 1 to 16 are in Rack 1, and box 17 starts Rack 2.
        b.serverPosition = "Rack " + std::to_string((i - 1) / 16 + 1);
        b.ports = 4;
        // Example: box 300 gets 00-1A-2B-00-01-2C.
        const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x00, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
        std::copy(mac, mac + 6, b.mac);
        b.ip = htonl(first + static_cast<uint32_t>(i - 1));
        b.firmwareVersion = "2.1";
        boxes.push_back(std::move(b));
    }
    return boxes;
}

}  // namespace qmb::sim
