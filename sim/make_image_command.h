// SPDX-License-Identifier: MIT
// `qmb520-boxsim make-image`: writes a firmware image file for tests.
#pragma once

#include "sim/sim_options.h"

namespace qmb::sim {

// Returns the exit code; reports failures on standard error.
int MakeImageCommand(const ImageOptions& options);

}  // namespace qmb::sim
