// SPDX-License-Identifier: MIT
#include "bench/window_display.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qmb::bench {

// An empty DISPLAY counts as unset; the relaunch passes QMB_WITH_XVFB as its own argv[0], then
// every original argument including the program's path, and execv returns only when it fails.
void EnsureDisplay(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return;
    std::vector<char*> args;
    args.push_back(const_cast<char*>(QMB_WITH_XVFB));
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(QMB_WITH_XVFB, args.data());
    std::perror(QMB_WITH_XVFB);
    std::exit(1);
}

}  // namespace qmb::bench
