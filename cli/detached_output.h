// SPDX-License-Identifier: MIT
// Output that a transfer's thread hands over without ever waiting for it.
// A thread of its own writes it: a terminal stopped by Ctrl-S, a console
// held by a selection, or a pipe nobody reads holds up that thread alone,
// never the sends, which a box would take for the body's end. A frame
// drawn in place that the writer has not taken yet gives way to the next
// (the latest wins); text appended is written in order, up to a bound.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

class DetachedOutput {
public:
    // What goes before a frame to take the last one written off the screen,
    // given how many rows that one took; null: nothing.
    using Eraser = std::string (*)(size_t rowsOnScreen);

    DetachedOutput(std::FILE* stream, Eraser eraser);
    // Finishes first when Finish was not called.
    ~DetachedOutput();
    DetachedOutput(const DetachedOutput&) = delete;
    DetachedOutput& operator=(const DetachedOutput&) = delete;

    // Text kept in order. Past kMostPendingBytes not yet written, more is
    // dropped rather than held.
    void Append(const std::string& text);
    // A frame that takes rows rows once written; replaces a frame not yet
    // written.
    void Redraw(std::string frame, size_t rows);
    // Waits until everything handed over is written and ends the thread;
    // for after the transfers. Returns the rows of the last frame written.
    size_t Finish();

    static constexpr size_t kMostPendingBytes = 1 << 20;

private:
    void Write();

    std::FILE* stream_;
    Eraser eraser_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::string text_;   // appended, not yet written
    std::string frame_;  // the latest frame, not yet written
    size_t frameRows_ = 0;
    bool haveFrame_ = false;
    bool finishing_ = false;
    size_t rowsOnScreen_ = 0;  // the writer's own
    std::thread writer_;
};
