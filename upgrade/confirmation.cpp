// SPDX-License-Identifier: MIT
#include "upgrade/confirmation.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/interrupt.h"
#include "protocol/device_api.h"

namespace qmb::upgrade {
namespace {

// Takes what this round's search heard from each target not yet confirmed.
void Collect(const std::vector<ConfirmTarget>& targets, std::vector<ConfirmOutcome>& outcomes) {
    for (int i = 0; i < GetDeviceCount(); ++i) {
        char name[20], position[20], ports[12], ip[16], version[8], password[2];
        uint8_t mac[6];
        if (!GetDeviceInfo(i, name, position, ports, ip, mac, version, password)) continue;
        for (size_t t = 0; t < targets.size(); ++t) {
            ConfirmOutcome& o = outcomes[t];
            if (o.confirmed || std::memcmp(mac, targets[t].mac.data(), 6) != 0) continue;
            o.answered = true;
            o.version = std::string(version, strnlen(version, sizeof version));
            o.ip = ip;
            o.confirmed = o.version == targets[t].expected;
        }
    }
}

bool AllConfirmed(const std::vector<ConfirmOutcome>& outcomes) {
    return std::all_of(outcomes.begin(), outcomes.end(), [](const ConfirmOutcome& o) { return o.confirmed; });
}

}  // namespace

std::vector<ConfirmOutcome> ConfirmFirmware(const std::vector<ConfirmTarget>& targets, int seconds,
                                            IdleProc idleProc) {
    std::vector<ConfirmOutcome> outcomes(targets.size());
    net::Clock& clock = net::MsClock();
    const uint32_t start = clock.NowMs();
    const int64_t limitMs = int64_t(seconds) * 1000;
    while (!AllConfirmed(outcomes) && !platform::InterruptRequested()) {
        const int64_t left = limitMs - static_cast<int32_t>(clock.NowMs() - start);
        if (left <= 0) break;
        const int round = static_cast<int>(std::min<int64_t>(kConfirmRoundSeconds, (left + 999) / 1000));
        SearchAllDevices(round, idleProc);
        Collect(targets, outcomes);
    }
    return outcomes;
}

}  // namespace qmb::upgrade
