// SPDX-License-Identifier: MIT
#include "cli/fleet_frame.h"

#include <algorithm>

#include "cli/printable_text.h"

namespace {

// Builds one in-place redraw of upgrade-many's progress. A box counts as running while its status
// is NotStarted and its percent is 0 or more. Its bar gets clamp(percent, 0, 100) / 5 '#' cells
// out of 20, so 47% gives 9. With rows 10 the height is 9: if all boxes fit, each box gets a
// progress line or FormatBoxLine. Otherwise at most 8 running boxes are shown, then a count line
// that splits NotStarted boxes into running and waiting by percent and counts each final status,
// skipping zeros. Every line is cut to columns - 1.
bool Running(const BoxReport& box, int percent) { return box.status == BoxReport::Status::NotStarted && percent >= 0; }

// "40 boxes: 8 running, 12 waiting, 18 done, 2 failed": the states in the
// order a run moves through them, those with no box left out.
std::string CountLine(const std::vector<BoxReport>& reports, const std::vector<int>& percent) {
    using Status = BoxReport::Status;
    const Status finals[] = {Status::Done,        Status::UpToDate,     Status::Failed,     Status::Skipped,
                             Status::Interrupted, Status::WouldUpgrade, Status::WouldChange};
    size_t running = 0, waiting = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        if (reports[i].status != Status::NotStarted) continue;
        ++(percent[i] >= 0 ? running : waiting);
    }
    std::string line = std::to_string(reports.size()) + " boxes:";
    const char* separator = " ";
    auto add = [&](size_t count, const char* word) {
        if (count == 0) return;
        line += separator + std::to_string(count) + " " + word;
        separator = ", ";
    };
    add(running, "running");
    add(waiting, "waiting");
    for (Status s : finals)
        add(static_cast<size_t>(std::count_if(reports.begin(), reports.end(),
                                              [s](const BoxReport& r) { return r.status == s; })),
            StatusWord(s));
    return line;
}

}  // namespace

std::string ProgressLine(const BoxReport& box, int percent) {
    std::string bar(20, '-');
    std::fill_n(bar.begin(), std::clamp(percent, 0, 100) / 5, '#');
    return box.ip + "  " + PrintableText(box.name) + "  [" + bar + "] " + std::to_string(percent) + "%";
}

std::vector<std::string> FleetFrame(const std::vector<BoxReport>& reports, const std::vector<int>& percent,
                                    int columns, int rows) {
    const size_t height = static_cast<size_t>(std::max(rows - 1, 1));
    const int width = std::max(columns - 1, 1);
    std::vector<std::string> lines;
    if (reports.size() <= height) {
        for (size_t i = 0; i < reports.size(); ++i)
            lines.push_back(Running(reports[i], percent[i]) ? ProgressLine(reports[i], percent[i])
                                                            : FormatBoxLine(reports[i]));
    } else {
        for (size_t i = 0; i < reports.size() && lines.size() + 1 < height; ++i)
            if (Running(reports[i], percent[i])) lines.push_back(ProgressLine(reports[i], percent[i]));
        lines.push_back(CountLine(reports, percent));
    }
    for (std::string& line : lines) line = CutToColumns(line, width);
    return lines;
}
