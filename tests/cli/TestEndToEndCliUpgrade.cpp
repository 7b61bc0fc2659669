// SPDX-License-Identifier: MIT
// The companion's image and upgrade commands end to end: qmb520 as a child
// process against the simulator, inside the private network. The simulator
// writes the plain body of every finished transfer to a file, which must
// equal the image's.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "protocol/md5.h"
#include "sim/image_maker.h"
#include "tests/cli/end_to_end.h"
#include "tests/support/sim_process.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qmb::sim::ImageDefect;
using qmb::test::CliPath;
using qmb::test::Contains;
using qmb::test::ProgramResult;
using qmb::test::RunProgram;
using qmb::test::SeededBody;
using qmb::test::SignalOn;
using qmb::test::SimProcess;

constexpr const char* kOpenBox = "198.18.1.51";
constexpr const char* kLockedBox = "198.18.1.52";
constexpr size_t kLargeBody = 3u << 20;

const char* const kBoxes = R"([box]
name = Open
mac = 00-1A-2B-3C-5B-01
ip = 198.18.1.51

[box]
name = Locked
mac = 00-1A-2B-3C-5B-02
ip = 198.18.1.52
password = fw-pass

[box]
name = Refusing
mac = 00-1A-2B-3C-5B-03
ip = 198.18.1.53
refuse-connection = yes

[box]
name = Dropping
mac = 00-1A-2B-3C-5B-04
ip = 198.18.1.54
reset-mid-body = yes

[box]
name = Slow
mac = 00-1A-2B-3C-5B-05
ip = 198.18.1.55
slow-reader = yes
)";

class EndToEndCliUpgrade : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qmb-e2e-upgrade-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes an image of body, spoilt as defect says, and returns its path.
    std::string Image(const std::string& name, const Bytes& body, const ImageDefect& defect = {}) {
        const std::string path = dir_ + "/" + name;
        const Bytes image = qmb::sim::MakeImage(qmb::sim::MakeImageHeader(name), body, defect);
        EXPECT_FALSE(image.empty());
        EXPECT_TRUE(qmb::sim::WriteImageFile(path, image));
        return path;
    }

    static ProgramResult Upgrade(const std::string& box, const std::string& image,
                                 const std::optional<std::string>& password = std::nullopt) {
        if (!password) return RunProgram({CliPath(), "upgrade", box, image});
        return RunProgram({CliPath(), "upgrade", box, image, "--password-stdin"}, *password + "\n");
    }

    std::string dir_;
};

// Bodies of every kind of length reach the box intact, with and without a
// password.
TEST_F(EndToEndCliUpgrade, TheBoxReceivesThePlainBody) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(kBoxes)) << sim.error();
    struct Target {
        const char* box;
        std::optional<std::string> password;
    };
    // The two boxes take their uploads side by side.
    std::vector<std::future<void>> runs;
    for (const Target& target : {Target{kOpenBox, std::nullopt}, Target{kLockedBox, "fw-pass"}}) {
        runs.push_back(std::async(std::launch::async, [this, &sim, target] {
            for (const size_t length : {size_t{0}, size_t{20}, size_t{1000}, kLargeBody}) {
                SCOPED_TRACE(std::string(target.box) + ", body of " + std::to_string(length));
                const Bytes body = SeededBody(length, static_cast<uint32_t>(length) + 7);
                const std::string image =
                    Image(std::string(target.box) + "-" + std::to_string(length) + ".hex", body);
                std::filesystem::remove(sim.ReceivedPath(target.box));
                const ProgramResult r = Upgrade(target.box, image, target.password);
                EXPECT_EQ(r.exitCode, 0) << r.err;
                EXPECT_TRUE(Contains(r.out, "Firmware upgrade successful!")) << r.out;
                ASSERT_TRUE(std::filesystem::exists(sim.ReceivedPath(target.box)));
                EXPECT_TRUE(sim.Received(target.box) == body) << "the body arrived changed";
            }
        }));
    }
    for (auto& r : runs) r.get();
}

