// SPDX-License-Identifier: MIT
// Exit codes of the companion, one per outcome an operator can act on.
#pragma once

enum ExitCode {
    kExitOk = 0,
    kExitUsage = 1,
    kExitFileMissing = 2,     // "File does not exist!"
    kExitBadImage = 3,        // "Unknown File format!"
    kExitConnect = 4,         // "Connect device error!"
    kExitTransmit = 5,        // "File tramsmit error or password error!"
    kExitNoDevice = 6,        // "Device does not exist or power off!"
    kExitPassword = 7,        // "Password error!"
    kExitSomeFailed = 8,      // a command on many boxes: some boxes failed
    kExitOutput = 9,          // standard output could not be written
    kExitNotConfirmed = 10,   // upgrade --confirm: the box did not come back with the version
    kExitNotSent = 11,        // the search request could not be sent on any adapter
    kExitSignalBase = 128,    // plus the signal that interrupted an operation, as shells report it
};
