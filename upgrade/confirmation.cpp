// SPDX-License-Identifier: MIT
#include "upgrade/confirmation.h"

#include <algorithm>
#include <cstring>

#include "platform/ipv4_text.h"
#include "protocol/device_api.h"
#include "protocol/device_table.h"

namespace qmb::upgrade {
namespace {

// Takes what this round's broadcast search heard from each target not yet
// confirmed. Only entries the broadcast stored count: one an address search
// stored (before the transfer, say) stays in the table unheard.
void Collect(const std::vector<ConfirmTarget>& targets, std::vector<ConfirmOutcome>& outcomes,
             const ConfirmedCall& confirmed) {
    const DeviceTable& table = TheDeviceTable();
    for (int i = 0; i < table.count; ++i) {
        const DeviceRecord& r = table.entries[i];
        if (!r.broadcastFound) continue;
        for (size_t t = 0; t < targets.size(); ++t) {
            ConfirmOutcome& o = outcomes[t];
            // A target already confirmed is passed over, so confirmed fires at most once per
            // target even if the table holds its MAC twice. An unconfirmed target's version and ip
            // are overwritten by each later matching entry.
            if (o.confirmed || std::memcmp(r.mac, targets[t].mac.data(), 6) != 0) continue;
            o.answered = true;
            o.version.assign(r.firmwareVersion, strnlen(r.firmwareVersion, sizeof r.firmwareVersion));
            o.ip = net::FormatIpv4(r.ip);
            // A box that came back with its old version counts as answered but stays unconfirmed,
            // and is waited for until time runs out.
            o.confirmed = o.version == targets[t].expected;
            if (o.confirmed && confirmed) confirmed(t, o);
        }
    }
}

bool AllConfirmed(const std::vector<ConfirmOutcome>& outcomes) {
    return std::all_of(outcomes.begin(), outcomes.end(), [](const ConfirmOutcome& o) { return o.confirmed; });
}

}  // namespace

std::vector<ConfirmOutcome> ConfirmFirmware(NetworkContext& net, const std::vector<ConfirmTarget>& targets,
                                            int seconds, const IdleCall& idle, const ConfirmedCall& confirmed) {
    std::vector<ConfirmOutcome> outcomes(targets.size());
    const uint32_t start = net.NowMs();
    const int64_t limitMs = int64_t(seconds) * 1000;
    // An empty target list counts as all confirmed, so it returns at once without a search.
    while (!AllConfirmed(outcomes) && !net.Interrupted()) {
        // The unsigned difference cast to int32 gives the elapsed time even across a wrap of the
        // 32-bit clock.
        const int64_t left = limitMs - static_cast<int32_t>(net.NowMs() - start);
        if (left <= 0) break;
        // Whole seconds rounded up and capped at kConfirmRoundSeconds: 3500 ms left gives 4,
        // capped to 2; 300 ms left gives 1. So the last round may overrun the limit by under a
        // second.
        const int round = static_cast<int>(std::min<int64_t>(kConfirmRoundSeconds, (left + 999) / 1000));
        SearchAllDevices(net, round, idle);
        Collect(targets, outcomes, confirmed);
    }
    return outcomes;
}

}  // namespace qmb::upgrade