// Each failure ends with its own code and message; none of them leaves a
// finished body at the box.
TEST_F(EndToEndCliUpgrade, FailuresEndWithTheirCodes) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(kBoxes)) << sim.error();
    const std::string large = Image("large.hex", SeededBody(kLargeBody, 3));
    const std::string small = Image("small.hex", SeededBody(100, 4));
    const std::string connectError = "Connect device error!";
    const std::string transmitError = "File tramsmit error or password error!";
    struct Case {
        const char* label;
        std::string box;
        std::string image;
        std::optional<std::string> password;
        int exitCode;
        std::string message;
    };
    const auto none = std::nullopt;
    const Case cases[] = {
        // A refused connection ends the connect phase at once.
        {"box refusing connections", "198.18.1.53", small, none, 4, connectError},
        {"address nobody holds", "198.18.1.200", small, none, 4, connectError},
        // connect itself fails there; the socket then polls writable
        // without an error pending.
        {"address on an unreachable network", "198.18.3.5", small, none, 4, connectError},
        // An address that does not parse is refused first, as find and
        // set-ip refuse it.
        {"address that does not parse", "198.18.1.x", small, none, 1, "Invalidate IP address [198.18.1.x]"},
        {"address that does not parse, no image", "198.18.1.x", dir_ + "/missing.hex", none, 1,
         "Invalidate IP address [198.18.1.x]"},
        // Read as octal, it would be 198.18.1.43.
        {"address with a zero-padded part", "198.18.1.053", small, none, 1, "Invalidate IP address [198.18.1.053]"},
        // The box would refuse the connection: the password is refused first.
        {"password holding a NUL byte", "198.18.1.53", small, std::string("fw\0pass", 7), 1,
         "the password holds a NUL byte"},
        {"box dropping the connection mid-body", "198.18.1.54", large, none, 5, transmitError},
        {"wrong password", kLockedBox, large, "not-it", 5, transmitError},
        {"no image file", kOpenBox, dir_ + "/missing.hex", none, 2, "File does not exist!"},
        {"image with a bad digest", kOpenBox,
         Image("flipped.hex", SeededBody(100, 5), {ImageDefect::Kind::FlippedBit, "", 1030, 2}), none, 3,
         "Unknown File format!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const ProgramResult r = Upgrade(k.box, k.image, k.password);
        EXPECT_EQ(r.exitCode, k.exitCode) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, k.message)) << r.err;
        EXPECT_FALSE(Contains(r.out, "successful")) << r.out;
        EXPECT_LT(r.seconds, 15.0);
    }
    EXPECT_FALSE(std::filesystem::exists(sim.ReceivedPath("198.18.1.54")));
    EXPECT_FALSE(std::filesystem::exists(sim.ReceivedPath(kLockedBox)));
    // The connection errors came at once, not after the 30 s connect limit.
    for (const char* box : {"198.18.1.53", "198.18.1.200", "198.18.3.5"}) {
        SCOPED_TRACE(box);
        EXPECT_LT(Upgrade(box, small).seconds, 2.0);
    }
}

// However the program ends mid-body, the box sees a reset and keeps its
// last complete body: the stop signals end the upgrade with a reset and say
// so; SIGKILL, which nothing can catch, leaves the reset to the system.
TEST_F(EndToEndCliUpgrade, AnInterruptedUpgradeLeavesTheLastCompleteBody) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(kBoxes)) << sim.error();
    const char* const slowBox = "198.18.1.55";
    const Bytes complete = SeededBody(2000, 11);
    // The slow box takes about 50 KB a second: 8 s for this one.
    const std::string large = Image("interrupted.hex", SeededBody(400000, 12));
    size_t discarded = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL}) {
        SCOPED_TRACE(signal);
        const ProgramResult first = Upgrade(slowBox, Image("complete.hex", complete));
        ASSERT_EQ(first.exitCode, 0) << first.err;
        ASSERT_TRUE(sim.Received(slowBox) == complete);

        const ProgramResult r = RunProgram({CliPath(), "upgrade", slowBox, large}, "", 60000, SignalOn{"\n30%\n", signal});
        EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
        EXPECT_EQ(Contains(r.err, "Upgrade interrupted"), signal != SIGKILL) << r.err;
        EXPECT_FALSE(Contains(r.out, "successful")) << r.out;
        // Ended at once, not after the body.
        EXPECT_LT(r.seconds, 6.0);
        // Until the box has given up the body, or has read all that was
        // sent and kept it (an orderly close).
        ++discarded;
        const std::string logLine = "198.18.1.55: connection ended by Connection reset by peer";
        for (int waited = 0; waited < 150; ++waited) {
            const std::string log = sim.Log();
            size_t lines = 0;
            for (size_t at = log.find(logLine); at != std::string::npos; at = log.find(logLine, at + 1)) ++lines;
            if (lines == discarded || sim.Received(slowBox) != complete) break;
            usleep(100000);
        }
        EXPECT_TRUE(sim.Received(slowBox) == complete) << "the box kept part of an abandoned body";
        EXPECT_TRUE(Contains(sim.Log(), logLine)) << sim.Log();
    }
}

