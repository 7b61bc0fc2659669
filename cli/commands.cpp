// SPDX-License-Identifier: MIT
#include "cli/commands.h"

#include <cstdio>

#include "cli/address_text.h"
#include "cli/adapter_options.h"
#include "cli/device_listing.h"
#include "cli/exchange_trace.h"
#include "cli/exit_codes.h"
#include "cli/new_address_check.h"
#include "cli/options.h"
#include "cli/password_input.h"
#include "cli/terminal_feedback.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/socket_layer.h"
#include "protocol/broadcast_adapters.h"
#include "protocol/device_api.h"
#include "protocol/exchange_wait.h"
#include "protocol/mac_text.h"
#include "protocol/md5.h"
#include "upgrade/engine_upgrade.h"
#include "upgrade/firmware_image.h"

// Help prints this usage text when search is given its help flag; it is checked before the parse
// result, so asking for help never reports a usage error.
const char* const kSearchHelp =
    "Usage: qmb520 search [--seconds N] [--json] [--interface NAME]... [--verbose]\n"
    "Broadcasts a search on every network adapter and lists every box that\n"
    "answers, with the adapter it answered on.\n"
    "  --seconds N       search for N seconds (1 to 3600; default 5)\n"
    "  --json            print a JSON array instead of the table\n"
    "  --interface NAME  broadcast on this adapter only (repeatable; see\n"
    "                    'qmb520 interfaces')\n"
    "  --verbose         show each request sent and each datagram received,\n"
    "                    with why it was not taken, on standard error\n";

const char* const kFindHelp =
    "Usage: qmb520 find IP [--json] [--interface NAME]... [--verbose]\n"
    "Asks one address for 5 seconds and lists the device table once the box\n"
    "holding that address has answered.\n"
    "  --json            print a JSON array instead of the table\n"
    "  --interface NAME  keep broadcasts to this adapter (repeatable; the\n"
    "                    request to one address is no broadcast and goes the\n"
    "                    way the routes give)\n"
    "  --verbose         show each request sent and each datagram received,\n"
    "                    with why it was not taken, on standard error\n";

const char* const kSetIpHelp =
    "Usage: qmb520 set-ip MAC CURRENT_IP NEW_IP [--password-stdin] [--seconds N]\n"
    "                     [--interface NAME]... [--force] [--verbose]\n"
    "Searches the LAN, then gives the box with MAC (such as 00-1A-2B-3C-4D-5E)\n"
    "the address NEW_IP until it restarts, after proving its password. A box\n"
    "found by broadcast is reached by broadcast on the adapter it answered on.\n"
    "NEW_IP is refused when another box of the search answers on it, or when no\n"
    "box can hold it (loopback, multicast or reserved, the subnet's broadcast).\n"
    "  --password-stdin  read the password from the first line of standard input\n"
    "                    (otherwise it is asked for when standard input is a\n"
    "                    terminal, and empty when it is not); a terminal never\n"
    "                    echoes it\n"
    "  --seconds N       length of the search before the change (default 5)\n"
    "  --interface NAME  search on this adapter only (repeatable)\n"
    "  --force           give NEW_IP even so\n"
    "  --verbose         show each request sent and each datagram received,\n"
    "                    with why it was not taken, on standard error\n";

const char* const kImageHelp =
    "Usage: qmb520 image FILE\n"
    "Loads and verifies a firmware image; prints its size, the length of its\n"
    "body and the MD5 of the plain body.\n";

const char* const kUpgradeHelp =
    "Usage: qmb520 upgrade IP FILE [--password-stdin]\n"
    "Loads the firmware image FILE into the box at IP, showing the progress on\n"
    "standard error.\n"
    "  --password-stdin  read the password from the first line of standard input\n"
    "                    (otherwise it is asked for when standard input is a\n"
    "                    terminal, and empty when it is not); a terminal never\n"
    "                    echoes it\n";

