// SPDX-License-Identifier: MIT
#include "cli/terminal_feedback.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "cli/printable_text.h"
#include "platform/terminal.h"
#include "upgrade/transfer_percent.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Uses the steady clock, so a change to the wall clock does not upset countdowns or rates.
double SecondsSince(SteadyClock::time_point t) {
    return std::chrono::duration<double>(SteadyClock::now() - t).count();
}

// Both kinds of feedback decide on a terminal from this one test.
bool StderrIsTerminal() { return qmb::platform::IsTerminal(qmb::platform::StandardStream::Error); }

// What rewrites the line under the cursor. A line that wrapped could not
// be rewritten from its start, so it is cut to the terminal's width less
// one (a line that fills its row wraps early on some terminals).
std::string LineRedrawn(const char* text) {
    const auto size = qmb::platform::TerminalSizeOf(qmb::platform::StandardStream::Error);
    // A known width of 120 cuts the line to 119 cells, and a width of 1 still leaves 1. With no
    // size known, 79 is used, which is an 80-column terminal less one.
    const int columns = size ? std::max(size->columns - 1, 1) : 79;
    // "\r" moves the cursor back to the start of the row, so the new text is written over the old.
    return "\r" + CutToColumns(text, columns);
}

void RedrawLine(const char* text) {
    std::fputs(LineRedrawn(text).c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

// Lets callers know in advance whether a search will draw anything.
bool SearchFeedbackShown() { return StderrIsTerminal(); }

// Whether stderr is a terminal is decided once, when the object is built.
SearchFeedback::SearchFeedback(int seconds)
    : start_(SteadyClock::now()), seconds_(seconds), terminal_(StderrIsTerminal()) {}

SearchFeedback::~SearchFeedback() {
    // After "\r", "\033[K" erases to the end of the row, so the countdown leaves nothing behind.
    if (terminal_) std::fputs("\r\033[K", stderr);
}

IdleCall SearchFeedback::Proc() {
    // An empty idle call means nothing is polled for drawing when stderr is no terminal.
    if (!terminal_) return nullptr;
    // The call holds this, so the object must outlive every use of the idle call.
    return [this] { Draw(); };
}

void SearchFeedback::Draw() {
    // Redrawing on every poll would flood the terminal.
    if (SecondsSince(lastDraw_) < 0.1) return;
    lastDraw_ = SteadyClock::now();
    static const char spinner[] = "|/-\\";
    double left = seconds_ - SecondsSince(start_);
    if (left < 0) left = 0;
    char line[64];
    // Adding 0.49 before %.0f shows 3.02 s left as 4 and exactly 3.0 as 3. The spinner cycles
    // through its four signs.
    std::snprintf(line, sizeof line, "Searching %c %.0f s left ", spinner[frame_++ % 4], left + 0.49);
    RedrawLine(line);
}

UpgradeFeedback::UpgradeFeedback(int64_t bodyLength)
    : start_(SteadyClock::now()), bodyLength_(bodyLength), terminal_(StderrIsTerminal()), out_(stderr, nullptr) {}

// The body's progress is turned into a percentage by TransferPercent before drawing.
void UpgradeFeedback::OnBodySent(size_t, int32_t sent, int32_t length) { Draw(TransferPercent(sent, length)); }

void UpgradeFeedback::OnEnded(size_t, const TransferOutcome& outcome) {
    // Only a transfer that ended with Done is drawn at 99 and then at 100, so plain output ends
    // with "99%" and "100%" lines.
    if (outcome.state != TransferOutcome::State::Ended || outcome.result != UpgradeResult::Done) return;
    Draw(99);
    Draw(100);
}

void UpgradeFeedback::Draw(int percent) {
    if (!terminal_) {
        // Without a terminal there is no time limit: each change of percentage writes one line,
        // and a repeated one writes nothing.
        if (percent != lastPercent_) out_.Append(std::to_string(percent) + "%\n");
        lastPercent_ = percent;
        return;
    }
    // A new percentage always draws. The same percentage is redrawn at most every 0.2 s, so the
    // rate still moves.
    if (percent == lastPercent_ && SecondsSince(lastDraw_) < 0.2) return;
    lastPercent_ = percent;
    lastDraw_ = SteadyClock::now();
    // Clamped to 0 through 100, so the bar and the byte count stay in range.
    const int clamped = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    // The bytes sent are estimated from the percentage: a body of 1,000,000 bytes at 37% shows
    // 370,000.
    const int64_t sent = bodyLength_ * clamped / 100;
    const double elapsed = SecondsSince(start_);
    const double rate = elapsed > 0 ? sent / elapsed : 0;
    char bar[31];
    // A 30-cell bar: at 37%, 37 * 30 / 100 gives 11 '#' cells.
    for (int i = 0; i < 30; ++i) bar[i] = i < clamped * 30 / 100 ? '#' : '-';
    bar[30] = 0;
    char line[160];
    std::snprintf(line, sizeof line, "[%s] %3d%%  %lld of %lld bytes  %.1f KB/s ", bar, clamped,
                  static_cast<long long>(sent), static_cast<long long>(bodyLength_), rate / 1024);
    // The line goes through the output thread, so the transfer never waits on stderr.
    out_.Redraw(LineRedrawn(line), 0);
}

void UpgradeFeedback::End() {
    // Waits for the output thread first, so the line end comes after the last bar.
    out_.Finish();
    if (terminal_) std::fputs("\n", stderr);
}
