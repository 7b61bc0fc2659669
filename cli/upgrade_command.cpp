// SPDX-License-Identifier: MIT
// qmb520 upgrade: one image into one box, on the transfer engine.
#include <cstdint>
#include <cstdio>
#include <optional>

#include "cli/address_text.h"
#include "cli/command_kit.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "cli/password_input.h"
#include "cli/terminal_feedback.h"
#include "platform/interrupt.h"
#include "upgrade/engine_upgrade.h"
#include "upgrade/firmware_image.h"

namespace {

const std::string kHelp = std::string(
    "Usage: qmb520 upgrade IP FILE [--password-stdin]\n"
    "Loads the firmware image FILE into the box at IP, showing the progress on\n"
    "standard error.\n") + kPasswordStdinHelp;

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

    UpgradeResult result;
    {
        // A signal ends the transfer with a reset rather than the process
        // with a buffered half body and an orderly close.
        qmb::platform::InterruptGuard interruptible;
        UpgradeFeedback feedback(bodyLength);
        result = UpgradeOnEngine(image, ip.c_str(), password.c_str(), feedback.Proc(),
                                 qmb::platform::InterruptRequested);
        feedback.End();
    }
    ReleaseFirmwareImage(image);
    if (result != UpgradeResult::Done && qmb::platform::InterruptRequested()) {
        std::fputs("Upgrade interrupted: the connection was reset, so the box can tell the body is incomplete.\n",
                   stderr);
        return kExitSignalBase + qmb::platform::InterruptSignal();
    }
    return ReportUpgradeResult(result);
}
