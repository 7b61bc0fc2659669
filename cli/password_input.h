// How the companion gets a box's password without it ever appearing on
// the command line or in output.
#pragma once

#include <string>

// With fromStdin, the first line of standard input (without its line
// end). Otherwise, when standard input is a terminal, a prompt on stderr
// with echo off; else the empty password.
std::string ReadPassword(bool fromStdin);
