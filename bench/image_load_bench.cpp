// SPDX-License-Identifier: MIT
// Load-and-verify time of a 64 MB firmware image against the bare cost of
// its MD5 work.
//
// LoadFirmwareImage reads the file, digests all but its last 16 bytes,
// seeds the keystream from the header and walks the chain once per 16-byte
// body block, XORing as it goes. BM_Md5Work does only the MD5 part of that
// over the same bytes, already in memory. The goal is a load within 10 % of
// the MD5 work: reading the file and the XOR should cost next to nothing.
//
//   scripts/bench.sh image_load
//
// Needs no network. The image is written to a temporary file first and
// removed at the end; after the runs the ratio of the medians is printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "protocol/md5.h"
#include "sim/image_maker.h"
#include "upgrade/firmware_image.h"

namespace {

constexpr size_t kBodyBytes = 64u << 20;

std::string imagePath;
std::vector<uint8_t> imageBytes;

void MakeImageFile() {
    std::vector<uint8_t> body(kBodyBytes);
    uint32_t x = 2463534242u;
    for (uint8_t& b : body) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    imageBytes = qmb::sim::MakeImage(qmb::sim::MakeImageHeader("bench image"), body);
    char path[] = "/tmp/qmb-bench-image-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    close(fd);
    imagePath = path;
    if (!qmb::sim::WriteImageFile(imagePath, imageBytes)) std::abort();
}

void BM_LoadFirmwareImage(benchmark::State& state) {
    for (auto _ : state) {
        FirmwareImage image;
        if (LoadFirmwareImage(imagePath.c_str(), image) != UpgradeResult::Done) {
            state.SkipWithError("the image did not load");
            return;
        }
        benchmark::DoNotOptimize(image.buffer);
        ReleaseFirmwareImage(image);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(imageBytes.size()));
}

// The digest over everything but the stored digest, the seed from the
// header and one chained MD5 per body block: the loader's MD5 work alone.
void BM_Md5Work(benchmark::State& state) {
    const uint8_t* image = imageBytes.data();
    const size_t size = imageBytes.size();
    for (auto _ : state) {
        Digest whole = PlainDigest(image, size - kImageDigestLength);
        Digest key = PlainDigest(image, kImageHeaderLength);
        for (size_t left = size - kImageMinimumSize; left != 0; left -= left < 16 ? left : 16)
            key = PlainDigest(key.data(), key.size());
        benchmark::DoNotOptimize(whole);
        benchmark::DoNotOptimize(key);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

BENCHMARK(BM_LoadFirmwareImage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_Md5Work)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

struct Medians {
    double real = 0;
    double cpu = 0;
};

// Keeps the median times of each benchmark for the closing comparison.
class MedianKeeper : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Medians> medians;
};

void PrintRatio(const char* what, double load, double md5) {
    if (load <= 0 || md5 <= 0) return;
    std::printf("load / MD5 work, %s time: %.3f (goal at most 1.10): %s\n", what, load / md5,
                load / md5 <= 1.10 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MakeImageFile();
    MedianKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::remove(imagePath.c_str());
    // CPU time is the steadier figure on a busy machine; both are shown.
    const Medians load = reporter.medians["BM_LoadFirmwareImage"];
    const Medians md5 = reporter.medians["BM_Md5Work"];
    std::puts("");
    PrintRatio("real", load.real, md5.real);
    PrintRatio("CPU", load.cpu, md5.cpu);
    benchmark::Shutdown();
    return 0;
}
