// qmb520-utility: the window that finds the boxes, changes a box's address
// and upgrades its firmware. It takes no arguments and keeps no settings.
#include "ui/Startup.h"
#include "ui/UtilityApplication.h"

int main(int argc, char** argv) {
    UtilityApplication app(argc, argv);
    return RunShell(&QApplication::exec);
}
