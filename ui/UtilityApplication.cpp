// SPDX-License-Identifier: MIT
#include "ui/UtilityApplication.h"

#include <exception>

#include "ui/AppMessage.h"

UtilityApplication::UtilityApplication(int& argc, char** argv, AppMessages& messages)
    : QApplication(argc, argv), messages_(messages) {}

// Only std::exception is caught. Returning false reports the event as unhandled, and the loop goes
// on with the next event.
bool UtilityApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // what() is read in the local 8-bit encoding.
        messages_.ShowExceptionMessage(QString::fromLocal8Bit(e.what()));
        return false;
    }
}
