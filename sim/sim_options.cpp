// SPDX-License-Identifier: MIT
#include "sim/sim_options.h"

#include <algorithm>
#include <cstdlib>

#include "sim/sim_config.h"

namespace qmb::sim {
namespace {

// Accepts decimal digits only, with no sign; at most 10 digits, so strtoll cannot overflow before
// the range check against min and max.
bool ParseNumber(const std::string& text, long min, long max, long& out) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long long n = std::strtoll(text.c_str(), nullptr, 10);
    if (n < min || n > max) return false;
    out = static_cast<long>(n);
    return true;
}

// A CommandLine with only the error set; its mode stays Serve.
CommandLine Error(std::string message) {
    CommandLine c;
    c.error = std::move(message);
    return c;
}

// Every option except --help, -h and --version consumes the next argument as its value, whatever
// it looks like, so "--config --boxes" takes "--boxes" as the file name.
CommandLine ParseServe(const std::vector<std::string>& args) {
    CommandLine c;
    bool firstIpGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Returns at once without looking at the rest or checking the box options; an error
        // earlier on the line is returned first.
        if (a == "--help" || a == "-h" || a == "--version") {
            c.mode = a == "--version" ? CommandLine::Mode::Version : CommandLine::Mode::Help;
            return c;
        }
        if (a != "--config" && a != "--boxes" && a != "--first-ip" && a != "--flood" && a != "--receive-dir")
            return Error("unknown option '" + a + "'");
        // An option given as the last argument has no value.
        if (i + 1 >= args.size()) return Error(a + " needs a value");
        const std::string& v = args[++i];
        long n = 0;
        if (a == "--config") {
            c.serve.configPath = v;
        } else if (a == "--receive-dir") {
            c.serve.receiveDir = v;
        } else if (a == "--boxes") {
            // Given twice, the later value wins; the same holds for each valued option.
            if (!ParseNumber(v, 1, 65535, n)) return Error("--boxes takes a number from 1 to 65535");
            c.serve.generatedBoxes = static_cast<int>(n);
        } else if (a == "--flood") {
            if (!ParseNumber(v, 1, 1000000, n)) return Error("--flood takes a rate from 1 to 1000000");
            c.serve.floodRate = static_cast<int>(n);
        } else {
            if (!ParseDottedQuad(v, c.serve.firstIp)) return Error("--first-ip takes an address like 198.18.1.10");
            firstIpGiven = true;
        }
    }
    // --boxes has a minimum of 1, so generatedBoxes is above 0 exactly when --boxes was given;
    // either one without the other fails.
    if ((c.serve.generatedBoxes > 0) != firstIpGiven) return Error("--boxes and --first-ip go together");
    // --config and --boxes may both be given; at least one of them is needed.
    if (c.serve.configPath.empty() && c.serve.generatedBoxes == 0)
        return Error("no boxes: give --config FILE or --boxes N --first-ip A.B.C.D");
    return c;
}

// Example: "100:3" flips bit 3 at offset 100, while "100:8" and "100" fail; the first colon splits
// the text, and d is changed only when both numbers parse.
bool ParseFlip(const std::string& v, ImageDefect& d) {
    const size_t colon = v.find(':');
    long offset = 0, bit = 0;
    if (colon == std::string::npos || !ParseNumber(v.substr(0, colon), 0, 2147483647, offset) ||
        !ParseNumber(v.substr(colon + 1), 0, 7, bit))
        return false;
    d.kind = ImageDefect::Kind::FlippedBit;
    d.offset = static_cast<size_t>(offset);
    d.bit = static_cast<int>(bit);
    return true;
}

