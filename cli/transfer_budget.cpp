// SPDX-License-Identifier: MIT
#include "cli/transfer_budget.h"

#include <algorithm>
#include <cstdio>

#include "platform/descriptors.h"

// Takes wanted as the lesser of parallel and transfers, and room as spare less 4. With parallel 8,
// 20 transfers and spare 10, room 6 gives 6. With 3 transfers, 3 fit and 8 is returned unchanged.
// With spare 2 the answer is 1.
int FitParallel(int parallel, size_t transfers, int spare) {
    const size_t wanted = std::min(static_cast<size_t>(parallel), transfers);
    const int room = spare - kKeptDescriptors;
    if (room < 0 || wanted > static_cast<size_t>(room)) return std::max(room, 1);
    return parallel;
}

std::string LoweredParallelNote(int spare, int fitted, int parallel) {
    // The count picks "transfer runs" or "transfers run".
    return "qmb520: this process may open only " + std::to_string(spare) + " more files (ulimit -n), so " +
           std::to_string(fitted) + (fitted == 1 ? " transfer runs" : " transfers run") + " at once instead of " +
           std::to_string(parallel) + ".\n";
}

int ParallelWithinDescriptorLimit(int parallel, size_t transfers) {
    const int spare = qmb::platform::SpareDescriptors();
    const int fitted = FitParallel(parallel, transfers, spare);
    // The note is printed only when the number was lowered.
    if (fitted != parallel) {
        std::fputs(LoweredParallelNote(spare, fitted, parallel).c_str(), stderr);
    }
    return fitted;
}
