// SPDX-License-Identifier: MIT
// What the benchmarks that run against the simulator share: the check that
// they run inside the private network, the times they take, the median of
// their runs and the plain body they send.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace qmb::bench {

// True inside the private network namespace (QMB_SANDBOX=1); otherwise
// tells how to run there (sandbox: the command) and returns false.
inline bool InSandbox(const char* sandbox = "scripts/sandbox.sh") {
    const char* flag = std::getenv("QMB_SANDBOX");
    if (flag && std::strcmp(flag, "1") == 0) return true;
    std::fprintf(stderr, "run it inside %s\n", sandbox);
    return false;
}

// User and system CPU seconds of RUSAGE_SELF, or of every child waited for
// so far (RUSAGE_CHILDREN).
inline double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of this process, from its CPU clock (finer than rusage).
inline double OwnCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

using SteadyClock = std::chrono::steady_clock;

inline double SecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// length bytes of xorshift noise, the same every time.
inline std::vector<uint8_t> Plain(size_t length) {
    std::vector<uint8_t> plain(length);
    uint32_t x = 88172645u;
    for (uint8_t& b : plain) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<uint8_t>(x >> 7);
    }
    return plain;
}

}  // namespace qmb::bench
