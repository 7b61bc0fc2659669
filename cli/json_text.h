// SPDX-License-Identifier: MIT
// JSON string literals for the companion's output.
#pragma once

#include <string>

// text as a quoted JSON string. Bytes past ASCII are taken as Latin-1, so
// the output is always valid JSON whatever a box sent.
std::string JsonString(const std::string& text);
