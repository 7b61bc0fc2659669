// SPDX-License-Identifier: MIT
#include "cli/detached_output.h"

#include <utility>

// writer_ is the last member declared, so the thread starts only after the mutex, the condition
// and the strings are built; it runs Write until Finish.
DetachedOutput::DetachedOutput(std::FILE* stream, Eraser eraser)
    : stream_(stream), eraser_(eraser), writer_([this] { Write(); }) {}

DetachedOutput::~DetachedOutput() { Finish(); }

void DetachedOutput::Append(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Text that would push the pending bytes past the bound is dropped whole, with no part
        // kept; the writer is still notified.
        if (text_.size() + text.size() > kMostPendingBytes) return;
        text_ += text;
    }
    ready_.notify_one();
}

void DetachedOutput::Redraw(std::string frame, size_t rows) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frame_ = std::move(frame);
        frameRows_ = rows;
        haveFrame_ = true;
    }
    ready_.notify_one();
}

// Once the thread has been joined, a later call, or the destructor after one, skips the join and
// only returns rowsOnScreen_.
size_t DetachedOutput::Finish() {
    if (writer_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finishing_ = true;
        }
        ready_.notify_one();
        writer_.join();
    }
    return rowsOnScreen_;
}

// The lock is never held while writing, so a handing over never waits for
// the stream.
void DetachedOutput::Write() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ready_.wait(lock, [this] { return finishing_ || haveFrame_ || !text_.empty(); });
        // After finishing_ is set, the loop goes on writing until both the text and the frame are
        // empty.
        if (!haveFrame_ && text_.empty()) return;  // finishing, and all written
        std::string text = std::move(text_);
        text_.clear();
        std::string frame;
        size_t rows = 0;
        const bool drawFrame = haveFrame_;
        if (drawFrame) {
            frame = std::move(frame_);
            rows = frameRows_;
            haveFrame_ = false;
        }
        lock.unlock();
        // The eraser gets the rows of the frame last written, so the new frame replaces it on
        // screen; pending text is written before the frame.
        if (drawFrame && eraser_) frame = eraser_(rowsOnScreen_) + frame;
        if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream_);
        if (drawFrame) {
            std::fwrite(frame.data(), 1, frame.size(), stream_);
            rowsOnScreen_ = rows;
        }
        std::fflush(stream_);
        lock.lock();
    }
}
