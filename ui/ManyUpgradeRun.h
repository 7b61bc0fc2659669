// SPDX-License-Identifier: MIT
// One image into many boxes on the transfer engine, in a worker thread: the
// engine sleeps in its poll over every transfer's socket there, while the
// window's thread sleeps in its own event loop and stays free for events.
// What happens reaches the window's thread as calls handed to the run's
// poster (the fleet dialog queues them to itself). The run goes by the
// rules of upgrade-many (upgrade/staged_run.h): a failure limit, and a
// confirmation of each box by the version it comes back with.
//
// Each run has its own network context, made at its start over the layers
// of the one it is given, whose interrupt is the run's own stop: runs share
// no state, so any number may run in one process at once. A confirmation
// is the exception: its searches fill the process's device table, as every
// search does, so while one confirms nothing else may search or read it
// (the fleet dialog is modal, and one at a time).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/network_context.h"
#include "upgrade/staged_run.h"
#include "upgrade/transfer_engine.h"

class ManyUpgradeRun {
public:
    // Each runs on the poster's thread.
    struct Events {
        // The image was loaded and verified (Done), or not (then no
        // transfer starts and onFinished follows).
        std::function<void(UpgradeResult loadResult)> onLoaded;
        std::function<void(size_t target)> onStarted;
        // Only when the percentage has changed.
        std::function<void(size_t target, int percent)> onProgress;
        std::function<void(size_t target, const TransferOutcome& outcome)> onEnded;
        // Only with a version expected, for a target whose transfer
        // qmb::upgrade::AwaitsConfirmation: what its box came back with, or
        // none when a stop cut the wait short.
        std::function<void(size_t target, const std::optional<qmb::upgrade::ConfirmOutcome>& outcome)> onConfirmed;
        // The worker is done; targets without an onEnded never started.
        std::function<void()> onFinished;
    };
    // Hands a call from the worker to the thread that owns the run, to run
    // there later in the order handed.
    using Poster = std::function<void(std::function<void()> call)>;

    // net: whose layers and clock the run's transfers use.
    ManyUpgradeRun(Poster post, Events events, NetworkContext& net);
    // Stops a run still under way and waits for its worker.
    ~ManyUpgradeRun();
    ManyUpgradeRun(const ManyUpgradeRun&) = delete;
    ManyUpgradeRun& operator=(const ManyUpgradeRun&) = delete;

    // Loads the image at imagePath (UTF-8) once, then sends its body to the
    // targets, at most parallel at once. One run at a time per object.
    void Start(std::string imagePath, std::vector<TransferTarget> targets, size_t parallel);
    // The same by rules; macs[t]: the box of targets[t], for its
    // confirmation.
    void Start(std::string imagePath, std::vector<TransferTarget> targets, std::vector<std::array<uint8_t, 6>> macs,
               qmb::upgrade::StagedRules rules);
    // No new transfer starts; the running ones are reset, and a
    // confirmation's wait ends. The engine sees it at its next pass, at most
    // TransferEngine::kLongestWaitMs later.
    void Stop();

private:
    class Reporter;
    void Work(std::string imagePath, std::vector<TransferTarget> targets, std::vector<std::array<uint8_t, 6>> macs,
              qmb::upgrade::StagedRules rules);

    Poster post_;
    Events events_;
    NetworkContext& base_;
    std::atomic<bool> stopAsked_{false};
    std::optional<NetworkContext> net_;  // the run's own; its interrupt is stopAsked_
    std::thread worker_;
    bool running_ = false;  // between Start and onFinished
};
