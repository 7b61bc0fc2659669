// SPDX-License-Identifier: MIT
// qmb520 upgrade-many: one image into many boxes at once, on the transfer
// engine.

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "cli/address_text.h"
#include "cli/box_report.h"
#include "cli/command_kit.h"
#include "cli/detached_output.h"
#include "cli/commands.h"
#include "cli/device_listing.h"
#include "cli/exit_codes.h"
#include "cli/fleet_batch.h"
#include "cli/fleet_frame.h"
#include "cli/options.h"
#include "cli/password_book.h"
#include "cli/password_input.h"
#include "cli/printable_text.h"
#include "cli/target_lookup.h"
#include "cli/transfer_budget.h"
#include "platform/interrupt.h"
#include "platform/socket_layer.h"
#include "platform/terminal.h"
#include "protocol/channel.h"
#include "protocol/ip_change_result.h"
#include "protocol/mac_text.h"
#include "upgrade/confirmation.h"
#include "upgrade/firmware_image.h"
#include "upgrade/fleet_plan.h"
#include "upgrade/rollout.h"
#include "upgrade/staged_run.h"
#include "upgrade/transfer_engine.h"
#include "upgrade/transfer_percent.h"

namespace {

const std::string kHelp = std::string(
    "Usage: qmb520 upgrade-many FILE TARGET... [--parallel N] [--skip-firmware V]\n"
    "                           [--password-stdin | --passwords FILE] [--json] [--seconds N]\n"
    "                           [--dry-run] [--confirm VERSION [--confirm-seconds N]]\n"
    "                           [--canary N] [--max-failures K]\n"
    "Searches the LAN once, then loads the firmware image FILE into many boxes at\n"
    "once. A TARGET is a box's IP address, or all: every box the search finds.\n"
    "When every TARGET is an address and --skip-firmware is not given, each\n"
    "address is asked directly instead, and the run goes on once all answered.\n"
    "Two boxes that answer at one address are neither upgraded: both fail, as a\n"
    "transfer there could reach either; give one another address first (set-ip\n"
    "goes by MAC).\n"
    "  --parallel N      transfers at once (1 to 256; default 8)\n"
    "  --skip-firmware V leave out boxes whose firmware version reads V\n") +
    kManyBoxOptionsHelp +
    "  --seconds N       length of the search, or the longest wait for an\n"
    "                    address to answer (1 to 3600; default 5)\n"
    "  --dry-run         load the image and search as a run would, report each box\n"
    "                    as 'would upgrade' or why not, and send no box anything\n"
    "  --confirm VERSION prove each box took the image: after its body, search\n"
    "                    for its MAC, wherever it comes back after its restart,\n"
    "                    until it answers with VERSION ('confirmed VERSION'), or\n"
    "                    the time runs out ('not confirmed: still OLD', 'did not\n"
    "                    come back'); the boxes waited for share each search\n"
    "  --confirm-seconds N  how long to wait for VERSION (1 to 3600; default 120)\n"
    "  --canary N        the first N boxes run (and are confirmed) before any\n"
    "                    other starts; when one of them fails, no other starts\n"
    "  --max-failures K  once K boxes sent a transfer have failed (not confirmed\n"
    "                    counts), no new transfer starts. The boxes then run in\n"
    "                    batches of --parallel, each batch (and its confirmation)\n"
    "                    to its end before the next starts\n"
    "With --confirm, --canary or --max-failures the boxes start in the order\n"
    "given, those of all by ascending address; boxes a rule kept from starting\n"
    "are 'not started'. Boxes that failed before any transfer (not found, say)\n"
    "count toward no rule.\n"
    "Exit codes: 0 every box upgraded (or up to date; with --confirm, confirmed),\n"
    "8 some boxes failed, were not confirmed or not started (an address the\n"
    "search did not find among them), 6 all and the search found no box,\n"
    "1 usage error, 2 or 3 the image does not load; 128 + the signal (130\n"
    "for SIGINT) when interrupted.\n";

constexpr int kMostParallel = 256;
constexpr int kMostBoxes = 65535;     // the most --canary and --max-failures take
constexpr size_t kVersionBytes = 8;  // the width of the firmware field

// The staged run's options, read from the command line.
struct Staging {
    const std::string* expected = nullptr;  // --confirm
    int confirmSeconds = qmb::upgrade::kDefaultConfirmSeconds;
    qmb::upgrade::RolloutRules rules;
    bool any() const { return expected || rules.canary > 0 || rules.maxFailures > 0; }
};

// Reads --confirm, --confirm-seconds, --canary and --max-failures; false
// after a usage error was reported.
bool ReadStaging(const CommandLine& cl, Staging& staging, int& usage) {
    staging.expected = cl.value("--confirm");
    if (staging.expected && (staging.expected->empty() || staging.expected->size() > kVersionBytes)) {
        usage = cl.UsageError("--confirm takes a firmware version of 1 to 8 bytes");
        return false;
    }
    if (const std::string* text = cl.value("--confirm-seconds")) {
        if (!staging.expected) {
            usage = cl.UsageError("--confirm-seconds needs --confirm");
            return false;
        }
        staging.confirmSeconds = ParseSeconds(*text);
        if (staging.confirmSeconds <= 0) {
            usage = cl.UsageError("--confirm-seconds takes a whole number from 1 to 3600");
            return false;
        }
    }
    for (auto [option, field] : {std::pair{"--canary", &staging.rules.canary},
                                 std::pair{"--max-failures", &staging.rules.maxFailures}}) {
        const std::string* text = cl.value(option);
        if (!text) continue;
        const int n = ParseCount(*text, kMostBoxes);
        if (n < 0) {
            usage = cl.UsageError(std::string(option) + " takes a whole number from 1 to 65535");
            return false;
        }
        *field = static_cast<size_t>(n);
    }
    return true;
}

// The search's rows as the fleet plan takes them.
std::vector<FleetBox> FleetBoxes(const std::vector<DeviceRow>& rows) {
    std::vector<FleetBox> boxes;
    for (const DeviceRow& r : rows) boxes.push_back({r.ip, r.mac, r.serverName, r.firmwareVersion, r.password == "Y"});
    return boxes;
}

// What takes the frame of rowsOnScreen rows off the screen and puts the
// cursor where it began.
std::string FrameErased(size_t rowsOnScreen) {
    std::string erase = rowsOnScreen > 0 ? "\033[" + std::to_string(rowsOnScreen) + "A" : "";
    return erase + "\r\033[J";
}

// The targets as dotted addresses, "all" as it stands.
std::vector<std::string> DottedTargets(const std::vector<std::string>& targets) {
    std::vector<std::string> dotted;
    for (const std::string& t : targets) dotted.push_back(t == "all" ? t : *DottedAddress(t));
    return dotted;
}

// Shows the boxes' progress: on a terminal a frame redrawn in place, then
// every box's line at the end; otherwise one plain line per box as it ends.
// While the transfers run, a thread of its own writes it all
// (cli/detached_output.h): no transfer ever waits for standard output.
class FleetView final : public qmb::upgrade::StagedObserver {
public:
    // reportOf: the report of each transfer of the run.
    FleetView(std::vector<BoxReport>& reports, std::vector<size_t> reportOf, int64_t bodyLength, bool quiet)
        : reports_(reports), reportOf_(std::move(reportOf)), percent_(reports.size(), -1), bodyLength_(bodyLength),
          terminal_(!quiet && qmb::platform::IsTerminal(qmb::platform::StandardStream::Output)), quiet_(quiet),
          out_(stdout, FrameErased) {}