// A child qmb520 whose standard error is a pipe the test reads when it
// chooses, in a process group of its own, so that a stop signal stops it.
struct Child {
    pid_t pid = -1;
    int err = -1;  // read end of its standard error
};

// errPipe: the pipe to use for standard error (made here when -1).
Child Spawn(const std::vector<std::string>& args, int errRead = -1, int errWrite = -1) {
    int fds[2] = {errRead, errWrite};
    if (fds[0] < 0 && pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(fds[1], 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

// Reads the child's standard error until it holds text (or it ends).
bool ReadUntil(const Child& c, std::string& seen, const std::string& text) {
    char buffer[4096];
    while (seen.find(text) == std::string::npos) {
        const ssize_t n = read(c.err, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// A job-control stop mid-body resets the transfer before the program
// stops, so the box never keeps the part it got as a whole firmware; the
// program says so, and once continued it ends with 128 + SIGTSTP. The same
// for upgrade-many's transfers.
TEST_F(EndToEndCliUpgrade, AStopRequestMidBodyResetsTheTransferBeforeStopping) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(kBoxes)) << sim.error();
    const char* const slowBox = "198.18.1.55";
    const Bytes complete = SeededBody(2000, 21);
    // The slow box takes about 50 KB a second: 8 s for this one.
    const std::string large = Image("stopped.hex", SeededBody(400000, 22));
    const struct {
        std::vector<std::string> command;
        const char* said;
    } cases[] = {
        {{CliPath(), "upgrade", slowBox, large}, "Upgrade stopped by SIGTSTP: the connection was reset"},
        {{CliPath(), "upgrade-many", large, slowBox, "--seconds", "1"},
         "Stopped by SIGTSTP: running transfers were reset"},
    };
    size_t resets = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.command[1]);
        ASSERT_EQ(Upgrade(slowBox, Image("complete.hex", complete)).exitCode, 0);
        ASSERT_TRUE(sim.Received(slowBox) == complete);

        const Child c = Spawn(k.command);
        ASSERT_GT(c.pid, 0);
        std::string err;
        // upgrade shows its percentages on standard error; upgrade-many
        // only its lines at the end, so a while into the body will do.
        if (k.command[1] == "upgrade") ASSERT_TRUE(ReadUntil(c, err, "\n30%\n")) << err;
        else usleep(2500000);
        kill(c.pid, SIGTSTP);
        int status = 0;
        ASSERT_EQ(waitpid(c.pid, &status, WUNTRACED), c.pid);
        if (WIFSTOPPED(status)) {
            // Stopped for longer than the box's quiet gap: it must have been
            // told by a reset, not by the silence.
            usleep(1500000);
            EXPECT_TRUE(sim.Received(slowBox) == complete)
                << "the box kept " << sim.Received(slowBox).size() << " bytes of a body cut by the stop";
            kill(c.pid, SIGCONT);
            ASSERT_EQ(waitpid(c.pid, &status, 0), c.pid);
        }
        ReadUntil(c, err, "\x01");  // the rest, up to its end
        close(c.err);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTSTP) << err;
        EXPECT_TRUE(Contains(err, k.said)) << err;
        EXPECT_TRUE(sim.Received(slowBox) == complete) << "the box kept part of a body cut by the stop";
        // The box logged the reset.
        ++resets;
        const std::string logLine = "198.18.1.55: connection ended by Connection reset by peer";
        size_t lines = 0;
        const std::string log = sim.Log();
        for (size_t at = log.find(logLine); at != std::string::npos; at = log.find(logLine, at + 1)) ++lines;
        EXPECT_EQ(lines, resets) << log;
    }
}

// SIGSTOP cannot be caught: stopped mid-body for longer than the box's
// quiet gap, the program finds the box's signal as soon as it continues,
// resets at once and says what the box may hold.
TEST_F(EndToEndCliUpgrade, AnUncatchableStopIsReportedWithTheByteCounts) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(kBoxes)) << sim.error();
    const char* const slowBox = "198.18.1.55";
    const Child c = Spawn({CliPath(), "upgrade", slowBox, Image("frozen.hex", SeededBody(400000, 24))});
    ASSERT_GT(c.pid, 0);
    std::string err;
    ASSERT_TRUE(ReadUntil(c, err, "\n30%\n")) << err;
    kill(c.pid, SIGSTOP);
    usleep(1000000);
    kill(c.pid, SIGCONT);
    ReadUntil(c, err, "\x01");
    close(c.err);
    int status = 0;
    ASSERT_EQ(waitpid(c.pid, &status, 0), c.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5) << err;
    const size_t kept = sim.Received(slowBox).size();
    EXPECT_TRUE(Contains(err, "the box ended the body after ")) << err;
    EXPECT_TRUE(Contains(err, " of 400000 bytes; its firmware may be incomplete: upgrade it again\n")) << err;
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 400000u);
}

