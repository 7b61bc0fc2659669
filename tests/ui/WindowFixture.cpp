// SPDX-License-Identifier: MIT
#include "tests/ui/WindowFixture.h"

#include <QtTest>

#include "protocol/channel.h"
#include "protocol/device_table.h"
#include "ui/ManyUpgrade.h"
#include "ui/Startup.h"

namespace qmb::test {

// CreateForms returns the owned main window; the five dialog pointers are read from it and stay
// valid only while window holds it.
bool WindowFixture::OpenWindow(bool show) {
    window = CreateForms(ops, appMessages);
    frmMain = window.get();
    frmSearch = window->searchDialog;
    frmIP = window->ipDialog;
    frmPasswd = window->passwordDialog;
    frmProgress = window->progressDialog;
    frmAbout = window->aboutDialog;
    // Without show there is no display check, so the result is true.
    if (!show)
        return true;
    frmMain->show();
    return QTest::qWaitForWindowExposed(frmMain);
}

void WindowFixture::CloseWindow() {
    // The window is released first, then every pointer is nulled so none points into the destroyed
    // forms.
    window.reset();
    frmMain = nullptr;
    frmSearch = nullptr;
    frmIP = nullptr;
    frmPasswd = nullptr;
    frmProgress = nullptr;
    frmAbout = nullptr;
}

TfrmManyUpgrade* WindowFixture::OpenDialog() const {
    // Found by object name and cast with static_cast, as the forms have no meta-object for
    // qobject_cast; null when no such dialog is open.
    return static_cast<TfrmManyUpgrade*>(frmMain->findChild<QDialog*>("frmManyUpgrade"));
}

QStringList Texts(const AppMessageRecorder& recorder) {
    QStringList texts;
    for (const AppMessage& m : recorder.messages)
        texts << m.text;
    return texts;
}

TwoBoxLan::TwoBoxLan() : boxes(lan), platform(lan, lan) {
    // The device socket and table are cleared before the boxes are added and again on destruction,
    // so no test sees another's devices or socket.
    ForgetDeviceSocket();
    ClearDeviceTable();
    boxes.Add(MakeBox("North", 1, "198.18.1.10"));
    boxes.Add(MakeBox("South", 2, "198.18.1.11", "secret"));
}

TwoBoxLan::~TwoBoxLan() {
    ForgetDeviceSocket();
    ClearDeviceTable();
}

}  // namespace qmb::test
