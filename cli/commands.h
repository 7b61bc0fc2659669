// SPDX-License-Identifier: MIT
// The companion's commands, one file each (cli/*_command.cpp). Each takes
// the words after its name and returns the process exit code
// (cli/exit_codes.h).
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
