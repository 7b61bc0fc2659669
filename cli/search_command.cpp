// SPDX-License-Identifier: MIT
// qmb520 search: every box that answers a broadcast search.
#include "cli/adapter_options.h"
#include "cli/command_kit.h"
#include "cli/commands.h"
#include "cli/exchange_trace.h"
#include "cli/exit_codes.h"
#include "cli/options.h"

namespace {

// Built as a std::string so that the shared kVerboseHelp text can be appended to the literal.
const std::string kHelp = std::string(
    "Usage: qmb520 search [--seconds N] [--json] [--interface NAME]... [--verbose]\n"
    "Broadcasts a search on every network adapter and lists every box that\n"
    "answers, with the adapter it answered on.\n"
    "  --seconds N       search for N seconds (1 to 3600; default 5)\n"
    "  --json            print a JSON array instead of the table\n"
    "  --interface NAME  broadcast on this adapter only (repeatable; see\n"
    "                    'qmb520 interfaces')\n") + kVerboseHelp;

}  // namespace

// Each usage check returns before the search starts, so a bad command line never sends anything.
int SearchCommand(const Args& args) {
    CommandLine cl("search", args, {"--json", kVerboseFlag}, {"--seconds", kInterfaceOption});
    if (cl.help()) return PrintHelp(kHelp);
    if (!cl.ok()) return cl.UsageError(cl.error());
    // The search takes no positional arguments; the first unexpected one is named in the error.
    if (!cl.positional().empty()) return cl.UsageError("unexpected argument '" + cl.positional()[0] + "'");
    int seconds;
    // SearchSeconds reports its own error, so only the exit code is returned here.
    if (!SearchSeconds(cl, seconds)) return kExitUsage;
    // The adapter choice is applied before the search, so the broadcast goes out only on the named
    // adapters; any code other than kExitOk is returned unchanged.
    if (const int code = ApplyInterfaceOption(cl); code != kExitOk) return code;
    // Declared before the search so that it spans both the search and the printing of the list.
    ExchangeTrace trace(cl.has(kVerboseFlag));
    // This is the one failure left once the command line is accepted: no adapter could send the
    // request.
    if (!RunSearch(seconds)) return Fail(kExitNotSent, "qmb520: the search request could not be sent on any adapter");
    // The same device table is printed either as JSON or as the table.
    PrintDevices(cl.has("--json"));
    return kExitOk;
}
