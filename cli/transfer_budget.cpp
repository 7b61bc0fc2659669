// SPDX-License-Identifier: MIT
#include "cli/transfer_budget.h"

#include <algorithm>
#include <cstdio>

#include "platform/descriptors.h"

int FitParallel(int parallel, size_t transfers, int spare) {
    const size_t wanted = std::min(static_cast<size_t>(parallel), transfers);
    const int room = spare - kKeptDescriptors;
    if (room < 0 || wanted > static_cast<size_t>(room)) return std::max(room, 1);
    return parallel;
}

int ParallelWithinDescriptorLimit(int parallel, size_t transfers) {
    const int spare = qmb::platform::SpareDescriptors();
    const int fitted = FitParallel(parallel, transfers, spare);
    if (fitted != parallel) {
        std::fprintf(stderr,
                     "qmb520: this process may open only %d more files (ulimit -n), so %d transfers run at once "
                     "instead of %d.\n",
                     spare, fitted, parallel);
    }
    return fitted;
}
