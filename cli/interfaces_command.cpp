// SPDX-License-Identifier: MIT
// qmb520 interfaces: the adapters a search goes out on.
#include <cstdio>

#include "cli/adapter_listing.h"
#include "cli/command_kit.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "protocol/broadcast_adapters.h"

namespace {

// Runs the interfaces command. It takes no positional argument and writes the adapters from
// UsableAdapters to standard output, as a table or, with --json, as a JSON array.
const char* const kHelp =
    "Usage: qmb520 interfaces [--json]\n"
    "Lists the network adapters a search goes out on (up, able to broadcast,\n"
    "not the loopback): name, address/prefix and broadcast address. Their\n"
    "names are what --interface takes.\n"
    "  --json       print a JSON array instead of the table\n";

}  // namespace

int InterfacesCommand(const Args& args) {
    CommandLine cl("interfaces", args, {"--json"}, {});
    if (cl.help()) return PrintHelp(kHelp);
    if (!cl.ok()) return cl.UsageError(cl.error());
    // Any positional word is a usage error, and the message names only the first one.
    if (!cl.positional().empty()) return cl.UsageError("unexpected argument '" + cl.positional()[0] + "'");
    const auto adapters = UsableAdapters();
    // The text is written in one fputs call. A failed write is caught afterwards by FinishOutput
    // in main.cpp, not here.
    std::fputs((cl.has("--json") ? FormatAdapterJson(adapters) : FormatAdapterTable(adapters)).c_str(), stdout);
    return kExitOk;
}
