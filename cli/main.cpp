// SPDX-License-Identifier: MIT
// qmb520: the command-line companion of the utility, for scripts.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/command_kit.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "platform/arguments.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"

namespace {

// Entry point of qmb520. It prepares the terminal, ignores closed pipes, reads the arguments as
// UTF-8 and passes the first word to the matching command in kCommands. After the command returns,
// a failed write to standard output becomes exit code 9. Help and version are printed before
// WaitInPoll is called. No command word, or an unknown one, is a usage error reported on standard
// error.
const char* const kUsage =
    "Usage: qmb520 COMMAND [ARGS...]\n"
    "Finds the device servers on the LAN, changes a box's IP address and\n"
    "loads firmware into a box.\n"
    "\n"
    "Commands:\n"
    "  search        broadcast a search and list every box that answers\n"
    "  find          ask one IP address\n"
    "  set-ip        give a box a new IP address until it restarts\n"
    "  image         verify a firmware image file\n"
    "  upgrade       load a firmware image into a box\n"
    "  upgrade-many  load a firmware image into many boxes at once\n"
    "  set-ip-many   give many boxes new IP addresses from a plan\n"
    "  interfaces    list the network adapters a search goes out on\n"
    "\n"
    "'qmb520 COMMAND --help' describes a command. --version prints the version\n"
    "and the licence.\n"
    "\n"
    "Exit codes: 0 success, 1 usage error, 2 file does not exist, 3 unknown file\n"
    "format, 4 connect error, 5 transmit or password error (upgrade), 6 device\n"
    "does not exist or power off, 7 password error (set-ip), 8 some boxes failed\n"
    "(upgrade-many, set-ip-many; each box's own result is in the output), 9\n"
    "standard output could not be written, 10 not confirmed (upgrade --confirm:\n"
    "the box did not come back with the version), 11 the search request could\n"
    "not be sent on any adapter (search), 130, 143, 129 or 131 interrupted by\n"
    "SIGINT, SIGTERM, SIGHUP or SIGQUIT (a transfer's connection is reset), 148,\n"
    "149 or 150 stopped by SIGTSTP, SIGTTIN or SIGTTOU during a transfer, then\n"
    "continued (the transfers were reset before the stop).\n";

// One command word and the function that runs it with the words that follow it.
struct Command {
    const char* name;
    int (*run)(const Args&);
};

// Searched in order by exact name; the first match runs.
const Command kCommands[] = {
    {"search", SearchCommand}, {"find", FindCommand},       {"set-ip", SetIpCommand},
    {"image", ImageCommand},   {"upgrade", UpgradeCommand}, {"upgrade-many", UpgradeManyCommand},
    {"set-ip-many", SetIpManyCommand}, {"interfaces", InterfacesCommand},
};

// Output that did not get written is a failure, not a success; a reader
// that has gone away (a closed pipe) needs no message. Its writes may have
// failed long before, leaving nothing to fail now: the pipe is asked.
int FinishOutput(int code) {
    // errno is cleared first so that a value left by earlier calls is not reported as the cause of
    // this flush's failure.
    errno = 0;
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    // The pipe is asked only when the flush or an earlier write failed; a reader that is gone
    // makes the failure silent.
    const bool readerGone = !written && qmb::platform::ReaderGone(qmb::platform::StandardStream::Output);
    // stdout is closed even after a failure, so an error that only shows on close also counts as
    // unwritten output.
    const bool closed = std::fclose(stdout) == 0;
    if (written && closed) return code;
    // errno here may come from the flush or the close; when it is zero, the message is printed
    // without a reason.
    const int error = errno;
    if (error != EPIPE && !readerGone) {
        std::fprintf(stderr, "qmb520: cannot write standard output%s%s\n", error ? ": " : "",
                     error ? std::strerror(error) : "");
    }
    // Only a success turns into 9; a command's own failure code wins, so 6 stays 6 even when
    // output also failed.
    return code == kExitOk ? kExitOutput : code;
}

int Run(const Args& words) {
    if (words.empty()) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::string& first = words[0];
    // Top-level help goes to stdout with exit code 0, while the usage printed for a missing
    // command goes to stderr with 1.
    if (first == "--help" || first == "-h" || first == "help") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("qmb520 %s\nLicense: %s\n", QMB_VERSION, QMB_LICENSE);
        return kExitOk;
    }
    // Reached only when the first word is neither help nor version, and before any command runs.
    WaitInPoll();
    for (const Command& c : kCommands) {
        // The command gets only the words after its name, so its CommandLine never sees the
        // command word.
        if (first == c.name) return c.run(Args(words.begin() + 1, words.end()));
    }
    std::fprintf(stderr, "qmb520: unknown command '%s'\nTry 'qmb520 --help'.\n", first.c_str());
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    qmb::platform::PrepareTerminal();
    // A closed pipe must not end a transfer half-way: its writes fail
    // instead, and FinishOutput tells.
    qmb::platform::IgnoreClosedPipes();
    // Run's exit code goes through FinishOutput, so output that failed to flush still changes the
    // exit code.
    return FinishOutput(Run(qmb::platform::Utf8Arguments(argc, argv)));
}
