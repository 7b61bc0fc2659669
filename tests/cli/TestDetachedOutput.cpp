// SPDX-License-Identifier: MIT
// Output handed to a writer thread: a stream that takes nothing (a pipe
// nobody reads, as a terminal stopped by Ctrl-S) never holds up whoever
// hands it over; once read, appended text comes out whole and in order,
// and of the frames the latest is drawn last, after erasing the one before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "cli/detached_output.h"

namespace {

std::string Erase(size_t rows) { return "<erase " + std::to_string(rows) + ">"; }

TEST(DetachedOutput, AStreamThatTakesNothingNeverHoldsUpTheSender) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Fill the pipe, so that the writer's first write blocks.
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'f');
    size_t filled = 0;
    for (;;) {
        const ssize_t n = write(fds[1], filler.data(), filler.size());
        if (n <= 0) break;
        filled += static_cast<size_t>(n);
    }
    fcntl(fds[1], F_SETFL, 0);
    std::FILE* stream = fdopen(fds[1], "w");
    ASSERT_NE(stream, nullptr);

    std::string appended;
    {
        DetachedOutput out(stream, Erase);
        // Far more than the pipe holds, handed over while nobody reads:
        // every call returns.
        for (int i = 0; i < 200000; ++i) {
            out.Redraw("frame " + std::to_string(i) + "\n", 1);
            if (i % 1000 == 0) {
                const std::string line = "line " + std::to_string(i) + "\n";
                out.Append(line);
                appended += line;
            }
        }
        out.Redraw("last frame\n", 3);

        // Only now is the pipe read, on a thread of its own, while Finish
        // waits for the writer.
        std::string read;
        std::thread reader([&] {
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
                if (n <= 0) break;
                read.append(buffer, static_cast<size_t>(n));
            }
        });
        EXPECT_EQ(out.Finish(), 3u);
        std::fclose(stream);
        reader.join();
        close(fds[0]);

        ASSERT_GT(read.size(), filled);
        const std::string written = read.substr(filled);
        // Every line whole and in order, the frames between them coalesced.
        std::string lines;
        size_t at = 0;
        while ((at = written.find("line ", at)) != std::string::npos) {
            const size_t end = written.find('\n', at);
            lines += written.substr(at, end + 1 - at);
            at = end;
        }
        EXPECT_EQ(lines, appended);
        EXPECT_LT(written.size(), 200000u * 7);
        // The last frame drawn last, the one before it erased first.
        const std::string tail = "last frame\n";
        ASSERT_GE(written.size(), tail.size());
        EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
        EXPECT_NE(written.find("<erase 1>last frame\n"), std::string::npos);
    }
}

}  // namespace
