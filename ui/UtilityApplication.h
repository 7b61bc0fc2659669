// SPDX-License-Identifier: MIT
// The application object. An exception that escapes one event's handler is
// shown with the exception display, and the message loop goes on.
#pragma once

#include <QApplication>

class UtilityApplication : public QApplication {
public:
    UtilityApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
