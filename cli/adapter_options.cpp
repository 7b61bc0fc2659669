// SPDX-License-Identifier: MIT
#include "cli/adapter_options.h"

#include <algorithm>

#include "cli/exit_codes.h"
#include "protocol/broadcast_adapters.h"

// Names are checked in the order given, and the first failure ends the search, so duplicates do no
// harm. An empty name is unknown even if some adapter's name were empty.
std::optional<std::string> UnknownAdapterName(const std::vector<std::string>& names,
                                              const std::vector<qmb::net::Adapter>& adapters) {
    for (const std::string& name : names) {
        const bool known = !name.empty() && std::any_of(adapters.begin(), adapters.end(),
                                                        [&](const qmb::net::Adapter& a) { return a.name == name; });
        if (!known) return name;
    }
    return std::nullopt;
}

// Without any --interface the broadcast adapters are left as they are.
int ApplyInterfaceOption(const CommandLine& cl) {
    const std::vector<std::string> names = cl.values(kInterfaceOption);
    if (names.empty()) return kExitOk;
    const std::vector<qmb::net::Adapter> usable = UsableAdapters();
    if (const std::optional<std::string> unknown = UnknownAdapterName(names, usable)) {
        std::string there;
        for (const qmb::net::Adapter& a : usable) there += (there.empty() ? "" : ", ") + a.name;
        // An empty unknown name means the option was given without a value, so the message asks
        // for a name instead of reporting one that was not found.
        const std::string what = unknown->empty() ? std::string(kInterfaceOption) + " needs an adapter's name"
                                                  : "no adapter named '" + *unknown + "' can broadcast";
        return cl.UsageError(what + "; " + (there.empty() ? "none can" : "these can: " + there));
    }
    // Reached only after every name has passed the check, so no partial restriction is ever
    // applied.
    RestrictBroadcastAdapters(names);
    return kExitOk;
}