// args[0] is "make-image", so the scan starts at 1.
CommandLine ParseMakeImage(const std::vector<std::string>& args) {
    CommandLine c;
    c.mode = CommandLine::Mode::MakeImage;
    ImageOptions& o = c.image;
    bool seedGiven = false, defectGiven = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // --version is not known here and falls through to the unknown-option error.
        if (a == "--help" || a == "-h") {
            c.mode = CommandLine::Mode::Help;
            return c;
        }
        // Any argument not starting with "--", even "-x", is the output path; a second such
        // argument fails.
        if (a.rfind("--", 0) != 0) {
            if (!o.outPath.empty()) return Error("make-image: unexpected argument '" + a + "'");
            o.outPath = a;
            continue;
        }
        // The only option without a value; --bad-magic, --flip-bit and --short share the
        // one-defect rule.
        if (a == "--bad-magic") {
            if (defectGiven) return Error("make-image: give one defect at most");
            defectGiven = true;
            o.defect.kind = ImageDefect::Kind::Magic;
            continue;
        }
        if (a != "--body" && a != "--random-body" && a != "--seed" && a != "--label" && a != "--flip-bit" &&
            a != "--short")
            return Error("make-image: unknown option '" + a + "'");
        // The name is checked before the value, so an unknown option is reported even as the last
        // argument.
        if (i + 1 >= args.size()) return Error("make-image: " + a + " needs a value");
        const std::string& v = args[++i];
        long n = 0;
        if (a == "--body") {
            o.bodyPath = v;
        } else if (a == "--random-body") {
            // 0 is allowed and still counts as a random body for the checks after the loop.
            if (!ParseNumber(v, 0, 1L << 30, n)) return Error("make-image: --random-body takes a size up to 1 GiB");
            o.randomBodyBytes = n;
        } else if (a == "--seed") {
            if (!ParseNumber(v, 0, 4294967295L, n)) return Error("make-image: --seed takes a number");
            o.seed = static_cast<uint32_t>(n);
            seedGiven = true;
        } else if (a == "--label") {
            o.label = v;
        } else if (a == "--flip-bit") {
            if (defectGiven) return Error("make-image: give one defect at most");
            defectGiven = true;
            if (!ParseFlip(v, o.defect)) return Error("make-image: --flip-bit takes OFFSET:BIT, BIT 0 to 7");
        } else {
            // Reached only for --short, the last name let through by the check above.
            if (defectGiven) return Error("make-image: give one defect at most");
            defectGiven = true;
            if (!ParseNumber(v, 0, 2147483647, n)) return Error("make-image: --short takes a byte count");
            o.defect.kind = ImageDefect::Kind::Short;
            o.defect.offset = static_cast<size_t>(n);
        }
    }
    if (o.outPath.empty()) return Error("make-image: no output file given");
    // randomBodyBytes stays -1 unless --random-body was given, so a value of 0 or more means it
    // was, even with size 0.
    if (!o.bodyPath.empty() && o.randomBodyBytes >= 0) return Error("make-image: --body and --random-body exclude each other");
    // Checked after the loop, so --seed may come before or after --random-body.
    if (seedGiven && o.randomBodyBytes < 0) return Error("make-image: --seed goes with --random-body");
    return c;
}

}  // namespace

// Only a first argument of make-image selects that mode; anywhere else it is an unknown option,
// and an empty list gives the no-boxes error.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "make-image") return ParseMakeImage(args);
    return ParseServe(args);
}

