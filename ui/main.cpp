// SPDX-License-Identifier: MIT
// qmb520-utility: the window that finds the boxes, changes a box's address
// and upgrades its firmware. It takes no arguments and keeps no settings;
// --version alone is answered, before any display is opened.
#include <cstdio>
#include <cstring>

#include "protocol/network_context.h"
#include "ui/AppMessage.h"
#include "ui/DeviceOperations.h"
#include "ui/Startup.h"
#include "ui/UtilityApplication.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("qmb520-utility %s\nLicense: %s\n", QMB_VERSION, QMB_LICENSE);
        return 0;
    }
    AppMessages messages;
    UtilityApplication app(argc, argv, messages);
    NetworkOperations operations(DefaultNetwork());
    return RunShell(operations, messages, &QApplication::exec);
}
