// SPDX-License-Identifier: MIT
#include "cli/command_kit.h"

#include <cstdint>
#include <cstdio>

#include "cli/device_listing.h"
#include "cli/exchange_trace.h"
#include "cli/exit_codes.h"
#include "cli/terminal_feedback.h"
#include "protocol/device_api.h"
#include "protocol/exchange_wait.h"
#include "protocol/network_context.h"
#include "protocol/search_exchange.h"

namespace {

// Each UpgradeResult has its own exit code. A value outside the enumeration falls back to the
// transmit failure's code.
int UpgradeExitCode(UpgradeResult result) {
    switch (result) {
        case UpgradeResult::Done: return kExitOk;
        case UpgradeResult::FileMissing: return kExitFileMissing;
        case UpgradeResult::BadImage: return kExitBadImage;
        case UpgradeResult::ConnectFailed: return kExitConnect;
        case UpgradeResult::TransmitFailed: return kExitTransmit;
    }
    return kExitTransmit;
}

}  // namespace

// Nothing else runs in this process while an exchange does: it sleeps in
// poll between datagrams, waking only as often as the spinner redraws.
void WaitInPoll() {
    // The wake interval is kSearchRedrawMs only while search feedback is shown; otherwise
    // UINT32_MAX is passed.
    SetExchangeWait({true, SearchFeedbackShown() ? kSearchRedrawMs : UINT32_MAX});
}

bool RunSearch(int seconds) {
    SearchSends sends;
    {
        // The inner block ends the feedback object's lifetime before any send failure is written
        // to stderr.
        SearchFeedback feedback(seconds);
        sends = BroadcastSearch(DefaultNetwork(), seconds, feedback.Proc());
    }
    for (const SearchSends::Failure& f : sends.failures)
        std::fputs(DescribeSendFailure(f).c_str(), stderr);
    // Send failures are printed but do not decide the result: this returns false only when
    // NoneTaken holds for the sends.
    return !sends.NoneTaken();
}

void PrintDevices(bool json) {
    // Reads the device table that the searches filled in, and prints it as JSON or as a table as
    // asked.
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
    // The message text is printed as it stands, and the result is always the usage exit code.
    std::fprintf(stderr, "Invalidate IP address [%s]\n", text.c_str());
    return kExitUsage;
}

int ReportResult(const char* message, int code) {
    // Failures go to stderr through Fail and successes to stdout. Both return the code they were
    // given.
    if (code != kExitOk) return Fail(code, message);
    std::puts(message);
    return code;
}

int ReportUpgradeResult(UpgradeResult result) {
    return ReportResult(UpgradeResultText(result), UpgradeExitCode(result));
}
