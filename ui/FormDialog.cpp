// SPDX-License-Identifier: MIT
#include "ui/FormDialog.h"

#include <QShowEvent>

#include "ui/FormLook.h"

namespace {

// Builds the dialog forms' base: window flags chosen by Frame, the object name and the shared look
// at construction, and FormShow run only on non-spontaneous shows.
Qt::WindowFlags FlagsOf(FormDialog::Frame frame) {
    if (frame == FormDialog::Frame::Borderless)
        return Qt::Dialog | Qt::FramelessWindowHint;
    // CustomizeWindowHint keeps the default minimise and maximise buttons off.
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
}

}  // namespace

FormDialog::FormDialog(QWidget* parent, Frame frame, const char* componentName) : QDialog(parent, FlagsOf(frame)) {
    setObjectName(componentName);
    ApplyFormLook(this);
}

void FormDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}
