// SPDX-License-Identifier: MIT
#include "ui/UtilityApplication.h"

#include <exception>

#include "ui/AppMessage.h"

UtilityApplication::UtilityApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool UtilityApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowExceptionMessage(QString::fromLocal8Bit(e.what()));
        return false;
    }
}
