// SPDX-License-Identifier: MIT
// A dialog form: FormShow runs at each showing the program asks for, not
// when the window system shows the dialog again (restored after being
// minimised, say).
#pragma once

#include <QDialog>

class FormDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void showEvent(QShowEvent* event) override;
    virtual void FormShow() = 0;
};
