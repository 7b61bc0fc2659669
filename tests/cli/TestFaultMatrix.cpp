// SPDX-License-Identifier: MIT
// The fault matrix, end to end in the private network: one simulator plays
// one box per fault switch, each at its own address; the companion program
// runs every row's command against its box, all rows at once, so the rows
// that wait on a time-out wait together. Each row states the exit code,
// the message and the time window it must end in.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <unistd.h>

#include "sim/image_maker.h"
#include "tests/support/sim_process.h"

namespace {

using qmb::test::CliPath;
using qmb::test::ProgramResult;
using qmb::test::RunProgram;
using qmb::test::SimProcess;

enum class Action {
    Find,     // qmb520 find ADDRESS
    SetIp,    // qmb520 set-ip MAC ADDRESS NEW --password-stdin (after a 2-second search)
    Upgrade,  // qmb520 upgrade ADDRESS IMAGE --password-stdin
    Search,   // qmb520 search --seconds 2 --json
};

struct Row {
    const char* name;
    const char* faults;  // "key = value" lines for the box's [box] section
    Action action;
    int exitCode;
    const char* message;  // expected on standard output or error (a found box: its listing instead)
    double atLeast;       // seconds the command must take at least ...
    double atMost;        // ... and at most: nothing may hang beyond this. The
                          // margin covers some twenty programs starting and
                          // spinning at once on two cores, under the sanitizers.
    size_t bodyBytes = 4096;     // upgrades: the image's body
    bool bodyKept = false;       // upgrades: the box has kept the whole plain body
};

constexpr const char* kPassword = "secret";
constexpr const char* kNotFound = "Device does not exist or power off!";
constexpr const char* kPasswordError = "Password error!";
constexpr const char* kChanged = "IP address changed successful!";
constexpr const char* kUpgraded = "Firmware upgrade successful!";
constexpr const char* kConnectError = "Connect device error!";
constexpr const char* kTransmitError = "File tramsmit error or password error!";

// The duplicate-MAC row answers with two boxes; every other row with one.
constexpr const char* kDuplicate = "duplicate MAC";
constexpr const char* kDuplicateMac = "00-1A-2B-77-01-00";

const std::vector<Row> kRows = {
    // Baselines: the same commands against boxes without faults.
    {"sound box, find", "", Action::Find, 0, "", 0, 6},
    {"sound box, set-ip", "", Action::SetIp, 0, kChanged, 2, 10},
    {"sound box, upgrade", "", Action::Upgrade, 0, kUpgraded, 0, 8, 4096, true},
    // Search, login and IP change.
    {"silent box", "silent = yes", Action::Find, 6, kNotFound, 4.9, 12},
    {"wrong Nonce", "wrong-nonce = yes", Action::Find, 6, kNotFound, 4.9, 12},
    {"bad trailer", "bad-trailer = yes", Action::Find, 6, kNotFound, 4.9, 12},
    {"wrong length", "wrong-length = yes", Action::Find, 6, kNotFound, 4.9, 12},
    {"reports another address", "report-address = 198.18.1.250", Action::Find, 6, kNotFound, 4.9, 12},
    {"answers 1.5 s late", "reply-delay-ms = 1500", Action::Find, 0, "", 1.4, 8},
    {"answers 6 s late", "reply-delay-ms = 6000", Action::Find, 6, kNotFound, 4.9, 12},
    {kDuplicate, "", Action::Search, 0, kDuplicateMac, 1.9, 8},
    {"refused login", "refuse-login = yes", Action::SetIp, 7, kPasswordError, 2, 10},
    {"refused change", "refuse-change = yes", Action::SetIp, 7, kPasswordError, 2, 10},
    {"unanswered change", "ignore-change = yes", Action::SetIp, 6, kNotFound, 6.9, 15},
    // Found by broadcast, so changed by broadcast: an answer with another MAC is not taken.
    {"answer with another MAC", "foreign-mac-answer = yes", Action::SetIp, 6, kNotFound, 6.9, 15},
    // Firmware transfer.
    {"refused connection", "refuse-connection = yes", Action::Upgrade, 4, kConnectError, 0, 6},
    {"Challenge in pieces", "challenge-in-pieces = yes", Action::Upgrade, 0, kUpgraded, 0, 8, 4096, true},
    {"short Challenge", "short-challenge = yes", Action::Upgrade, 5, kTransmitError, 2.9, 10},
    // The extra bytes end the completion wait at once; the body still
    // arrives whole, as they are read before the close.
    {"extra bytes", "extra-challenge-bytes = yes", Action::Upgrade, 0, kUpgraded, 0, 8, 256 * 1024, true},
    {"no completion signal", "no-completion = yes", Action::Upgrade, 0, kUpgraded, 19.9, 32},
    {"reset mid-body", "reset-mid-body = yes", Action::Upgrade, 5, kTransmitError, 0, 12, 4 << 20},
    {"slow reader", "slow-reader = yes", Action::Upgrade, 0, kUpgraded, 0.5, 20, 48 * 1024, true},
};

std::string Address(size_t row) { return "198.18.1." + std::to_string(100 + row); }
std::string NewAddress(size_t row) { return "198.18.1." + std::to_string(200 + row); }
std::string Mac(size_t row) {
    char text[18];
    std::snprintf(text, sizeof text, "00-1A-2B-77-00-%02X", static_cast<unsigned>(row));
    return text;
}

std::string BoxSection(const std::string& name, const std::string& mac, const std::string& ip, const char* faults) {
    return "[box]\nname = " + name + "\nmac = " + mac + "\nip = " + ip + "\npassword = " + kPassword +
           "\n" + faults + "\n\n";
}

std::string Config() {
    std::string text;
    for (size_t i = 0; i < kRows.size(); ++i) {
        const std::string name = "row-" + std::to_string(i);
        if (kRows[i].name == std::string(kDuplicate)) {
            text += BoxSection("dup-a", kDuplicateMac, Address(i), "");
            text += BoxSection("dup-b", kDuplicateMac, "198.18.1.251", "");
        } else {
            text += BoxSection(name, Mac(i), Address(i), kRows[i].faults);
        }
    }
    return text;
}

std::vector<uint8_t> Body(size_t bytes, size_t row) {
    std::vector<uint8_t> body(bytes);
    for (size_t j = 0; j < bytes; ++j) body[j] = static_cast<uint8_t>(j * 31 + row);
    return body;
}


class FaultMatrix : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("qmb-faults-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    ProgramResult Run(size_t i) {
        const Row& row = kRows[i];
        const int limitMs = static_cast<int>(row.atMost * 1000) + 5000;  // killed well after the window
        switch (row.action) {
            case Action::Find:
                return RunProgram({CliPath(), "find", Address(i), "--json"}, "", limitMs);
            case Action::SetIp:
                return RunProgram({CliPath(), "set-ip", Mac(i), Address(i), NewAddress(i), "--password-stdin",
                                   "--seconds", "2"},
                                  std::string(kPassword) + "\n", limitMs);
            case Action::Upgrade: {
                const std::string image = (dir_ / ("row-" + std::to_string(i) + ".hex")).string();
                EXPECT_TRUE(qmb::sim::WriteImageFile(
                    image, qmb::sim::MakeImage(qmb::sim::MakeImageHeader("matrix"), Body(row.bodyBytes, i))));
                return RunProgram({CliPath(), "upgrade", Address(i), image, "--password-stdin"},
                                  std::string(kPassword) + "\n", limitMs);
            }
            case Action::Search:
                return RunProgram({CliPath(), "search", "--seconds", "2", "--json"}, "", limitMs);
        }
        return {};
    }

