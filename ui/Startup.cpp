// SPDX-License-Identifier: MIT
#include "ui/Startup.h"

#include <QApplication>
#include <exception>

#include "ui/About.h"
#include "ui/AppMessage.h"
#include "ui/AppTitle.h"
#include "ui/FormLook.h"
#include "ui/Inputip.h"
#include "ui/Main.h"
#include "ui/Passwd.h"
#include "ui/Progress.h"
#include "ui/Search.h"
#include "ui/WindowWaits.h"

std::function<void(const char*)> beforeFormCreated;

namespace {

template <typename Form>
void Create(Form*& global, const char* name, QWidget* owner) {
    if (beforeFormCreated)
        beforeFormCreated(name);
    global = new Form(owner);
}

}  // namespace

void CreateForms() {
    // From here on the device operations run under the window.
    WaitInPollForTheWindow();
    Create(frmMain, "frmMain", nullptr);
    // The dialogs belong to the main window: they stand over it and go
    // with it.
    Create(frmSearch, "frmSearch", frmMain);
    Create(frmIP, "frmIP", frmMain);
    Create(frmPasswd, "frmPasswd", frmMain);
    Create(frmProgress, "frmProgress", frmMain);
    Create(frmAbout, "frmAbout", frmMain);
}

void DestroyForms() {
    delete frmMain;
    frmMain = nullptr;
    frmSearch = nullptr;
    frmIP = nullptr;
    frmPasswd = nullptr;
    frmProgress = nullptr;
    frmAbout = nullptr;
}

int RunShell(int (*messageLoop)()) {
    try {
        QApplication::setApplicationName(QString::fromLatin1(AppTitle));
        QApplication::setWindowIcon(AppIcon());
        CreateForms();
        frmMain->show();
        messageLoop();
    } catch (const std::exception& e) {
        ShowExceptionMessage(QString::fromLocal8Bit(e.what()));
    }
    DestroyForms();
    return 0;
}