    void Begin() {
        if (quiet_) return;
        if (terminal_) return Draw(true);
        for (const BoxReport& r : reports_)
            if (r.status != BoxReport::Status::NotStarted) out_.Append(FormatBoxLine(r) + "\n");
    }
    void OnStarted(size_t target) override {
        percent_[reportOf_[target]] = 0;
        Draw(false);
    }
    void OnBodySent(size_t target, int32_t sent, int32_t length) override {
        percent_[reportOf_[target]] = TransferPercent(sent, length);
        Draw(false);
    }
    void OnEnded(size_t target, const TransferOutcome& o) override {
        BoxReport& r = reports_[reportOf_[target]];
        if (EndTransferReport(r, o, bodyLength_)) return Draw(false);
        if (!quiet_ && !terminal_) out_.Append(FormatBoxLine(r) + "\n");
        Draw(false);
    }
    void OnConfirmed(size_t target, const std::optional<qmb::upgrade::ConfirmOutcome>& outcome) override {
        BoxReport& r = reports_[reportOf_[target]];
        ConfirmReport(r, outcome);
        if (!quiet_ && !terminal_) out_.Append(FormatBoxLine(r) + "\n");
        Draw(false);
    }
    // The final state, after the transfers: on a terminal the frame gives
    // way to every box's whole line, otherwise the lines of boxes never
    // started follow.
    void End() {
        const size_t rowsOnScreen = out_.Finish();
        if (quiet_) return;
        if (terminal_) std::fputs(FrameErased(rowsOnScreen).c_str(), stdout);
        for (const BoxReport& r : reports_)
            if (terminal_ || r.status == BoxReport::Status::NotStarted) std::printf("%s\n", FormatBoxLine(r).c_str());
        std::fflush(stdout);
    }
    // Whether any transfer was under way when the run stopped.
    bool AnyInterrupted() const {
        return std::any_of(reports_.begin(), reports_.end(),
                           [](const BoxReport& r) { return r.status == BoxReport::Status::Interrupted; });
    }
    bool AnyStarted() const {
        return std::any_of(percent_.begin(), percent_.end(), [](int p) { return p >= 0; });
    }

private:
    // One frame that fits the terminal (cli/fleet_frame.h) replaces the last.
    void Draw(bool now) {
        if (!terminal_) return;
        // Redrawing on every send would flood the terminal.
        const auto t = std::chrono::steady_clock::now();
        if (!now && t - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = t;
        // Asked each time: the window may have been resized since.
        const auto size = qmb::platform::TerminalSizeOf(qmb::platform::StandardStream::Output)
                              .value_or(qmb::platform::TerminalSize{80, 24});
        const std::vector<std::string> lines = FleetFrame(reports_, percent_, size.columns, size.rows);
        std::string frame;
        for (const std::string& line : lines) frame += line + "\n";
        out_.Redraw(std::move(frame), lines.size());
    }

    std::vector<BoxReport>& reports_;
    std::vector<size_t> reportOf_;  // the report of each transfer
    std::vector<int> percent_;      // per report; -1 until its transfer starts
    int64_t bodyLength_;
    bool terminal_;
    bool quiet_;
    std::chrono::steady_clock::time_point lastDraw_{};
    DetachedOutput out_;
};

// Why the rules kept the transfers left from starting: a canary failed,
// or so many boxes did.
std::string StoppedText(const qmb::upgrade::RolloutRules& rules, const std::vector<bool>& started,
                        const std::vector<size_t>& reportOf, const std::vector<BoxReport>& reports) {
    size_t failed = 0;
    bool canaryFailed = false;
    for (size_t t = 0; t < started.size(); ++t) {
        if (!started[t] || reports[reportOf[t]].status == BoxReport::Status::Done) continue;
        ++failed;
        canaryFailed = canaryFailed || t < rules.canary;
    }
    if (canaryFailed) return "a canary box failed";
    return std::to_string(failed) + (failed == 1 ? " box" : " boxes") + " failed";
}

// What an interrupt or stop request did, by how far the run had come.
std::string InterruptedRunText(const FleetView& view) {
    if (view.AnyInterrupted())
        return "running transfers were reset, so their boxes can tell the body is incomplete.";
    if (view.AnyStarted()) return "no transfer was running; the boxes not started were left as they are.";
    return "no transfer had started, so no box was sent anything.";
}

}  // namespace

int UpgradeManyCommand(const Args& args) {
    CommandLine cl("upgrade-many", args, {"--password-stdin", "--json", "--dry-run"},
                   {"--parallel", "--skip-firmware", "--passwords", "--seconds", "--confirm", "--confirm-seconds",
                    "--canary", "--max-failures"});
    if (cl.help()) return PrintHelp(kHelp);
    if (!cl.ok()) return cl.UsageError(cl.error());
    if (cl.positional().size() < 2) return cl.UsageError("expects FILE TARGET...");
    const std::string& file = cl.positional()[0];
    const std::vector<std::string> targets(cl.positional().begin() + 1, cl.positional().end());
    for (const std::string& t : targets) {
        if (t != "all" && !DottedAddress(t)) return cl.UsageError("'" + t + "' is neither an IP address nor all");
    }
    int parallel = static_cast<int>(TransferEngine::kDefaultParallel);
    if (const std::string* p = cl.value("--parallel")) {
        parallel = ParseCount(*p, kMostParallel);
        if (parallel < 0) return cl.UsageError("--parallel takes a whole number from 1 to 256");
    }
    int seconds;
    if (!SearchSeconds(cl, seconds)) return kExitUsage;
    Staging staging;
    if (int usage = 0; !ReadStaging(cl, staging, usage)) return usage;
    PasswordBook passwords;
    if (std::string error; !ReadPasswordBook(cl, passwords, error)) return cl.UsageError(error);

    // The image is loaded and verified once, before any connection; every
    // transfer reads the same plain body.
    FirmwareImage image;
    if (const UpgradeResult loaded = LoadFirmwareImage(file.c_str(), image); loaded != UpgradeResult::Done)
        return ReportUpgradeResult(loaded);
    // A signal stops the run: running transfers are reset, the rest never start.
    qmb::platform::InterruptGuard interruptible;
    OpenDeviceSocket();
    const std::vector<AddressAnswer> answers = LookUpTargets(targets, cl.value("--skip-firmware") != nullptr, seconds);

    // A staged run takes "all" by ascending address; a plain one keeps the
    // order the boxes answered in, as it always has.
    const std::vector<FleetBox> rows = staging.any() ? qmb::upgrade::RowsByAddress(FleetBoxes(ReadDeviceTable()))
                                                     : FleetBoxes(ReadDeviceTable());
    const std::vector<FleetChoice> chosen = ChooseByTargets(rows, DottedTargets(targets), answers);
    for (const FleetChoice& choice : chosen) {
        if (qmb::platform::InterruptRequested()) break;  // no transfer starts anyway
        if (const std::string disagreement = passwords.Disagreement(choice.box.mac, choice.box.ip);
            !disagreement.empty()) {
            ReleaseFirmwareImage(image);
            return cl.UsageError(disagreement);
        }
    }
    FleetRules rules;
    if (const std::string* skip = cl.value("--skip-firmware")) rules.skipFirmware = *skip;
    rules.password = [&](const FleetBox& box) { return passwords.For(box.mac, box.ip); };
    const FleetPlan plan = PlanFleet(rows, chosen, rules);
    const bool dryRun = cl.has("--dry-run");
    std::vector<BoxReport> reports;
    for (const FleetEntry& e : plan.entries) {
        BoxReport& r = reports.emplace_back();
        r.ip = e.box.ip;
        r.mac = e.box.mac;
        r.name = e.box.name;
        r.status = e.status;
        r.message = e.message;
        if (dryRun && e.status == BoxStatus::NotStarted) {
            r.status = BoxStatus::WouldUpgrade;
            r.message = "firmware " + e.box.firmwareVersion;
        }
        if (staging.expected && !dryRun) {
            r.confirming = true;
            if (!e.box.mac.empty()) r.firmwareBefore = e.box.firmwareVersion;
        }
    }
    const std::vector<TransferTarget>& work = plan.targets;
    const std::vector<size_t>& reportOf = plan.entryOfTarget;

    const bool json = cl.has("--json");
    const int64_t bodyLength = image.size - kImageMinimumSize;
    FleetView view(reports, reportOf, bodyLength, json);
    view.Begin();
    // A dry run sends no box anything.
    if (!dryRun) {
        TransferEngine engine(image.buffer + kImageHeaderLength, image.size - kImageMinimumSize);
        const int fitted = ParallelWithinDescriptorLimit(parallel, work.size());
        // A job-control stop resets the running transfers before the process
        // stops: a box takes any pause of the sender for the body's end.
        qmb::platform::JobStopGuard stoppable;
        qmb::upgrade::StagedRules staged{staging.rules, std::nullopt, staging.confirmSeconds};
        staged.rollout.parallel = static_cast<size_t>(fitted);
        if (staging.expected) staged.expected = *staging.expected;
        std::vector<std::array<uint8_t, 6>> macs;
        for (size_t entry : reportOf) macs.push_back(TextToMac(reports[entry].mac));
        const std::vector<bool> started = qmb::upgrade::RunStaged(engine, DefaultNetwork(), work, macs, staged, view);
        if (!qmb::platform::InterruptRequested()) {
            const std::string stopped = StoppedText(staging.rules, started, reportOf, reports);
            for (size_t t = 0; t < work.size(); ++t)
                if (!started[t]) reports[reportOf[t]].message = stopped;
        }
        if (const char* stop = qmb::platform::JobStopName(qmb::platform::InterruptSignal())) {
            std::fprintf(stderr, "Stopped by %s: %s\n", stop, InterruptedRunText(view).c_str());
            qmb::platform::StopAsAsked(qmb::platform::InterruptSignal());
        }
    }
    ReleaseFirmwareImage(image);
    view.End();
    if (json) std::fputs(FormatBoxJson(reports, true).c_str(), stdout);

    if (qmb::platform::InterruptRequested()) {
        if (!qmb::platform::JobStopName(qmb::platform::InterruptSignal()))
            std::fprintf(stderr, "Interrupted: %s\n", InterruptedRunText(view).c_str());
        return kExitSignalBase + qmb::platform::InterruptSignal();
    }
    // Only "all" leaves no box: the search found none, which a script must
    // not take for success.
    if (reports.empty()) return Fail(kExitNoDevice, kNoDeviceText);
    return AllSucceeded(reports) ? kExitOk : kExitSomeFailed;
}
