// SPDX-License-Identifier: MIT
// qmb520 find: asks one address.
#include "cli/adapter_options.h"
#include "cli/address_text.h"
#include "cli/command_kit.h"
#include "cli/commands.h"
#include "cli/exchange_trace.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "protocol/device_api.h"
#include "protocol/ip_change_result.h"

namespace {

// Runs the find command, which looks for one address. It checks the words and the address,
// optionally keeps broadcasts to the named adapters, then asks that address alone and prints the
// device table or JSON. Each check returns its own exit code before any request goes out, so a
// usage or address error sends nothing on the network.
const std::string kHelp = std::string(
    "Usage: qmb520 find IP [--json] [--interface NAME]... [--verbose]\n"
    "Asks one address for 5 seconds and lists the device table once the box\n"
    "holding that address has answered.\n"
    "  --json            print a JSON array instead of the table\n"
    "  --interface NAME  keep broadcasts to this adapter (repeatable; the\n"
    "                    request to one address is no broadcast and goes the\n"
    "                    way the routes give)\n") + kVerboseHelp;

}  // namespace

int FindCommand(const Args& args) {
    CommandLine cl("find", args, {"--json", kVerboseFlag}, {kInterfaceOption});
    if (cl.help()) return PrintHelp(kHelp);
    if (!cl.ok()) return cl.UsageError(cl.error());
    if (cl.positional().size() != 1) return cl.UsageError("expects one IP address");
    const std::string& ip = cl.positional()[0];
    if (!UsableAddress(ip)) return InvalidAddress(ip);
    // The adapter restriction is applied before the search so that it is in force when
    // SearchDevice sends. Any code other than kExitOk ends the command with that code unchanged.
    if (const int code = ApplyInterfaceOption(cl); code != kExitOk) return code;
    ExchangeTrace trace(cl.has(kVerboseFlag));
    // Any result from SearchDevice other than exactly 1 counts as no box found and gives exit code
    // 6.
    if (SearchDevice(ip.c_str()) != 1) return Fail(kExitNoDevice, kNoDeviceText);
    PrintDevices(cl.has("--json"));
    return kExitOk;
}
