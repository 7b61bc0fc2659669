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
#include "upgrade/firmware_image.h"
#include "upgrade/fleet_plan.h"
#include "upgrade/transfer_engine.h"
#include "upgrade/transfer_percent.h"

namespace {

const std::string kHelp = std::string(
    "Usage: qmb520 upgrade-many FILE TARGET... [--parallel N] [--skip-firmware V]\n"
    "                           [--password-stdin | --passwords FILE] [--json] [--seconds N]\n"
    "                           [--dry-run]\n"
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
    "Exit codes: 0 every box upgraded (or up to date), 8 some boxes failed (an\n"
    "address the search did not find among them), 6 all and the search found no\n"
    "box, 1 usage error, 2 or 3 the image does not load; 128 + the signal (130\n"
    "for SIGINT) when interrupted.\n";

constexpr int kMostParallel = 256;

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
class FleetView final : public TransferObserver {
public:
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
        r.bodyBytes = o.bodySent;
        r.seconds = static_cast<uint32_t>(o.endMs - o.startMs) / 1000.0;
        if (o.state == TransferOutcome::State::Interrupted) {
            r.status = BoxReport::Status::Interrupted;
            r.message = "stopped by a signal";
        } else {
            r.result = static_cast<int>(o.result);
            r.status = o.result == UpgradeResult::Done ? BoxReport::Status::Done : BoxReport::Status::Failed;
            r.message = o.noSocket ? "no socket could be opened on this computer" : UpgradeResultText(o.result);
        }
        if (o.bodyCutShort) r.message = BodyCutShortText(o.bodySent, bodyLength_);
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
    std::vector<size_t> reportOf_;  // the report of each engine target
    std::vector<int> percent_;      // per report; -1 until its transfer starts
    int64_t bodyLength_;
    bool terminal_;
    bool quiet_;
    std::chrono::steady_clock::time_point lastDraw_{};
    DetachedOutput out_;
};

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
                   {"--parallel", "--skip-firmware", "--passwords", "--seconds"});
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

    const std::vector<FleetBox> rows = FleetBoxes(ReadDeviceTable());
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
        engine.Run(work, static_cast<size_t>(fitted), &view, qmb::platform::InterruptRequested);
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
