// SPDX-License-Identifier: MIT
// The companion's commands. Each takes the words after its name and
// returns the process exit code (cli/exit_codes.h).
#pragma once

#include <string>
#include <vector>

using Args = std::vector<std::string>;

int SearchCommand(const Args& args);
int FindCommand(const Args& args);
int SetIpCommand(const Args& args);
int ImageCommand(const Args& args);
int UpgradeCommand(const Args& args);
int InterfacesCommand(const Args& args);
int UpgradeManyCommand(const Args& args);
int SetIpManyCommand(const Args& args);

// Every exchange of the companion sleeps in poll instead of spinning.
void WaitInPoll();
// The search before a command that needs the device table, with its
// feedback on a terminal.
void RunSearch(int seconds);
// Prints the message of an upgrade result code (success on standard
// output, a failure on standard error) and returns its exit code.
int ReportUpgradeResult(int result);
// "Device does not exist or power off!": no box answered.
extern const char* const kNoDeviceText;
// The message of an IP change result code, as the window shows it.
const char* ChangeResultText(int result);
// The message of an upgrade result code, as the window shows it.
const char* UpgradeResultText(int result);

// Usage texts, also checked against the manual page.
extern const char* const kSearchHelp;
extern const char* const kFindHelp;
extern const char* const kSetIpHelp;
extern const char* const kImageHelp;
extern const char* const kUpgradeHelp;
extern const char* const kInterfacesHelp;
extern const char* const kUpgradeManyHelp;
extern const char* const kSetIpManyHelp;
