// SPDX-License-Identifier: MIT
#include "platform/private_file.h"

#include <sys/stat.h>

namespace qmb::platform {

FileAccess CheckFileAccess(const char* path) {
    struct stat st {};
    // Any stat failure, not only an absent file, gives Missing; a symbolic link is judged by its
    // target.
    if (::stat(path, &st) != 0) return FileAccess::Missing;
    // Only read bits count: mode 0640 is Shared, while 0600 and 0620 are Private.
    return (st.st_mode & (S_IRGRP | S_IROTH)) != 0 ? FileAccess::Shared : FileAccess::Private;
}

}  // namespace qmb::platform
