// SPDX-License-Identifier: MIT
// qmb520-boxsim: simulated boxes for the private test network, and the
// maker of test firmware images.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/datagram_layer.h"
#include "sim/make_image_command.h"
#include "sim/network_guard.h"
#include "sim/sim_config.h"
#include "sim/sim_options.h"
#include "sim/simulator.h"

namespace {

using qmb::sim::CommandLine;

// Exit status 1 for every command-line error, after pointing the user to --help.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "qmb520-boxsim: %s\nTry 'qmb520-boxsim --help'.\n", message.c_str());
    return 1;
}

// Two keys: the variable the sandbox sets, and the network itself, so that
// the variable set by hand on a real LAN is not enough.
bool InSandbox() {
    // Only the exact value "1" counts; any other value, or none, stops the program before the
    // adapters are even listed.
    const char* flag = std::getenv("QMB_SANDBOX");
    if (!flag || std::strcmp(flag, "1") != 0) {
        std::fputs("qmb520-boxsim: refusing to run outside the private network (QMB_SANDBOX=1 is not set)\n",
                   stderr);
        return false;
    }
    // Every adapter of the host is checked; a non-empty result is an address outside the range,
    // and the run stops.
    const std::string outside = qmb::sim::AddressOutsidePrivateNetwork(qmb::net::SystemDatagrams().ListAdapters());
    if (!outside.empty()) {
        std::fprintf(stderr,
                     "qmb520-boxsim: refusing to run outside the private network (%s lies outside 198.18.0.0/15)\n",
                     outside.c_str());
        return false;
    }
    return true;
}

int Serve(const qmb::sim::ServeOptions& o) {
    // Checked before anything else, so a refused run reads no file and opens no port.
    if (!InSandbox()) return 1;
    qmb::sim::SimulatorSettings settings;
    if (!o.configPath.empty()) {
        std::ifstream in(o.configPath, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "qmb520-boxsim: cannot read %s\n", o.configPath.c_str());
            return 1;
        }
        std::ostringstream text;
        // The whole file is read as bytes into one string; a parse error is printed with the
        // file's path and ends the run with status 1.
        text << in.rdbuf();
        qmb::sim::ConfigResult config = qmb::sim::ParseConfig(text.str());
        if (!config.error.empty()) {
            std::fprintf(stderr, "qmb520-boxsim: %s: %s\n", o.configPath.c_str(), config.error.c_str());
            return 1;
        }
        settings.boxes = std::move(config.boxes);
    }
    // Generated boxes follow those from the file; the order matters, since the first box holding
    // an address decides how its firmware listener is set up.
    for (auto& box : qmb::sim::GenerateBoxes(o.generatedBoxes, o.firstIp)) settings.boxes.push_back(std::move(box));
    settings.floodRate = o.floodRate;
    settings.receiveDir = o.receiveDir;
    return qmb::sim::RunSimulator(settings);
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0] is left out; only the arguments go to the parser.
    const CommandLine c = qmb::sim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!c.error.empty()) return UsageError(c.error);
    switch (c.mode) {
        case CommandLine::Mode::Help:
            std::fputs(qmb::sim::HelpText().c_str(), stdout);
            return 0;
        case CommandLine::Mode::Version:
            std::printf("qmb520-boxsim %s\nLicense: %s\n", QMB_VERSION, QMB_LICENSE);
            return 0;
        case CommandLine::Mode::MakeImage:
            return qmb::sim::MakeImageCommand(c.image);
        case CommandLine::Mode::Serve:
            // Serve is the only mode that leaves the switch; every other mode returns from inside
            // it.
            break;
    }
    return Serve(c.serve);
}
