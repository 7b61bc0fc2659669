// SPDX-License-Identifier: MIT
// The window's device operations for tests: each runs on the process's
// network context (which a test may put a virtual LAN under) unless the
// test has put a stand-in in its place.
#pragma once

#include <functional>

#include "protocol/network_context.h"
#include "ui/DeviceOperations.h"

namespace qmb::test {

class FakeOperations : public NetworkOperations {
public:
    FakeOperations() : NetworkOperations(DefaultNetwork()) {}

    // Stand-ins, each used while set.
    std::function<int(int seconds, const IdleCall& idle)> searchAll;
    std::function<int(const char* ipText, const char* path, const char* password, const ::ProgressCall& progress,
                      const IdleCall& loadIdle)>
        upgrade;

    int SearchAll(int seconds, const IdleCall& idle) override {
        return searchAll ? searchAll(seconds, idle) : NetworkOperations::SearchAll(seconds, idle);
    }
    int Upgrade(const char* ipText, const char* path, const char* password, const ::ProgressCall& progress,
                const IdleCall& loadIdle) override {
        return upgrade ? upgrade(ipText, path, password, progress, loadIdle)
                       : NetworkOperations::Upgrade(ipText, path, password, progress, loadIdle);
    }
};

}  // namespace qmb::test
