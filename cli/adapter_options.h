// SPDX-License-Identifier: MIT
// The options search, find and set-ip share: --interface NAME, repeatable,
// keeps the broadcasts to the adapters named; --verbose traces every
// request and datagram on standard error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "platform/adapters.h"

inline const char* const kInterfaceOption = "--interface";
inline const char* const kVerboseFlag = "--verbose";

// The first of names that is not among adapters (an empty name among
// them); none when all are.
std::optional<std::string> UnknownAdapterName(const std::vector<std::string>& names,
                                              const std::vector<qmb::net::Adapter>& adapters);

// Checks the --interface names against the adapters that can broadcast and
// keeps the broadcasts to them. Returns 0, or prints a usage error that
// lists the adapters there are and returns its exit code. An empty name
// (--interface= from an unset variable) is such an error too, never a
// search on every adapter.
int ApplyInterfaceOption(const CommandLine& cl);