std::string HelpText() {
    std::string t =
        "Usage: qmb520-boxsim [--config FILE] [--boxes N --first-ip A.B.C.D]\n"
        "                     [--flood RATE] [--receive-dir DIR]\n"
        "       qmb520-boxsim make-image OUT [--body FILE | --random-body N [--seed S]]\n"
        "                     [--label TEXT]\n"
        "                     [--bad-magic | --flip-bit OFFSET:BIT | --short N]\n"
        "       qmb520-boxsim --help | --version\n"
        "\n"
        "Plays QMB520 boxes on a private test network: answers searches, logins and\n"
        "IP changes on UDP port 900 and takes firmware on TCP port 900, each box at\n"
        "its own address. Runs only where the environment has QMB_SANDBOX=1 (set by\n"
        "scripts/sandbox.sh) and every address of the network's adapters but the\n"
        "loopback's lies in 198.18.0.0/15. Prints 'ready' once every socket is\n"
        "bound; SIGTERM or SIGINT stops it.\n"
        "\n"
        "Options:\n"
        "  --config FILE       boxes described in FILE (below)\n"
        "  --boxes N           N more boxes named \"Box 1\" .. \"Box N\", with distinct MAC\n"
        "                      addresses, 4 ports, firmware 2.1 and no password\n"
        "  --first-ip A.B.C.D  address of the first generated box; the others follow it\n"
        "  --flood RATE        answers every request it sees with RATE junk datagrams a\n"
        "                      second, sent to the request's source address and port,\n"
        "                      until the next request or for 6 seconds\n"
        "  --receive-dir DIR   writes each finished firmware transfer's plain body to\n"
        "                      DIR/<box address>.bin (complete files only); a transfer\n"
        "                      ends when the sender has been quiet for 300 ms after its\n"
        "                      last body byte, or has closed the connection; a body\n"
        "                      whose connection ends in a reset is discarded, and\n"
        "                      standard error says so\n"
        "  --help              shows this text\n"
        "  --version           prints the version and the licence\n"
        "\n"
        "Configuration file: one [box] section per box, 'key = value' lines, '#' or ';'\n"
        "starting a comment line; a value in double quotes keeps its spaces.\n"
        "  name = TEXT         server name, up to 20 bytes\n"
        "  position = TEXT     server position, up to 20 bytes\n"
        "  ports = N           number of ports, 0 to 4294967295\n"
        "  mac = 00-1A-2B-3C-4D-5E   MAC address (required; two boxes may share one)\n"
        "  ip = A.B.C.D        the box's address (required)\n"
        "  firmware = TEXT     firmware version, up to 8 bytes\n"
        "  firmware-after-upgrade = TEXT   the firmware version reported once the\n"
        "                      box has taken a whole firmware body; absent: unchanged\n"
        "  restart-ms = MS     after a whole firmware body the box restarts: silent\n"
        "                      and refusing connections for MS, then back at its\n"
        "                      configured ip (a temporary address is lost);\n"
        "                      0 (default): no restart, it goes on where it is\n"
        "  never-returns = yes|no   after a whole firmware body the box stays silent\n"
        "                      and refuses connections for good\n"
        "  password = TEXT     the box's password; empty or absent: none\n"
        "Fault switches, off unless given:\n";
    // The fault lines come from FaultKeys, so they follow the parser's table and its order.
    for (const FaultKey& f : FaultKeys()) {
        std::string key = std::string("  ") + f.key + " = " + f.value;
        // Pads the key column to 38 characters, with at least one space; example: "  silent =
        // yes|no" has 17 characters and gets 21 spaces.
        key.resize(std::max<size_t>(key.size() + 1, 38), ' ');
        t += key + f.meaning + "\n";
    }
    t +=
        "\n"
        "make-image writes a firmware image file OUT: a header with the magic and\n"
        "the label, the body scrambled, and the digest.\n"
        "  --body FILE         the plain body from FILE\n"
        "  --random-body N     N random body bytes (default: an empty body)\n"
        "  --seed S            seed of the random body (default 1)\n"
        "  --label TEXT        text after the magic in the header\n"
        "  --bad-magic         a wrong magic (the digest still fits)\n"
        "  --flip-bit OFFSET:BIT   inverts one bit after sealing\n"
        "  --short N           keeps only the first N bytes\n"
        "make-image runs anywhere; it needs no private network.\n"
        "\n"
        "Exit status: 0 after a clean stop or a written image; 1 on a usage or\n"
        "configuration error, outside the private network, or when a socket or a\n"
        "file cannot be opened.\n";
    return t;
}

}  // namespace qmb::sim
