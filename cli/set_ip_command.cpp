// SPDX-License-Identifier: MIT
// qmb520 set-ip: a box's new address until it restarts.
#include <optional>

#include "cli/adapter_options.h"
#include "cli/address_text.h"
#include "cli/command_kit.h"
#include "cli/commands.h"
#include "cli/device_listing.h"
#include "cli/exchange_trace.h"
#include "cli/exit_codes.h"
#include "cli/new_address_check.h"
#include "cli/options.h"
#include "cli/password_input.h"
#include "platform/socket_layer.h"
#include "protocol/broadcast_adapters.h"
#include "protocol/device_api.h"
#include "protocol/ip_change_result.h"
#include "protocol/mac_text.h"

namespace {

// The password help is shared with the other commands and is placed between this command's own
// lines.
const std::string kHelp = std::string(
    "Usage: qmb520 set-ip MAC CURRENT_IP NEW_IP [--password-stdin] [--seconds N]\n"
    "                     [--interface NAME]... [--force] [--verbose]\n"
    "Searches the LAN, then gives the box with MAC (such as 00-1A-2B-3C-4D-5E)\n"
    "the address NEW_IP until it restarts, after proving its password. A box\n"
    "found by broadcast is reached by broadcast on the adapter it answered on.\n"
    "NEW_IP is refused when another box of the search answers on it, or when no\n"
    "box can hold it (0.0.0.0/8, loopback, multicast or reserved, an address of\n"
    "this computer, the subnet's network or broadcast address).\n") +
    kPasswordStdinHelp +
    "  --seconds N       length of the search before the change (default 5)\n"
    "  --interface NAME  search on this adapter only (repeatable)\n"
    "  --force           give NEW_IP even so\n" +
    kVerboseHelp;

// Maps each change result to its exit code. The return after the switch covers a value outside the
// three enumerators and treats it as no answer.
int ChangeExitCode(IpChangeResult result) {
    switch (result) {
        case IpChangeResult::Changed: return kExitOk;
        case IpChangeResult::Refused: return kExitPassword;
        case IpChangeResult::NoAnswer: return kExitNoDevice;
    }
    return kExitNoDevice;
}

}  // namespace

// Every argument check comes before the password is read, and the password comes before the
// search, so a usage error never prompts and the prompt comes before any traffic.
int SetIpCommand(const Args& args) {
    CommandLine cl("set-ip", args, {"--password-stdin", "--force", kVerboseFlag}, {"--seconds", kInterfaceOption});
    if (cl.help()) return PrintHelp(kHelp);
    if (!cl.ok()) return cl.UsageError(cl.error());
    // Exactly MAC, CURRENT_IP and NEW_IP; extra or missing words are refused together.
    if (cl.positional().size() != 3) return cl.UsageError("expects MAC CURRENT_IP NEW_IP");
    const std::string& mac = cl.positional()[0];
    const std::string& current = cl.positional()[1];
    const std::string& next = cl.positional()[2];
    // The MAC text is checked here so that TextToMac below gets only well-formed input.
    if (!IsMacText(mac)) return cl.UsageError("'" + mac + "' is not a MAC address such as 00-1A-2B-3C-4D-5E");
    // The current address may be 0 (a box not set up yet), but it must parse.
    if (qmb::net::ParseAddress(current.c_str()) == qmb::net::kAddressNone) return InvalidAddress(current);
    if (!UsableAddress(next)) return InvalidAddress(next);
    int seconds;
    if (!SearchSeconds(cl, seconds)) return kExitUsage;
    if (const int code = ApplyInterfaceOption(cl); code != kExitOk) return code;
    // On a terminal this prompts with or without --password-stdin. Without a terminal and without
    // the flag, it yields the empty password.
    const std::optional<std::string> typed = ReadPassword(cl.has("--password-stdin"));
    // No value comes back only under --password-stdin with standard input already at its end.
    if (!typed) return cl.UsageError(kNoPasswordOnStdin);
    // A NUL byte would cut the password short at the box, so it is refused before anything is
    // sent.
    if (PasswordTakesNul(*typed)) return cl.UsageError(kNulPassword);
    const std::string& password = *typed;

    // As an operator searches before choosing a row: the table decides how
    // the box is reached.
    ExchangeTrace trace(cl.has(kVerboseFlag));
    // The search fills the device table that the clash check below reads, and that decides how the
    // change reaches the box.
    RunSearch(seconds);
    const auto macBytes = TextToMac(mac);
    if (!cl.has("--force")) {
        const std::string clash =
            NewAddressConflict(MacToText(macBytes.data()), next, ReadDeviceTable(), UsableAdapters());
        // The error names the clash and points to --force, which skips this whole check.
        if (!clash.empty()) return cl.UsageError(clash + "; --force gives it even so");
    }
    const IpChangeResult result =
        IpChangeResultOf(ChangeDeviceIp(macBytes.data(), current.c_str(), next.c_str(), password.c_str()));
    // The result's text is reported with the exit code of that same result.
    return ReportResult(IpChangeResultText(result), ChangeExitCode(result));
}
