// How the companion gets a box's password without it ever appearing on
// the command line or in output.
#pragma once

#include <string>

// When standard input is a terminal, a prompt on stderr and a line read
// with echo off (with or without fromStdin). Otherwise, with fromStdin, the
// first line of standard input (without its line end); else the empty
// password.
std::string ReadPassword(bool fromStdin);
