// SPDX-License-Identifier: MIT
// One image into many boxes on the transfer engine, in a worker thread: the
// engine sleeps in its poll over every transfer's socket there, while the
// window's thread sleeps in its own event loop and stays free for events.
// What happens reaches the window's thread as queued calls.
//
// The window's thread makes no socket call while a run is under way (the
// dialog that owns the run is modal), so the two threads never share the
// socket layer.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "upgrade/transfer_engine.h"

class QObject;

class ManyUpgradeRun {
public:
    // Each runs on the thread of the context given to the constructor.
    struct Events {
        // The image was loaded and verified (Done), or not (then no
        // transfer starts and onFinished follows).
        std::function<void(UpgradeResult loadResult)> onLoaded;
        std::function<void(size_t target)> onStarted;
        // Only when the percentage has changed.
        std::function<void(size_t target, int percent)> onProgress;
        std::function<void(size_t target, const TransferOutcome& outcome)> onEnded;
        // The worker is done; targets without an onEnded never started.
        std::function<void()> onFinished;
    };

    // context: the object that owns the run; the events are queued to it.
    ManyUpgradeRun(QObject* context, Events events);
    // Stops a run still under way and waits for its worker.
    ~ManyUpgradeRun();
    ManyUpgradeRun(const ManyUpgradeRun&) = delete;
    ManyUpgradeRun& operator=(const ManyUpgradeRun&) = delete;

    // Loads the image at imagePath (UTF-8) once, then sends its body to the
    // targets, at most parallel at once. One run at a time in the process.
    void Start(std::string imagePath, std::vector<TransferTarget> targets, size_t parallel);
    // No new transfer starts; the running ones are reset. The engine sees
    // it at its next pass, at most TransferEngine::kLongestWaitMs later.
    void Stop();

private:
    class Reporter;
    void Work(std::string imagePath, std::vector<TransferTarget> targets, size_t parallel);
    void Post(std::function<void()> call);

    QObject* context_;
    Events events_;
    std::thread worker_;
    bool running_ = false;  // between Start and onFinished
};