namespace {

// Usage texts go to standard output and count as success, unlike every refusal below, which goes
// to standard error with a nonzero code.
int Help(const char* text) {
    std::fputs(text, stdout);
    return kExitOk;
}

// The newline is added here, so messages are passed without one; returning the code lets a command
// refuse in a single return statement.
int Fail(int code, const char* message) {
    std::fprintf(stderr, "%s\n", message);
    return code;
}

// Reads the device table at print time, so it shows what the last search or find left there; both
// forms are built from the same rows.
void PrintDevices(bool json) {
    const auto rows = ReadDeviceTable();
    std::fputs((json ? FormatDeviceJson(rows) : FormatDeviceTable(rows)).c_str(), stdout);
}

// The argument is printed as typed between brackets, so an empty or blank argument stays visible;
// every such refusal is a usage error.
int InvalidAddress(const std::string& text) {
    std::fprintf(stderr, "Invalidate IP address [%s]\n", text.c_str());
    return kExitUsage;
}


}  // namespace

// Nothing else runs in this process while an exchange does: it sleeps in
// poll between datagrams, waking only as often as the spinner redraws.
void WaitInPoll() {
    // When there is no search feedback procedure, UINT32_MAX is passed as the wait, so poll is
    // never cut short for a redraw.
    SetExchangeWait({true, SearchFeedbackProc() ? kSearchRedrawMs : UINT32_MAX});
}

// Begin and End bracket the search so the terminal feedback is set up and taken down around it,
// and SearchAllDevices is given the same feedback procedure to call while it waits. The boxes
// found land in the device table that PrintDevices and ReadDeviceTable read afterwards.
void RunSearch(int seconds) {
    BeginSearchFeedback(seconds);
    SearchAllDevices(seconds, SearchFeedbackProc());
    EndSearchFeedback();
}

// Result 1 prints the success text on standard output. Results -2, -3 and -4 each get their own
// exit code, and any other value, including ones no case names, is reported as kExitTransmit with
// the last text of UpgradeResultText.
int ReportUpgradeResult(int result) {
    switch (result) {
        case 1:
            std::puts(UpgradeResultText(result));
            return kExitOk;
        case -2: return Fail(kExitFileMissing, UpgradeResultText(result));
        case -3: return Fail(kExitBadImage, UpgradeResultText(result));
        case -4: return Fail(kExitConnect, UpgradeResultText(result));
        default: return Fail(kExitTransmit, UpgradeResultText(result));
    }
}

// Shared by ChangeResultText's default case.
const char* const kNoDeviceText = "Device does not exist or power off!";

// Only 1 and -1 have texts of their own; every other result of ChangeDeviceIp reads as a box that
// is missing or powered off.
const char* ChangeResultText(int result) {
    switch (result) {
        case 1: return "IP address changed successful!";
        case -1: return "Password error!";
        default: return kNoDeviceText;
    }
}

// The cases match the ones ReportUpgradeResult switches on, so each exit code comes with its own
// text.
const char* UpgradeResultText(int result) {
    switch (result) {
        case 1: return "Firmware upgrade successful!";
        case -2: return "File does not exist!";
        case -3: return "Unknown File format!";
        case -4: return "Connect device error!";
        default: return "File tramsmit error or password error!";
    }
}

// Every check on the words runs before the trace is made and the search goes out, so a usage error
// never sends anything.
int SearchCommand(const Args& args) {
    CommandLine cl("search", args, {"--json", kVerboseFlag}, {"--seconds", kInterfaceOption});
    if (cl.help()) return Help(kSearchHelp);
    if (!cl.ok()) return cl.UsageError(cl.error());
    if (!cl.positional().empty()) return cl.UsageError("unexpected argument '" + cl.positional()[0] + "'");
    int seconds;
    if (!SearchSeconds(cl, seconds)) return kExitUsage;
    if (const int code = ApplyInterfaceOption(cl); code != kExitOk) return code;
    // The trace lives until the command returns, so it watches the whole search; its destructor
    // detaches it and prints any datagram line still waiting.
    ExchangeTrace trace(cl.has(kVerboseFlag));
    RunSearch(seconds);
    PrintDevices(cl.has("--json"));
    return kExitOk;
}

