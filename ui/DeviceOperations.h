// SPDX-License-Identifier: MIT
// What the window asks of the boxes: the search of the LAN, the search of
// one address, the IP change, the upgrade of one box and the run over many.
// The main window and its dialogs take one of these; the program's runs on
// a network context, tests put a fake in its place. The results are the
// codes of protocol/device_api.h and upgrade/upgrade_api.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/adapters.h"
#include "protocol/idle_proc.h"
#include "ui/ManyUpgradeRun.h"
#include "upgrade/progress_proc.h"

class DeviceOperations {
public:
    virtual ~DeviceOperations() = default;

    virtual int SearchAll(int seconds, const IdleCall& idle) = 0;
    virtual int SearchOne(const char* ipText, const IdleCall& idle) = 0;
    virtual int ChangeIp(const uint8_t* mac, const char* ipText, const char* newIpText, const char* password,
                         const IdleCall& idle) = 0;
    virtual int Upgrade(const char* ipText, const char* path, const char* password, const ProgressCall& progress,
                        const IdleCall& loadIdle) = 0;
    // A run of one image into many boxes, not started yet; it hands its
    // events to post (ui/ManyUpgradeRun.h).
    virtual std::unique_ptr<ManyUpgradeRun> FleetRun(ManyUpgradeRun::Poster post, ManyUpgradeRun::Events events) = 0;
    // The millisecond clock the operations run by.
    virtual uint32_t NowMs() = 0;
    // This computer's network adapters, as the operations' network lists
    // them now.
    virtual std::vector<qmb::net::Adapter> Adapters() = 0;
};

// The operations on net, which from here on waits as the window needs
// (ui/WindowWaits.h).
class NetworkOperations : public DeviceOperations {
public:
    explicit NetworkOperations(NetworkContext& net);

    int SearchAll(int seconds, const IdleCall& idle) override;
    int SearchOne(const char* ipText, const IdleCall& idle) override;
    int ChangeIp(const uint8_t* mac, const char* ipText, const char* newIpText, const char* password,
                 const IdleCall& idle) override;
    int Upgrade(const char* ipText, const char* path, const char* password, const ProgressCall& progress,
                const IdleCall& loadIdle) override;
    std::unique_ptr<ManyUpgradeRun> FleetRun(ManyUpgradeRun::Poster post, ManyUpgradeRun::Events events) override;
    uint32_t NowMs() override;
    std::vector<qmb::net::Adapter> Adapters() override;

private:
    NetworkContext& net_;
};
