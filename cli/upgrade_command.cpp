// SPDX-License-Identifier: MIT
// qmb520 upgrade: one image into one box, on the transfer engine.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/address_text.h"
#include "cli/command_kit.h"
#include "cli/fleet_batch.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "cli/password_input.h"
#include "cli/terminal_feedback.h"
#include "platform/interrupt.h"
#include "protocol/device_api.h"
#include "protocol/ip_change_result.h"
#include "upgrade/confirmation.h"
#include "upgrade/firmware_image.h"
#include "upgrade/transfer_engine.h"

namespace {

// The help describes the exit codes of --confirm, because they differ from those of a plain
// upgrade.
const std::string kHelp = std::string(
    "Usage: qmb520 upgrade IP FILE [--password-stdin] [--confirm VERSION\n"
    "                              [--confirm-seconds N]]\n"
    "Loads the firmware image FILE into the box at IP, showing the progress on\n"
    "standard error.\n") + kPasswordStdinHelp +
    "  --confirm VERSION  prove the box took the image: ask it for its MAC\n"
    "                    before the transfer (exit 6 and nothing sent when it\n"
    "                    does not answer), then search for that MAC, wherever\n"
    "                    the box comes back after its restart, until it answers\n"
    "                    with VERSION (exit 0) or the time runs out (exit 10)\n"
    "  --confirm-seconds N  how long to wait for VERSION (1 to 3600; default 120)\n";

// The default wait for the box to come back with the version.
constexpr int kConfirmSeconds = 120;
// A --confirm version longer than this field could never be the box's answer.
constexpr size_t kVersionBytes = 8;  // the width of the firmware field

// The box's MAC as the find before the transfer saw it, with the version
// it must come back with.
std::optional<qmb::upgrade::ConfirmTarget> FindBox(const std::string& ip, const std::string& expected) {
    // Any result other than 1 from the direct find counts as no box found.
    if (SearchDevice(ip.c_str()) != 1) return std::nullopt;
    for (int i = 0; i < GetDeviceCount(); ++i) {
        char name[20], position[20], ports[12], ipText[16], version[8], password[2];
        uint8_t mac[6];
        // The buffers are sized to GetDeviceInfo's fields; only the address text and the MAC are
        // used.
        GetDeviceInfo(i, name, position, ports, ipText, mac, version, password);
        // The row is chosen by its address text; the table may also hold boxes at other addresses.
        if (ip != ipText) continue;
        qmb::upgrade::ConfirmTarget box;
        std::copy(mac, mac + 6, box.mac.begin());
        box.expected = expected;
        return box;
    }
    // A device table with no row at this address also yields no target.
    return std::nullopt;
}

// A confirmation goes to stdout with exit 0. Both failures go to stderr with kExitNotConfirmed,
// and they tell a wrong version apart from no answer.
int ReportConfirmation(const qmb::upgrade::ConfirmOutcome& o, const std::string& ip, const std::string& expected,
                       int seconds) {
    if (o.confirmed) {
        std::printf("Firmware confirmed: the box answered with %s from %s", o.version.c_str(), o.ip.c_str());
        // The old address is added only when the box came back somewhere else.
        if (o.ip != ip) std::printf(" (it was at %s)", ip.c_str());
        std::puts(".");
        return kExitOk;
    }
    if (o.answered)
        std::fprintf(stderr, "Firmware not confirmed: the box answered with %s from %s, not %s.\n", o.version.c_str(),
                     o.ip.c_str(), expected.c_str());
    else
        std::fprintf(stderr, "Firmware not confirmed: the box did not come back within %d s.\n", seconds);
    return kExitNotConfirmed;
}

// What an interrupt or stop request left at the box, by how far the
// transfer had come.
std::string InterruptedUpgradeText(const TransferOutcome& o, int64_t bodyLength) {
    // A body cut short is checked first, because it says most about what the box holds; the other
    // texts follow by the transfer's state.
    if (o.bodyCutShort) return BodyCutShortText(o.bodySent, bodyLength);
    if (o.state == TransferOutcome::State::NotStarted) return "no transfer had started, so nothing was sent to the box.";
    if (o.state == TransferOutcome::State::Ended)
        return std::string("the transfer had already ended: ") + UpgradeResultText(o.result);
    // A reset before any byte of the body leaves the box as it was.
    if (o.bodySent == 0) return "the connection was reset before any of the body was sent; the box keeps its firmware.";
    return "the connection was reset, so the box can tell the body is incomplete.";
}

}  // namespace

