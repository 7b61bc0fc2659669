// SPDX-License-Identifier: MIT
// What the window tests stand on: the main window with its dialogs on fake
// device operations, its messages ready to be recorded, the forms by their
// component names, and the LAN of two boxes that the main window's commands
// are tried against.
#pragma once

#include <QDialog>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "protocol/network_context.h"
#include "tests/support/box_lan.h"
#include "tests/support/virtual_lan.h"
#include "tests/ui/FakeOperations.h"
#include "ui/AppMessage.h"
#include "ui/Main.h"

class TfrmManyUpgrade;

namespace qmb::test {

// The base of a window test. Its initTestCase opens the window and its
// cleanupTestCase closes it, for every test class without slots of its own
// by those names.
class WindowFixture : public QObject {
    Q_OBJECT
    AppMessages ownMessages_;  // before the reference to it

private slots:
    void initTestCase() { QVERIFY(OpenWindow()); }
    void cleanupTestCase() { CloseWindow(); }

protected:
    WindowFixture() : appMessages(ownMessages_) {}
    // messages: the application object's, where it shows an exception.
    explicit WindowFixture(AppMessages& messages) : appMessages(messages) {}

    // Creates the forms on ops (ui/Startup.h) and, when show, shows the
    // main window; false when it did not come up on the display.
    [[nodiscard]] bool OpenWindow(bool show = true);
    void CloseWindow();
    // The many-box upgrade dialog the main window's command has open, if
    // any. (The forms declare no meta-object of their own, so it is found
    // by name.)
    TfrmManyUpgrade* OpenDialog() const;

    FakeOperations ops;
    // Where the forms' messages go: a test records them with an
    // AppMessageRecorder.
    AppMessages& appMessages;
    std::unique_ptr<TfrmMain> window;
    TfrmMain* frmMain = nullptr;
    TfrmSearch* frmSearch = nullptr;
    TfrmIP* frmIP = nullptr;
    TfrmPasswd* frmPasswd = nullptr;
    TfrmProgress* frmProgress = nullptr;
    TfrmAbout* frmAbout = nullptr;
};

// The process's network context on a virtual LAN for as long as it lives,
// with an empty device table: North (198.18.1.10) without a password and
// South (198.18.1.11) with one.
struct TwoBoxLan {
    TwoBoxLan();
    ~TwoBoxLan();
    VirtualLan lan;
    BoxLan boxes;
    qmb::net::ScopedPlatform platform;
};

// The texts of the messages recorded, in order.
QStringList Texts(const AppMessageRecorder& recorder);

// Runs act once the dialog's modal loop is running, then returns the result.
inline int ExecWith(QDialog* dialog, std::function<void()> act) {
    QTimer::singleShot(0, dialog, std::move(act));
    return dialog->exec();
}

}  // namespace qmb::test
