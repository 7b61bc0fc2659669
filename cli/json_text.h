// SPDX-License-Identifier: MIT
// JSON for the companion's output: string literals and the framing of its
// listings.
#pragma once

#include <string>
#include <vector>

// text as a quoted JSON string, in ASCII whatever the reader's code page:
// control characters, DEL and every character past ASCII are \u escapes.
// Text is read as a box's texts are (protocol/box_text.h): UTF-8, and a
// byte that is no part of a whole, shortest-form UTF-8 character (a box may
// send any bytes) as Latin-1, so the output is always valid JSON and no
// byte is lost.
std::string JsonString(const std::string& text);

// A JSON array with one object per line, "[\n  {...},\n  {...}\n]\n", or
// "[]\n" when there are none. Each object is given whole, braces included.
std::string JsonArray(const std::vector<std::string>& objects);
