// SPDX-License-Identifier: MIT
// Peak memory of an upgrade with a 64 MB image.
//
// The upgrade holds the whole image in one buffer and scrambles the body in
// place while it sends it; no second copy of the body should exist. This
// program writes a 64 MB image, resets the process's peak resident size
// (VmHWM, through /proc/self/clear_refs), runs UpgradeFirmware against a
// local sink that plays the box's side of the transfer, and prints how far
// the peak rose. Goal: the rise stays below the image size plus 8 MB; a
// second copy of the body would show as twice the image.
//
//   scripts/bench.sh upgrade_memory
//
// It binds TCP port 900 and sends to 198.18.1.10, so it runs only inside the
// private network namespace (QMB_SANDBOX=1).
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/sandboxed_bench.h"
#include "sim/image_maker.h"
#include "upgrade/firmware_image.h"
#include "upgrade/upgrade_api.h"

namespace {

constexpr size_t kBodyBytes = 64u << 20;
constexpr long kSlackKb = 8 * 1024;

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

std::string WriteImage() {
    std::vector<uint8_t> body(kBodyBytes, 0x5a);
    const std::vector<uint8_t> image = qmb::sim::MakeImage(qmb::sim::MakeImageHeader("memory"), body);
    const std::string path = "/tmp/qmb-bench-memory-" + std::to_string(getpid()) + ".hex";
    if (!qmb::sim::WriteImageFile(path, image)) return "";
    return path;
}

bool ReadAll(int fd, uint8_t* buffer, size_t length) {
    while (length > 0) {
        const ssize_t n = recv(fd, buffer, length, 0);
        if (n <= 0) return false;
        buffer += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// The box's side, minus checking: a challenge out, the response and the
// whole body in (counted, not kept), one completion byte out.
class Sink {
public:
    bool Listen() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(900);
        return bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(listener_, 1) == 0;
    }
    void Serve(size_t bodyLength) {
        thread_ = std::thread([this, bodyLength] {
            const int fd = accept(listener_, nullptr, nullptr);
            uint8_t challenge[256];
            for (size_t i = 0; i < sizeof challenge; ++i) challenge[i] = static_cast<uint8_t>(i * 7);
            send(fd, challenge, sizeof challenge, MSG_NOSIGNAL);
            static uint8_t chunk[64 * 1024];
            bool ok = ReadAll(fd, chunk, 16);
            for (size_t left = bodyLength; ok && left > 0;) {
                const size_t n = left < sizeof chunk ? left : sizeof chunk;
                ok = ReadAll(fd, chunk, n);
                left -= n;
            }
            received_ = ok;
            send(fd, "!", 1, MSG_NOSIGNAL);
            close(fd);
        });
    }
    bool Join() {
        thread_.join();
        close(listener_);
        return received_;
    }

private:
    int listener_ = -1;
    std::thread thread_;
    bool received_ = false;
};

}  // namespace

int main() {
    if (!qmb::bench::InSandbox()) return 1;
    const std::string path = WriteImage();
    if (path.empty()) return 1;
    malloc_trim(0);
    Sink sink;
    if (!sink.Listen()) {
        std::perror("sink");
        return 1;
    }
    sink.Serve(kBodyBytes);
    if (!ResetPeak()) {
        std::fputs("cannot reset the peak resident size\n", stderr);
        return 1;
    }
    const long before = StatusKb("VmHWM:");
    const int result = UpgradeFirmware("198.18.1.10", path.c_str(), "", nullptr);
    const long peak = StatusKb("VmHWM:");
    const bool received = sink.Join();
    std::remove(path.c_str());

    const long imageKb = static_cast<long>((kBodyBytes + kImageMinimumSize) / 1024);
    const long rise = peak - before;
    std::printf("upgrade result %d, sink received the whole body: %s\n", result, received ? "yes" : "no");
    std::printf("image %ld KB; peak resident before %ld KB, during the upgrade %ld KB; rise %ld KB = %.3f x image\n",
                imageKb, before, peak, rise, double(rise) / double(imageKb));
    const bool met = result == 1 && received && rise < imageKb + kSlackKb;
    std::printf("goal: rise below image + %ld KB: %s\n", kSlackKb, met ? "met" : "MISSED");
    return met ? 0 : 1;
}
