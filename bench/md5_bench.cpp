// SPDX-License-Identifier: MIT
// The project's MD5 against OpenSSL's libcrypto: one digest of 45 bytes
// (a search reply's trailer costs about that) and 1 MB in bulk (the image
// digest).
//
// The project keeps its own MD5 because the Windows build has no libcrypto;
// the goal is at most 1.10 times libcrypto's time for both.
//
//   scripts/bench.sh md5
//
// Needs no network. After the runs the ratios of the medians are printed.
#define OPENSSL_SUPPRESS_DEPRECATED  // the one-block MD5_* calls, as fast as it gets
#include <openssl/md5.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "protocol/md5.h"

namespace {

constexpr size_t kShort = 45;
constexpr size_t kBulk = 1u << 20;

std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 2463534242u;
    for (uint8_t& b : v) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return v;
}

void Project(benchmark::State& state, size_t length) {
    std::vector<uint8_t> data = Bytes(length);
    for (auto _ : state) {
        Digest d = PlainDigest(data.data(), data.size());
        benchmark::DoNotOptimize(d);
        data[0] = d[0];  // each digest depends on the one before
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
}

void Libcrypto(benchmark::State& state, size_t length) {
    std::vector<uint8_t> data = Bytes(length);
    for (auto _ : state) {
        uint8_t d[MD5_DIGEST_LENGTH];
        MD5_CTX c;
        MD5_Init(&c);
        MD5_Update(&c, data.data(), data.size());
        MD5_Final(d, &c);
        benchmark::DoNotOptimize(d);
        data[0] = d[0];
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
}

void BM_Project45(benchmark::State& state) { Project(state, kShort); }
void BM_Libcrypto45(benchmark::State& state) { Libcrypto(state, kShort); }
void BM_ProjectBulk(benchmark::State& state) { Project(state, kBulk); }
void BM_LibcryptoBulk(benchmark::State& state) { Libcrypto(state, kBulk); }

BENCHMARK(BM_Project45)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Libcrypto45)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ProjectBulk)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LibcryptoBulk)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median CPU time of each benchmark for the closing comparison.
class MedianKeeper : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

void PrintRatio(const char* what, double project, double libcrypto) {
    if (project <= 0 || libcrypto <= 0) return;
    std::printf("project / libcrypto, %s: %.3f (goal at most 1.10): %s\n", what, project / libcrypto,
                project / libcrypto <= 1.10 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::puts("");
    PrintRatio("45-byte digest", reporter.medians["BM_Project45"], reporter.medians["BM_Libcrypto45"]);
    PrintRatio("1 MB bulk", reporter.medians["BM_ProjectBulk"], reporter.medians["BM_LibcryptoBulk"]);
    benchmark::Shutdown();
    return 0;
}