    std::filesystem::path dir_;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(FaultMatrix, EveryFaultEndsAsStatedAndInTime) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Config())) << sim.error();

    std::vector<std::future<ProgramResult>> runs;
    for (size_t i = 0; i < kRows.size(); ++i) runs.push_back(std::async(std::launch::async, [this, i] { return Run(i); }));

    for (size_t i = 0; i < kRows.size(); ++i) {
        const Row& row = kRows[i];
        const ProgramResult r = runs[i].get();
        SCOPED_TRACE(std::string(row.name) + " at " + Address(i) + "\nstdout: " + r.out + "\nstderr: " + r.err);
        EXPECT_EQ(r.exitCode, row.exitCode);
        EXPECT_GE(r.seconds, row.atLeast);
        EXPECT_LE(r.seconds, row.atMost);

        if (row.action == Action::Find && row.exitCode == 0) {
            EXPECT_NE(r.out.find("\"ip\": \"" + Address(i) + "\""), std::string::npos);
        } else if (row.action == Action::Search) {
            EXPECT_EQ(Count(r.out, row.message), 1u);  // two boxes, one MAC: one entry
        } else {
            EXPECT_NE((r.out + r.err).find(row.message), std::string::npos);
        }
        if (row.bodyKept) {
            const std::vector<uint8_t> body = Body(row.bodyBytes, i);
            EXPECT_EQ(sim.Received(Address(i)), body);
        }
    }
}

// A folder opens for reading on POSIX but holds no image: it is reported
// as a missing file, before any connection is tried.
TEST_F(FaultMatrix, AnImagePathNamingAFolderIsAMissingFile) {
    const ProgramResult upgrade = RunProgram({CliPath(), "upgrade", Address(0), dir_.string()}, "", 10000);
    EXPECT_EQ(upgrade.exitCode, 2);
    EXPECT_NE(upgrade.err.find("File does not exist!"), std::string::npos) << upgrade.err;
    const ProgramResult image = RunProgram({CliPath(), "image", dir_.string()}, "", 10000);
    EXPECT_EQ(image.exitCode, 2);
}

}  // namespace