// Checks the arguments, loads the image, reads the password, finds the box when confirming, runs
// the transfer, and then waits for the confirmation.
int UpgradeCommand(const Args& args) {
    CommandLine cl("upgrade", args, {"--password-stdin"}, {"--confirm", "--confirm-seconds"});
    if (cl.help()) return PrintHelp(kHelp);
    if (!cl.ok()) return cl.UsageError(cl.error());
    if (cl.positional().size() != 2) return cl.UsageError("expects IP FILE");
    const std::string& ip = cl.positional()[0];
    const std::string& file = cl.positional()[1];
    // The target address must pass the same test as a new address.
    if (!UsableAddress(ip)) return InvalidAddress(ip);
    const std::string* expected = cl.value("--confirm");
    int confirmSeconds = kConfirmSeconds;
    if (const std::string* text = cl.value("--confirm-seconds")) {
        // --confirm-seconds alone is refused, because there would be nothing to wait for.
        if (!expected) return cl.UsageError("--confirm-seconds needs --confirm");
        confirmSeconds = ParseSeconds(*text);
        // ParseSeconds giving zero or below means the text was not a whole number from 1 to 3600.
        if (confirmSeconds <= 0) return cl.UsageError("--confirm-seconds takes a whole number from 1 to 3600");
    }
    // An empty version is refused, and so is one of 9 or more bytes.
    if (expected && (expected->empty() || expected->size() > kVersionBytes))
        return cl.UsageError("--confirm takes a firmware version of 1 to 8 bytes");
    // A missing or bad image fails before anyone is asked for a password;
    // the image loaded here is the one sent.
    FirmwareImage image{};
    const UpgradeResult loaded = LoadFirmwareImage(file.c_str(), image);
    if (loaded != UpgradeResult::Done) return ReportUpgradeResult(loaded);
    // The body is the image less kImageMinimumSize; the engine below gets the same length.
    const int64_t bodyLength = image.size - kImageMinimumSize;
    const std::optional<std::string> typed = ReadPassword(cl.has("--password-stdin"));
    // Every early return after the load releases the image first.
    if (!typed || PasswordTakesNul(*typed)) {
        ReleaseFirmwareImage(image);
        return cl.UsageError(typed ? kNulPassword : kNoPasswordOnStdin);
    }
    const std::string& password = *typed;

    // The box's MAC, to find it again after its restart, wherever it is.
    std::optional<qmb::upgrade::ConfirmTarget> before;
    if (expected) {
        // Asking for the box before the transfer means a box that does not answer gets nothing
        // sent.
        before = FindBox(ip, *expected);
        if (!before) {
            ReleaseFirmwareImage(image);
            return Fail(kExitNoDevice, kNoDeviceText);
        }
    }

    TransferOutcome outcome;
    {
        // A signal, or a job-control stop, ends the transfer with a reset
        // rather than the process with a buffered half body and an orderly
        // close, or a pause the box would take for the body's end.
        qmb::platform::InterruptGuard interruptible;
        // Both guards, and the feedback, last only as long as this block, the transfer's duration.
        qmb::platform::JobStopGuard stoppable;
        UpgradeFeedback feedback(bodyLength);
        // The body starts after the header, at buffer + kImageHeaderLength.
        TransferEngine engine(image.buffer + kImageHeaderLength, image.size - kImageMinimumSize);
        // The transfer's stop test is whether an interrupt was requested.
        outcome = engine.RunOne({ip, password}, &feedback, qmb::platform::InterruptRequested);
        // Waits for the output thread, so any message that follows is not mixed into the bar.
        feedback.End();
        // A job-control stop is reported with what the box was left with, and the process then
        // stops as asked. If StopAsAsked returns, the command ends with 128 plus the signal.
        if (const char* stop = qmb::platform::JobStopName(qmb::platform::InterruptSignal())) {
            std::fprintf(stderr, "Upgrade stopped by %s: %s\n", stop, InterruptedUpgradeText(outcome, bodyLength).c_str());
            qmb::platform::StopAsAsked(qmb::platform::InterruptSignal());
            ReleaseFirmwareImage(image);
            return kExitSignalBase + qmb::platform::InterruptSignal();
        }
    }
    // The image is released once the transfer's block ends, on every path that reaches here.
    ReleaseFirmwareImage(image);
    // A transfer that ended with Done before the signal is reported as a success, not as an
    // interruption.
    if (outcome.result != UpgradeResult::Done && qmb::platform::InterruptRequested()) {
        std::fprintf(stderr, "Upgrade interrupted: %s\n", InterruptedUpgradeText(outcome, bodyLength).c_str());
        return kExitSignalBase + qmb::platform::InterruptSignal();
    }
    // A body cut short fails as a transmit error and is reported by the byte counts.
    if (outcome.bodyCutShort) return Fail(kExitTransmit, BodyCutShortText(outcome.bodySent, bodyLength).c_str());
    const int code = ReportUpgradeResult(outcome.result);
    // The confirmation runs only after a successful transfer, and only under --confirm.
    if (code != kExitOk || !before) return code;
    // A new guard covers the wait, because the transfer's guard ended with its block.
    qmb::platform::InterruptGuard interruptible;
    const std::vector<qmb::upgrade::ConfirmOutcome> confirmed = qmb::upgrade::ConfirmFirmware(DefaultNetwork(), {*before}, confirmSeconds);
    if (qmb::platform::InterruptRequested()) {
        // The body was sent whole, so only the version check is left undone.
        std::fputs("Confirmation interrupted: the box has its whole body; its version was not confirmed.\n", stderr);
        return kExitSignalBase + qmb::platform::InterruptSignal();
    }
    // One target was asked for, so the one outcome is at the front.
    return ReportConfirmation(confirmed.front(), ip, *expected, confirmSeconds);
}
