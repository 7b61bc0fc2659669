// SPDX-License-Identifier: MIT
// qmb520 upgrade: one image into one box, on the transfer engine.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/address_text.h"
#include "cli/command_kit.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "cli/password_input.h"
#include "cli/terminal_feedback.h"
#include "platform/interrupt.h"
#include "upgrade/firmware_image.h"
#include "upgrade/transfer_engine.h"

namespace {

const std::string kHelp = std::string(
    "Usage: qmb520 upgrade IP FILE [--password-stdin]\n"
    "Loads the firmware image FILE into the box at IP, showing the progress on\n"
    "standard error.\n") + kPasswordStdinHelp;

// What an interrupt or stop request left at the box, by how far the
// transfer had come.
std::string InterruptedUpgradeText(const TransferOutcome& o, int64_t bodyLength) {
    if (o.bodyCutShort) return BodyCutShortText(o.bodySent, bodyLength);
    if (o.state == TransferOutcome::State::NotStarted) return "no transfer had started, so nothing was sent to the box.";
    if (o.state == TransferOutcome::State::Ended)
        return std::string("the transfer had already ended: ") + UpgradeResultText(o.result);
    if (o.bodySent == 0) return "the connection was reset before any of the body was sent; the box keeps its firmware.";
    return "the connection was reset, so the box can tell the body is incomplete.";
}

}  // namespace

int UpgradeCommand(const Args& args) {
    CommandLine cl("upgrade", args, {"--password-stdin"}, {});
    if (cl.help()) return PrintHelp(kHelp);
    if (!cl.ok()) return cl.UsageError(cl.error());
    if (cl.positional().size() != 2) return cl.UsageError("expects IP FILE");
    const std::string& ip = cl.positional()[0];
    const std::string& file = cl.positional()[1];
    if (!UsableAddress(ip)) return InvalidAddress(ip);
    // A missing or bad image fails before anyone is asked for a password;
    // the image loaded here is the one sent.
    FirmwareImage image{};
    const UpgradeResult loaded = LoadFirmwareImage(file.c_str(), image);
    if (loaded != UpgradeResult::Done) return ReportUpgradeResult(loaded);
    const int64_t bodyLength = image.size - kImageMinimumSize;
    const std::optional<std::string> typed = ReadPassword(cl.has("--password-stdin"));
    if (!typed || PasswordTakesNul(*typed)) {
        ReleaseFirmwareImage(image);
        return cl.UsageError(typed ? kNulPassword : kNoPasswordOnStdin);
    }
    const std::string& password = *typed;

    TransferOutcome outcome;
    {
        // A signal, or a job-control stop, ends the transfer with a reset
        // rather than the process with a buffered half body and an orderly
        // close, or a pause the box would take for the body's end.
        qmb::platform::InterruptGuard interruptible;
        qmb::platform::JobStopGuard stoppable;
        UpgradeFeedback feedback(bodyLength);
        TransferEngine engine(image.buffer + kImageHeaderLength, image.size - kImageMinimumSize);
        outcome = engine.Run({{ip, password}}, 1, &feedback, qmb::platform::InterruptRequested).front();
        feedback.End();
        if (const char* stop = qmb::platform::JobStopName(qmb::platform::InterruptSignal())) {
            std::fprintf(stderr, "Upgrade stopped by %s: %s\n", stop, InterruptedUpgradeText(outcome, bodyLength).c_str());
            qmb::platform::StopAsAsked(qmb::platform::InterruptSignal());
            ReleaseFirmwareImage(image);
            return kExitSignalBase + qmb::platform::InterruptSignal();
        }
    }
    ReleaseFirmwareImage(image);
    if (outcome.result != UpgradeResult::Done && qmb::platform::InterruptRequested()) {
        std::fprintf(stderr, "Upgrade interrupted: %s\n", InterruptedUpgradeText(outcome, bodyLength).c_str());
        return kExitSignalBase + qmb::platform::InterruptSignal();
    }
    if (outcome.bodyCutShort) return Fail(kExitTransmit, BodyCutShortText(outcome.bodySent, bodyLength).c_str());
    return ReportUpgradeResult(outcome.result);
}
