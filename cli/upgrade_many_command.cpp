// SPDX-License-Identifier: MIT
// qmb520 upgrade-many: one image into many boxes at once, on the transfer
// engine.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>

#include "cli/address_text.h"
#include "cli/box_report.h"
#include "cli/command_kit.h"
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
#include "upgrade/transfer_engine.h"
#include "upgrade/transfer_percent.h"

namespace {

const std::string kHelp = std::string(
    "Usage: qmb520 upgrade-many FILE TARGET... [--parallel N] [--skip-firmware V]\n"
    "                           [--password-stdin | --passwords FILE] [--json] [--seconds N]\n"
    "Searches the LAN once, then loads the firmware image FILE into many boxes at\n"
    "once. A TARGET is a box's IP address, or all: every box the search finds.\n"
    "When every TARGET is an address and --skip-firmware is not given, each\n"
    "address is asked directly instead, and the run goes on once all answered.\n"
    "  --parallel N      transfers at once (1 to 256; default 8)\n"
    "  --skip-firmware V leave out boxes whose firmware version reads V\n") +
    kManyBoxOptionsHelp +
    "  --seconds N       length of the search, or the longest wait for an\n"
    "                    address to answer (1 to 3600; default 5)\n"
    "Exit codes: 0 every box upgraded (or up to date), 8 some boxes failed (an\n"
    "address the search did not find among them), 6 all and the search found no\n"
    "box, 1 usage error, 2 or 3 the image does not load; 128 + the signal (130\n"
    "for SIGINT) when interrupted.\n";

constexpr int kMostParallel = 256;

// The boxes a list of targets names, in order, each once: the search's rows
// for "all", the row holding an address, or a row with the bare address and
// no MAC for an address no box answered for.
std::vector<DeviceRow> ChooseBoxes(const std::vector<std::string>& targets, const std::vector<DeviceRow>& rows) {
    std::vector<DeviceRow> boxes;
    std::set<std::string> chosen;
    auto add = [&](const DeviceRow& row) {
        if (chosen.insert(row.ip).second) boxes.push_back(row);
    };
    for (const std::string& t : targets) {
        if (t == "all") {
            for (const DeviceRow& r : rows) add(r);
            continue;
        }
        const std::string ip = *DottedAddress(t);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const DeviceRow& r) { return r.ip == ip; });
        add(row != rows.end() ? *row : DeviceRow{"", "", "", ip, "", "", "", ""});
    }
    return boxes;
}

// Shows the boxes' progress: on a terminal a frame redrawn in place, then
// every box's line at the end; otherwise one plain line per box as it ends.
class FleetView final : public TransferObserver {
public:
    FleetView(std::vector<BoxReport>& reports, std::vector<size_t> reportOf, bool quiet)
        : reports_(reports), reportOf_(std::move(reportOf)), percent_(reports.size(), -1),
          terminal_(!quiet && qmb::platform::IsTerminal(qmb::platform::StandardStream::Output)), quiet_(quiet) {}

    void Begin() {
        if (quiet_) return;
        if (terminal_) return Draw(true);
        for (const BoxReport& r : reports_)
            if (r.status != BoxReport::Status::NotStarted) Print(r);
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
        if (!quiet_ && !terminal_) Print(r);
        Draw(false);
    }
    // The final state: on a terminal the frame gives way to every box's
    // whole line, otherwise the lines of boxes never started follow.
    void End() {
        if (quiet_) return;
        if (terminal_) EraseFrame();
        for (const BoxReport& r : reports_)
            if (terminal_ || r.status == BoxReport::Status::NotStarted) Print(r);
    }

private:
    static void Print(const BoxReport& r) {
        std::printf("%s\n", FormatBoxLine(r).c_str());
        std::fflush(stdout);
    }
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
        EraseFrame();
        const std::vector<std::string> lines = FleetFrame(reports_, percent_, size.columns, size.rows);
        for (const std::string& line : lines) std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        drawnLines_ = lines.size();
    }
    void EraseFrame() {
        if (drawnLines_ > 0) std::printf("\033[%zuA", drawnLines_);
        std::fputs("\r\033[J", stdout);
        drawnLines_ = 0;
    }

    std::vector<BoxReport>& reports_;
    std::vector<size_t> reportOf_;  // the report of each engine target
    std::vector<int> percent_;      // per report; -1 until its transfer starts
    bool terminal_;
    bool quiet_;
    size_t drawnLines_ = 0;  // of the frame on the screen
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace

int UpgradeManyCommand(const Args& args) {
    CommandLine cl("upgrade-many", args, {"--password-stdin", "--json"},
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
    LookUpTargets(targets, cl.value("--skip-firmware") != nullptr, seconds);

    const std::vector<DeviceRow> boxes = ChooseBoxes(targets, ReadDeviceTable());
    for (const DeviceRow& box : boxes) {
        if (qmb::platform::InterruptRequested()) break;  // no transfer starts anyway
        if (const std::string disagreement = passwords.Disagreement(box.mac, box.ip); !disagreement.empty()) {
            ReleaseFirmwareImage(image);
            return cl.UsageError(disagreement);
        }
    }
    const std::string* skipFirmware = cl.value("--skip-firmware");
    std::vector<BoxReport> reports;
    std::vector<TransferTarget> work;
    std::vector<size_t> reportOf;
    for (const DeviceRow& box : boxes) {
        BoxReport& r = reports.emplace_back();
        r.ip = box.ip;
        r.mac = box.mac;
        r.name = box.serverName;
        const std::optional<std::string> password = passwords.For(box.mac, box.ip);
        if (box.mac.empty()) {
            // Not sent blind: an address the search did not find fails as a
            // box that is not there.
            r.status = BoxReport::Status::Failed;
            r.message = kNoDeviceText;
        } else if (skipFirmware && box.firmwareVersion == *skipFirmware) {
            r.status = BoxReport::Status::UpToDate;
            r.message = "firmware " + *skipFirmware;
        } else if (!password && box.password == "Y") {
            r.status = BoxReport::Status::Skipped;
            r.message = kNoPasswordGiven;
        } else {
            reportOf.push_back(reports.size() - 1);
            work.push_back({box.ip, password.value_or("")});
        }
    }

    const bool json = cl.has("--json");
    FleetView view(reports, reportOf, json);
    view.Begin();
    TransferEngine engine(image.buffer + kImageHeaderLength, image.size - kImageMinimumSize);
    const int fitted = ParallelWithinDescriptorLimit(parallel, work.size());
    engine.Run(work, static_cast<size_t>(fitted), &view, qmb::platform::InterruptRequested);
    ReleaseFirmwareImage(image);
    view.End();
    if (json) std::fputs(FormatBoxJson(reports, true).c_str(), stdout);

    if (qmb::platform::InterruptRequested()) {
        std::fputs("Interrupted: running transfers were reset, so their boxes can tell the body is incomplete.\n",
                   stderr);
        return kExitSignalBase + qmb::platform::InterruptSignal();
    }
    // Only "all" leaves no box: the search found none, which a script must
    // not take for success.
    if (reports.empty()) return Fail(kExitNoDevice, kNoDeviceText);
    return AllSucceeded(reports) ? kExitOk : kExitSomeFailed;
}
