// SPDX-License-Identifier: MIT
#include "ui/DeviceOperations.h"

#include <utility>

#include "platform/datagram_layer.h"
#include "protocol/device_api.h"
#include "protocol/network_context.h"
#include "ui/WindowWaits.h"
#include "upgrade/upgrade_api.h"

// Forwards each DeviceOperations call to the protocol and upgrade functions on the one
// NetworkContext it holds by reference, so that context must outlive it. The constructor sets the
// context's wait to {true, kWindowTickMs} before any call can run, so every operation made through
// this object waits that way. FleetRun hands the same context to the ManyUpgradeRun it creates
// without starting it.
NetworkOperations::NetworkOperations(NetworkContext& net) : net_(net) { net_.SetWait({true, kWindowTickMs}); }

int NetworkOperations::SearchAll(int seconds, const IdleCall& idle) { return SearchAllDevices(net_, seconds, idle); }

int NetworkOperations::SearchOne(const char* ipText, const IdleCall& idle) { return SearchDevice(net_, ipText, idle); }

int NetworkOperations::ChangeIp(const uint8_t* mac, const char* ipText, const char* newIpText, const char* password,
                                const IdleCall& idle) {
    return ChangeDeviceIp(net_, mac, ipText, newIpText, password, idle);
}

int NetworkOperations::Upgrade(const char* ipText, const char* path, const char* password,
                               const ProgressCall& progress, const IdleCall& loadIdle) {
    return UpgradeFirmware(net_, ipText, path, password, progress, loadIdle);
}

std::unique_ptr<ManyUpgradeRun> NetworkOperations::FleetRun(ManyUpgradeRun::Poster post,
                                                            ManyUpgradeRun::Events events) {
    return std::make_unique<ManyUpgradeRun>(std::move(post), std::move(events), net_);
}

uint32_t NetworkOperations::NowMs() { return net_.NowMs(); }

// The datagram layer is asked again at each call.
std::vector<qmb::net::Adapter> NetworkOperations::Adapters() { return net_.datagrams().ListAdapters(); }
