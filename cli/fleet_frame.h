// SPDX-License-Identifier: MIT
// upgrade-many's progress on a terminal: what one redraw in place shows,
// made to fit the terminal, as a redraw that scrolls or wraps can no longer
// find its own lines.
#pragma once

#include <string>
#include <vector>

#include "cli/box_report.h"

// The line of a box whose transfer runs: "198.18.1.10  Hall  [####------] 20%".
std::string ProgressLine(const BoxReport& box, int percent);

// The lines of one redraw, each to be ended by a newline. One line per box
// when every box fits; otherwise the boxes whose transfers run, as many as
// fit, and a last line counting every box by its state. At most rows - 1
// lines, so the cursor's line below stays on the screen and nothing
// scrolls; each at most columns - 1 cells, so nothing wraps (a line that
// fills its row wraps early on some terminals). `percent` holds, per
// report, its running transfer's percentage, or -1 before it starts.
std::vector<std::string> FleetFrame(const std::vector<BoxReport>& reports, const std::vector<int>& percent,
                                    int columns, int rows);
