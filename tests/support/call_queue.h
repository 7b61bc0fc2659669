// SPDX-License-Identifier: MIT
// The calls a fleet run's worker hands over, run on the test's thread in
// the order handed, as the fleet dialog's event loop runs them.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "ui/ManyUpgradeRun.h"

namespace qmb::test {

class CallQueue {
public:
    ManyUpgradeRun::Poster Poster() {
        return [this](std::function<void()> call) {
            const std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back(std::move(call));
            ready_.notify_one();
        };
    }
    // Runs the calls as they come until done says so.
    void RunUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> call;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return !calls_.empty(); });
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> calls_;
};

}  // namespace qmb::test