// Progress to a pipe that takes nothing (as a terminal stopped by Ctrl-S)
// never holds up the transfer: the body reaches the box whole while the
// pipe is full; the program ends once its output is read.
TEST_F(EndToEndCliUpgrade, OutputThatIsNotTakenNeverStallsTheBody) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(kBoxes)) << sim.error();
    const Bytes body = SeededBody(kLargeBody, 23);
    const std::string image = Image("unread.hex", body);
    std::filesystem::remove(sim.ReceivedPath(kOpenBox));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'f');
    while (write(fds[1], filler.data(), filler.size()) > 0) {
    }
    fcntl(fds[1], F_SETFL, 0);
    const Child c = Spawn({CliPath(), "upgrade", kOpenBox, image}, fds[0], fds[1]);
    ASSERT_GT(c.pid, 0);
    // Nothing reads the pipe until the box holds the whole body.
    for (int waited = 0; waited < 300 && sim.Received(kOpenBox) != body; ++waited) usleep(100000);
    EXPECT_TRUE(sim.Received(kOpenBox) == body) << "the box holds " << sim.Received(kOpenBox).size() << " bytes";
    std::string err;
    ReadUntil(c, err, "\x01");
    close(c.err);
    int status = 0;
    ASSERT_EQ(waitpid(c.pid, &status, 0), c.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(Contains(err, "100%\n")) << err.substr(err.find_first_not_of('f') == std::string::npos ? 0 : err.find_first_not_of('f'));
}

// A reader of the output that goes away (here: head) does not stop the
// transfers half-way: the bodies reach the boxes whole, and only the lost
// output shows, in the exit status alone.
TEST_F(EndToEndCliUpgrade, AClosedOutputPipeLetsTheUpgradeFinish) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(kBoxes)) << sim.error();
    const Bytes body = SeededBody(150000, 14);
    const std::string image = Image("piped.hex", body);
    // $1 the slow box, $2 the image; the fast box's line ends head -1.
    const struct {
        const char* pipeline;
        std::vector<std::string> boxes;
    } cases[] = {
        {"\"$0\" upgrade \"$1\" \"$2\" 2>&1 | head -c 20", {"198.18.1.55"}},
        {"\"$0\" upgrade-many \"$2\" 198.18.1.51 \"$1\" --seconds 1 | head -1", {"198.18.1.51", "198.18.1.55"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pipeline);
        for (const std::string& box : c.boxes) std::filesystem::remove(sim.ReceivedPath(box));
        const ProgramResult r = RunProgram(
            {"/bin/bash", "-c", std::string("set -o pipefail; ") + c.pipeline, CliPath(), "198.18.1.55", image});
        EXPECT_EQ(r.exitCode, 9) << r.err;
        EXPECT_FALSE(r.out.empty());
        EXPECT_FALSE(Contains(r.err, "cannot write")) << r.err;
        for (const std::string& box : c.boxes)
            EXPECT_TRUE(sim.Received(box) == body) << box << " holds " << sim.Received(box).size() << " bytes";
    }
}

// Output that cannot be written is not reported as success.
TEST_F(EndToEndCliUpgrade, LostOutputIsAFailure) {
    const std::string image = Image("listed.hex", SeededBody(300, 13));
    const std::vector<std::vector<std::string>> commands = {
        {"image", image},
        {"search", "--seconds", "1", "--json"},
        {"search", "--seconds", "1"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0] + " " + command.back());
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", CliPath()};
        argv.insert(argv.end(), command.begin(), command.end());
        const ProgramResult r = RunProgram(argv);
        EXPECT_EQ(r.exitCode, 9) << r.err;
        EXPECT_TRUE(Contains(r.err, "qmb520: cannot write standard output: No space left on device")) << r.err;
    }
}

