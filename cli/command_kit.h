// SPDX-License-Identifier: MIT
// What the companion's commands share: the waits in poll, the search before
// a command, results turned into messages and exit codes, and the option
// help that several usage texts give word for word.
#pragma once

#include <cstdint>
#include <string>

#include "upgrade/upgrade_result.h"

// --verbose, in search, find and set-ip.
inline constexpr char kVerboseHelp[] =
    "  --verbose         show each request sent and each datagram received,\n"
    "                    with why it was not taken, on standard error\n";

// --password-stdin for one box, in set-ip and upgrade.
inline constexpr char kPasswordStdinHelp[] =
    "  --password-stdin  read the password from the first line of standard input\n"
    "                    (otherwise it is asked for when standard input is a\n"
    "                    terminal, and empty when it is not); a terminal never\n"
    "                    echoes it\n";

// The passwords, the output and the search of upgrade-many and set-ip-many.
inline constexpr char kManyBoxOptionsHelp[] =
    "  --password-stdin  one password for every box, from the first line of\n"
    "                    standard input\n"
    "  --passwords FILE  lines 'IP-or-MAC password' ('#' starts a comment); the\n"
    "                    file must be readable by its owner only. A box that has a\n"
    "                    password and was given none is skipped.\n"
    "  --json            print a JSON array, one object per box, at the end\n";

// Every exchange of the companion sleeps in poll instead of spinning.
void WaitInPoll();
// The search before a command that needs the device table, with its
// feedback on a terminal, and a warning on standard error for each adapter
// the request could not be sent on. False when it went out on none.
bool RunSearch(int seconds);
// Prints the device table, as a table or as JSON.
void PrintDevices(bool json);

// Prints a usage text on standard output; returns kExitOk.
int PrintHelp(const std::string& text);
// Prints message on standard error; returns code.
int Fail(int code, const char* message);
// "Invalidate IP address [text]" on standard error; returns kExitUsage.
int InvalidAddress(const std::string& text);
// Prints the message of an operation's result, on standard output when code
// is kExitOk and on standard error otherwise; returns code.
int ReportResult(const char* message, int code);
// ReportResult with an upgrade result's message and exit code.
int ReportUpgradeResult(UpgradeResult result);
