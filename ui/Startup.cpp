// SPDX-License-Identifier: MIT
#include "ui/Startup.h"

#include <QApplication>
#include <exception>

#include "ui/AppMessage.h"
#include "ui/AppTitle.h"
#include "ui/FormLook.h"

std::unique_ptr<TfrmMain> CreateForms(DeviceOperations& ops, AppMessages& messages,
                                      const BeforeFormCreated& before) {
    if (before)
        before("frmMain");
    return std::make_unique<TfrmMain>(ops, messages, before);
}

int RunShell(DeviceOperations& ops, AppMessages& messages, int (*messageLoop)(), const BeforeFormCreated& before) {
    // Outlives the guard, so that the main window is still there while an
    // exception from the loop is shown.
    std::unique_ptr<TfrmMain> forms;
    try {
        QApplication::setApplicationName(QString::fromLatin1(AppTitle));
        QApplication::setWindowIcon(AppIcon());
        forms = CreateForms(ops, messages, before);
        forms->show();
        messageLoop();
    } catch (const std::exception& e) {
        messages.ShowExceptionMessage(QString::fromLocal8Bit(e.what()));
    }
    forms.reset();
    return 0;
}