// image verifies a file and prints the MD5 of its plain body.
TEST_F(EndToEndCliUpgrade, ImageChecksFiles) {
    const Bytes body = SeededBody(5000, 9);
    const Digest digest = PlainDigest(body.data(), body.size());
    std::string hex;
    for (uint8_t b : digest) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    // Names in any script load, whatever the system's code page.
    for (const char* name : {"good.hex", "прошивка 固件.hex"}) {
        SCOPED_TRACE(name);
        const ProgramResult good = RunProgram({CliPath(), "image", Image(name, body)});
        EXPECT_EQ(good.exitCode, 0) << good.err;
        EXPECT_TRUE(Contains(good.out, "size: 6040 bytes")) << good.out;
        EXPECT_TRUE(Contains(good.out, "body: 5000 bytes")) << good.out;
        EXPECT_TRUE(Contains(good.out, "body md5: " + hex)) << good.out;
    }

    struct Case {
        const char* label;
        std::string path;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"no such file", dir_ + "/none.hex", 2, "File does not exist!"},
        {"magic in lower case", Image("magic.hex", body, {ImageDefect::Kind::Magic, "valmor", 0, 0}), 3,
         "Unknown File format!"},
        {"one bit flipped in the digest", Image("digest.hex", body, {ImageDefect::Kind::FlippedBit, "", 6030, 0}), 3,
         "Unknown File format!"},
        {"shorter than header and digest", Image("short.hex", body, {ImageDefect::Kind::Short, "", 1039, 0}), 3,
         "Unknown File format!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const ProgramResult r = RunProgram({CliPath(), "image", k.path});
        EXPECT_EQ(r.exitCode, k.exitCode) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, k.message)) << r.err;
    }
}

// --confirm proves the box took the image: it is found again by its MAC
// after its restart, wherever it came back, with the version it runs now.
TEST_F(EndToEndCliUpgrade, ConfirmationFollowsTheBoxThroughItsRestart) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(R"([box]
name = Takes
mac = 00-1A-2B-3C-5C-01
ip = 198.18.1.61
firmware = 2.1
firmware-after-upgrade = 2.2
restart-ms = 1000

[box]
name = Rejects
mac = 00-1A-2B-3C-5C-02
ip = 198.18.1.62
firmware = 2.1
restart-ms = 500

[box]
name = Gone
mac = 00-1A-2B-3C-5C-03
ip = 198.18.1.63
firmware = 2.1
never-returns = yes

[box]
name = Mute
mac = 00-1A-2B-3C-5C-04
ip = 198.18.1.64
silent = yes
)")) << sim.error();
    // The address the upgrade uses is a temporary one; the restart ends it.
    const ProgramResult moved = RunProgram({CliPath(), "set-ip", "00-1A-2B-3C-5C-01", "198.18.1.61", "198.18.1.71"}, "\n");
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    const std::string image = Image("confirm.hex", SeededBody(50000, 11));
    struct Case {
        const char* box;
        int exitCode;
        std::string out;
        std::string err;
        bool sent;
    };
    const Case cases[] = {
        {"198.18.1.71", 0, "Firmware confirmed: the box answered with 2.2 from 198.18.1.61 (it was at 198.18.1.71).",
         "", true},
        {"198.18.1.62", 10, "", "Firmware not confirmed: the box answered with 2.1 from 198.18.1.62, not 2.2.", true},
        {"198.18.1.63", 10, "", "Firmware not confirmed: the box did not come back within 4 s.", true},
        {"198.18.1.64", 6, "", "Device does not exist or power off!", false},
    };
    // Side by side: each waits out seconds of its own.
    std::vector<std::future<ProgramResult>> runs;
    for (const Case& k : cases)
        runs.push_back(std::async(std::launch::async, [&image, &k] {
            return RunProgram({CliPath(), "upgrade", k.box, image, "--confirm", "2.2", "--confirm-seconds", "4"});
        }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.box);
        const ProgramResult r = runs[i].get();
        EXPECT_EQ(r.exitCode, k.exitCode) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, k.out)) << r.out;
        EXPECT_TRUE(Contains(r.err, k.err)) << r.err;
        EXPECT_EQ(Contains(r.out, "Firmware upgrade successful!"), k.sent) << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(sim.ReceivedPath("198.18.1.64")));
}

}  // namespace
