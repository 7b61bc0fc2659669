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
};

// A stop signal (SIGINT, SIGTERM) ends a command with 128 + its number.
inline constexpr int kExitSignalBase = 128;