int FindCommand(const Args& args) {
    CommandLine cl("find", args, {"--json", kVerboseFlag}, {kInterfaceOption});
    if (cl.help()) return Help(kFindHelp);
    if (!cl.ok()) return cl.UsageError(cl.error());
    if (cl.positional().size() != 1) return cl.UsageError("expects one IP address");
    const std::string& ip = cl.positional()[0];
    if (!UsableAddress(ip)) return InvalidAddress(ip);
    // Applied although the request to one address is no broadcast; it only keeps the broadcasts to
    // the named adapters.
    if (const int code = ApplyInterfaceOption(cl); code != kExitOk) return code;
    ExchangeTrace trace(cl.has(kVerboseFlag));
    // Any result of SearchDevice but 1 is taken as no answer, with the same text as kNoDeviceText.
    if (SearchDevice(ip.c_str()) != 1) return Fail(kExitNoDevice, "Device does not exist or power off!");
    PrintDevices(cl.has("--json"));
    return kExitOk;
}

int SetIpCommand(const Args& args) {
    CommandLine cl("set-ip", args, {"--password-stdin", "--force", kVerboseFlag}, {"--seconds", kInterfaceOption});
    if (cl.help()) return Help(kSetIpHelp);
    if (!cl.ok()) return cl.UsageError(cl.error());
    if (cl.positional().size() != 3) return cl.UsageError("expects MAC CURRENT_IP NEW_IP");
    const std::string& mac = cl.positional()[0];
    const std::string& current = cl.positional()[1];
    const std::string& next = cl.positional()[2];
    // The MAC is checked first, and the refusal shows an example of the accepted form.
    if (!IsMacText(mac)) return cl.UsageError("'" + mac + "' is not a MAC address such as 00-1A-2B-3C-4D-5E");
    // The current address may be 0 (a box not set up yet), but it must parse.
    if (qmb::net::ParseAddress(current.c_str()) == qmb::net::kAddressNone) return InvalidAddress(current);
    // NEW_IP must pass UsableAddress, while CURRENT_IP only has to parse.
    if (!UsableAddress(next)) return InvalidAddress(next);
    int seconds;
    if (!SearchSeconds(cl, seconds)) return kExitUsage;
    if (const int code = ApplyInterfaceOption(cl); code != kExitOk) return code;
    // The password is read only after every argument has been checked, so a usage error never
    // prompts or consumes standard input. A missing line and a password that PasswordTakesNul
    // rejects are both usage errors.
    const std::optional<std::string> typed = ReadPassword(cl.has("--password-stdin"));
    if (!typed) return cl.UsageError(kNoPasswordOnStdin);
    if (PasswordTakesNul(*typed)) return cl.UsageError(kNulPassword);
    const std::string& password = *typed;

    // As an operator searches before choosing a row: the table decides how
    // the box is reached.
    ExchangeTrace trace(cl.has(kVerboseFlag));
    RunSearch(seconds);
    // Converted once and used twice. For the conflict check it goes back through MacToText, the
    // same function ReadDeviceTable uses for its rows, so it is compared in the rows' own form.
    const auto macBytes = TextToMac(mac);
    if (!cl.has("--force")) {
        // Runs against the table the search just filled and the usable adapters. An empty string
        // means no conflict, and --force skips the check altogether.
        const std::string clash =
            NewAddressConflict(MacToText(macBytes.data()), next, ReadDeviceTable(), UsableAdapters());
        if (!clash.empty()) return cl.UsageError(clash + "; --force gives it even so");
    }
    // 1 prints success on standard output, -1 gives kExitPassword, and any other result gives
    // kExitNoDevice.
    const int result = ChangeDeviceIp(macBytes.data(), current.c_str(), next.c_str(), password.c_str());
    switch (result) {
        case 1:
            std::puts(ChangeResultText(result));
            return kExitOk;
        case -1: return Fail(kExitPassword, ChangeResultText(result));
        default: return Fail(kExitNoDevice, ChangeResultText(result));
    }
}

