// SPDX-License-Identifier: MIT
// How the companion gets a box's password without it ever appearing on
// the command line or in output.
#pragma once

#include <optional>
#include <string>

#include "cli/options.h"
#include "cli/password_book.h"

// When standard input is a terminal, a prompt on stderr and a line read
// with echo off (with or without fromStdin). Otherwise, with fromStdin, the
// first line of standard input (without its line end), and none when
// standard input ends before any line; else the empty password.
std::optional<std::string> ReadPassword(bool fromStdin);
// The usage error of --password-stdin on an empty standard input: every box
// would get the empty password without a word.
inline constexpr const char* kNoPasswordOnStdin = "--password-stdin found standard input empty";

// A box hashes a password up to its first NUL byte; one holding a NUL
// would be cut short without a word, so it is refused.
bool PasswordTakesNul(const std::string& password);
inline constexpr const char* kNulPassword = "the password holds a NUL byte, which a box cannot take";

// The passwords of a many-box command: --passwords FILE, or --password-stdin
// for all, or none given. false with the usage error's text in error.
bool ReadPasswordBook(const CommandLine& cl, PasswordBook& passwords, std::string& error);
