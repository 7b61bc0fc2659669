// SPDX-License-Identifier: MIT
// Texts for a terminal: safe to show, and cut to the room there is.
#pragma once

#include <string>

// Control characters (C0, DEL and the UTF-8 C1 characters) would drive the
// terminal, so they are shown as '?'.
std::string PrintableText(const std::string& text);

// The longest start of the text that takes at most `columns` cells, never
// cut inside a character. A character of U+1100 and above counts as two
// cells (East Asian wide letters and most pictographs take two), a byte
// that is no whole UTF-8 character as one: the count may run over the
// truth, never under it, so the text never wraps.
std::string CutToColumns(const std::string& text, int columns);
