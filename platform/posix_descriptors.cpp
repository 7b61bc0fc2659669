// SPDX-License-Identifier: MIT
// The descriptor limit (RLIMIT_NOFILE) and the descriptors open now.
#include "platform/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>

namespace qmb::platform {
namespace {

// /proc/self/fd lists the open descriptors, less the one reading it;
// without /proc each one up to the limit is asked for.
long OpenDescriptors(long limit) {
    if (DIR* fds = opendir("/proc/self/fd")) {
        long count = 0;
        while (const dirent* e = readdir(fds))
            if (e->d_name[0] != '.') ++count;
        closedir(fds);
        return count - 1;
    }
    long count = 0;
    for (int fd = 0; fd < limit; ++fd)
        if (fcntl(fd, F_GETFD) != -1) ++count;
    return count;
}

}  // namespace

int SpareDescriptors() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= INT_MAX)
        return INT_MAX;
    const long soft = static_cast<long>(limit.rlim_cur);
    return static_cast<int>(std::max(0L, soft - OpenDescriptors(soft)));
}

}  // namespace qmb::platform
