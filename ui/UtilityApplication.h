// SPDX-License-Identifier: MIT
// The application object. An exception that escapes one event's handler is
// shown with the exception display of the messages it is given, and the
// message loop goes on.
#pragma once

#include <QApplication>

class AppMessages;

class UtilityApplication : public QApplication {
public:
    UtilityApplication(int& argc, char** argv, AppMessages& messages);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    AppMessages& messages_;
};
