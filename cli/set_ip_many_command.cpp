// SPDX-License-Identifier: MIT
// qmb520 set-ip-many: new addresses for many boxes from a plan, one change
// after another (each login and change runs on the process's one UDP
// socket).
#include <algorithm>
#include <cstdio>

#include "cli/box_report.h"
#include "cli/command_kit.h"
#include "cli/commands.h"
#include "cli/device_listing.h"
#include "cli/exit_codes.h"
#include "cli/ip_plan.h"
#include "cli/options.h"
#include "cli/password_book.h"
#include "cli/password_input.h"
#include "cli/planned_change.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "protocol/broadcast_adapters.h"

namespace {

// The help lists the exit codes, because a many-box run can end partly done.
const std::string kHelp = std::string(
    "Usage: qmb520 set-ip-many PLAN [--password-stdin | --passwords FILE] [--json] [--seconds N]\n"
    "                           [--dry-run]\n"
    "Searches the LAN once, then gives each box of the plan its new address until\n"
    "it restarts, one box after another. PLAN holds lines 'MAC NEW_IP' ('#'\n"
    "starts a comment). A plan that gives two boxes one address, or a box an\n"
    "address another box of the search holds or that no box can hold, is refused\n"
    "before any change.\n") +
    kManyBoxOptionsHelp +
    "  --seconds N       length of the search (1 to 3600; default 5)\n"
    "  --dry-run         search and check the plan as a run would, report each box\n"
    "                    as 'would change' or why not, and send no box anything\n"
    "Exit codes: 0 every box changed, 8 some boxes failed, 1 usage error (a\n"
    "malformed plan line among them); 128 + the signal (130 for SIGINT) when\n"
    "interrupted.\n";

}  // namespace

// Reads and checks the plan, the search time and the passwords before any traffic. It then
// searches once, checks the plan against what the search found, and changes the boxes one by one
// in plan order.
int SetIpManyCommand(const Args& args) {
    CommandLine cl("set-ip-many", args, {"--password-stdin", "--json", "--dry-run"}, {"--passwords", "--seconds"});
    if (cl.help()) return PrintHelp(kHelp);
    if (!cl.ok()) return cl.UsageError(cl.error());
    if (cl.positional().size() != 1) return cl.UsageError("expects one PLAN file");
    const std::string& planFile = cl.positional()[0];
    std::string text, error;
    // An unreadable plan file is a usage error and carries the reason from reading it.
    if (!qmb::platform::ReadWholeFile(planFile, text, error))
        return cl.UsageError("cannot read " + planFile + ": " + error);
    std::vector<PlannedAddress> plan;
    // A parse error gets the plan file's name put before it.
    if (!ParseIpPlan(text, plan, error)) return cl.UsageError(planFile + ", " + error);

    int seconds;
    if (!SearchSeconds(cl, seconds)) return kExitUsage;
    PasswordBook passwords;
    // The passwords are read before the search, so a bad passwords file or an empty standard input
    // stops the run before it sends anything.
    if (!ReadPasswordBook(cl, passwords, error)) return cl.UsageError(error);

    // A signal ends the search or the change under way, and the run.
    qmb::platform::InterruptGuard interruptible;
    // One search serves the whole plan.
    RunSearch(seconds);
    // This one snapshot is used both for the checks and for every change that follows.
    const std::vector<DeviceRow> rows = ReadDeviceTable();
    // What the search shows against the plan stops it before any change
    // (after a signal no change starts anyway).
    if (!qmb::platform::InterruptRequested()) {
        // A clash anywhere in the plan refuses the whole run before the first box is changed.
        if (const std::string clash = PlanConflict(plan, rows, UsableAdapters()); !clash.empty())
            return cl.UsageError(planFile + ", " + clash);
        for (const PlannedAddress& p : plan) {
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const DeviceRow& d) { return d.mac == p.mac; });
            // A planned box the search did not find has no address to check; RunPlannedChange
            // later reports it as failed.
            if (row == rows.end()) continue;
            // Every box found is checked before any change, so two password lines that disagree
            // stop the run at the start rather than halfway through.
            if (const std::string disagreement = passwords.Disagreement(p.mac, row->ip); !disagreement.empty())
                return cl.UsageError(disagreement);
        }
    }
    const bool json = cl.has("--json");
    std::vector<BoxReport> reports;
    // Captures the book by reference; the book lives until the function returns, so it outlives
    // every call made in the loop.
    const PasswordFor password = [&](const std::string& mac, const std::string& ip) { return passwords.For(mac, ip); };
    for (const PlannedAddress& p : plan) {
        // After a signal RunPlannedChange reports each remaining box as not started, so every
        // planned box still gets a report. The reference is used only before the next
        // emplace_back.
        const BoxReport& r = reports.emplace_back(RunPlannedChange(DefaultNetwork(), p, rows, password, cl.has("--dry-run")));
        // In text mode each box's line is printed and flushed as it ends, so progress shows even
        // when stdout is a pipe.
        if (!json) std::printf("%s\n", FormatBoxLine(r).c_str());
        std::fflush(stdout);
    }
    // The JSON array is written once, after every box has its report.
    if (json) std::fputs(FormatBoxJson(reports, false).c_str(), stdout);
    if (qmb::platform::InterruptRequested()) {
        std::fputs("Interrupted.\n", stderr);
        // The exit code is 128 plus the signal, for example 130 for SIGINT, as the help text says.
        return kExitSignalBase + qmb::platform::InterruptSignal();
    }
    // Any report that is not counted a success makes the exit code kExitSomeFailed.
    return AllSucceeded(reports) ? kExitOk : kExitSomeFailed;
}
