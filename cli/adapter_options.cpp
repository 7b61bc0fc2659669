// SPDX-License-Identifier: MIT
#include "cli/adapter_options.h"

#include <algorithm>

#include "cli/exit_codes.h"
#include "protocol/broadcast_adapters.h"

std::string UnknownAdapterName(const std::vector<std::string>& names,
                               const std::vector<qmb::net::Adapter>& adapters) {
    for (const std::string& name : names) {
        const bool known = std::any_of(adapters.begin(), adapters.end(),
                                       [&](const qmb::net::Adapter& a) { return a.name == name; });
        if (!known) return name;
    }
    return "";
}

int ApplyInterfaceOption(const CommandLine& cl) {
    const std::vector<std::string> names = cl.values(kInterfaceOption);
    if (names.empty()) return kExitOk;
    const std::vector<qmb::net::Adapter> usable = UsableAdapters();
    const std::string unknown = UnknownAdapterName(names, usable);
    if (!unknown.empty()) {
        std::string there;
        for (const qmb::net::Adapter& a : usable) there += (there.empty() ? "" : ", ") + a.name;
        return cl.UsageError("no adapter named '" + unknown + "' can broadcast; " +
                             (there.empty() ? "none can" : "these can: " + there));
    }
    RestrictBroadcastAdapters(names);
    return kExitOk;
}
