// SPDX-License-Identifier: MIT
#include "cli/command_kit.h"

#include <cstdint>
#include <cstdio>

#include "cli/device_listing.h"
#include "cli/exit_codes.h"
#include "cli/terminal_feedback.h"
#include "protocol/device_api.h"
#include "protocol/exchange_wait.h"

// Nothing else runs in this process while an exchange does: it sleeps in
// poll between datagrams, waking only as often as the spinner redraws.
void WaitInPoll() {
    SetExchangeWait({true, SearchFeedbackProc() ? kSearchRedrawMs : UINT32_MAX});
}

void RunSearch(int seconds) {
    BeginSearchFeedback(seconds);
    SearchAllDevices(seconds, SearchFeedbackProc());
    EndSearchFeedback();
}

void PrintDevices(bool json) {
    const auto rows = ReadDeviceTable();
    std::fputs((json ? FormatDeviceJson(rows) : FormatDeviceTable(rows)).c_str(), stdout);
}

int PrintHelp(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    return kExitOk;
}

int Fail(int code, const char* message) {
    std::fprintf(stderr, "%s\n", message);
    return code;
}

int InvalidAddress(const std::string& text) {
    std::fprintf(stderr, "Invalidate IP address [%s]\n", text.c_str());
    return kExitUsage;
}

int ReportUpgradeResult(UpgradeResult result) {
    const char* text = UpgradeResultText(result);
    switch (result) {
        case UpgradeResult::Done:
            std::puts(text);
            return kExitOk;
        case UpgradeResult::FileMissing: return Fail(kExitFileMissing, text);
        case UpgradeResult::BadImage: return Fail(kExitBadImage, text);
        case UpgradeResult::ConnectFailed: return Fail(kExitConnect, text);
        case UpgradeResult::TransmitFailed: return Fail(kExitTransmit, text);
    }
    return Fail(kExitTransmit, text);
}
