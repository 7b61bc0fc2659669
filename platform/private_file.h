// SPDX-License-Identifier: MIT
// Whether a file of secrets is kept from everyone but its owner.
#pragma once

namespace qmb::platform {

enum class FileAccess {
    Missing,   // cannot be looked at
    Private,   // only its owner may read it
    Shared,    // its group or others may read it too
};

FileAccess CheckFileAccess(const char* path);

}  // namespace qmb::platform
