// SPDX-License-Identifier: MIT
// Texts that came from the boxes, made safe for a terminal.
#pragma once

#include <string>

// Control characters would drive the terminal, so they are shown as '?'.
std::string PrintableText(const std::string& text);