// Only loads and inspects the file; nothing is sent and no search runs.
int ImageCommand(const Args& args) {
    CommandLine cl("image", args, {}, {});
    if (cl.help()) return Help(kImageHelp);
    if (!cl.ok()) return cl.UsageError(cl.error());
    if (cl.positional().size() != 1) return cl.UsageError("expects one image file");
    FirmwareImage image{};
    const int result = LoadFirmwareImage(cl.positional()[0].c_str(), image);
    // A load failure is reported through the upgrade's own mapping, so image and upgrade give the
    // same exit code for the same bad file.
    if (result != 1) return ReportUpgradeResult(result);
    // The body is what lies between the header and the trailing digest, so the digest below starts
    // right after the header and stops before the digest.
    const int32_t bodyLength = image.size - kImageHeaderLength - kImageDigestLength;
    const Digest body = PlainDigest(image.buffer + kImageHeaderLength, static_cast<size_t>(bodyLength));
    std::printf("size: %d bytes\nbody: %d bytes\nbody md5: ", image.size, bodyLength);
    // Each byte prints as two lowercase hex digits with no separators, then a single newline ends
    // the line.
    for (uint8_t b : body) std::printf("%02x", b);
    std::puts("");
    ReleaseFirmwareImage(image);
    return kExitOk;
}

int UpgradeCommand(const Args& args) {
    CommandLine cl("upgrade", args, {"--password-stdin"}, {});
    if (cl.help()) return Help(kUpgradeHelp);
    if (!cl.ok()) return cl.UsageError(cl.error());
    if (cl.positional().size() != 2) return cl.UsageError("expects IP FILE");
    const std::string& ip = cl.positional()[0];
    const std::string& file = cl.positional()[1];
    if (!UsableAddress(ip)) return InvalidAddress(ip);
    // A missing or bad image fails before anyone is asked for a password;
    // the image loaded here is the one sent.
    FirmwareImage image{};
    const int loaded = LoadFirmwareImage(file.c_str(), image);
    if (loaded != 1) return ReportUpgradeResult(loaded);
    // The total handed to the progress feedback: the image size less kImageMinimumSize, held in
    // int64_t.
    const int64_t bodyLength = image.size - kImageMinimumSize;
    const std::optional<std::string> typed = ReadPassword(cl.has("--password-stdin"));
    // The image is already loaded, so both refusals release it first. The ternary picks the
    // message: kNulPassword when a password was read, kNoPasswordOnStdin when none was.
    if (!typed || PasswordTakesNul(*typed)) {
        ReleaseFirmwareImage(image);
        return cl.UsageError(typed ? kNulPassword : kNoPasswordOnStdin);
    }
    const std::string& password = *typed;

    // The inner block limits the interrupt guard to the transfer and its feedback, so it ends
    // before the image is released and the result is reported.
    int result;
    {
        // A signal ends the transfer with a reset rather than the process
        // with a buffered half body and an orderly close.
        qmb::platform::InterruptGuard interruptible;
        BeginUpgradeFeedback(bodyLength);
        // InterruptRequested is passed as a function for the engine to consult during the
        // transfer, and the feedback procedure receives the progress.
        result = UpgradeOnEngine(image, ip.c_str(), password.c_str(), UpgradeFeedbackProc(),
                                 qmb::platform::InterruptRequested);
        // Runs whatever the result, before any result line is printed.
        EndUpgradeFeedback();
    }
    ReleaseFirmwareImage(image);
    // An interrupt changes the report only when the upgrade did not return 1, so a transfer that
    // finished counts as success even when a signal came late. The exit code is kExitSignalBase
    // plus the signal's number.
    if (result != 1 && qmb::platform::InterruptRequested()) {
        std::fputs("Upgrade interrupted: the connection was reset, so the box can tell the body is incomplete.\n",
                   stderr);
        return kExitSignalBase + qmb::platform::InterruptSignal();
    }
    return ReportUpgradeResult(result);
}
