// SPDX-License-Identifier: MIT
// A dialog form: named by its component name, with the forms' look, and
// FormShow run at each showing the program asks for, not when the window
// system shows the dialog again (restored after being minimised, say).
#pragma once

#include <QDialog>

class FormDialog : public QDialog {
public:
    enum class Frame {
        Titled,      // a title bar with the system menu and a close button
        Borderless,  // no frame at all
    };

    FormDialog(QWidget* parent, Frame frame, const char* componentName);

protected:
    void showEvent(QShowEvent* event) override;
    virtual void FormShow() = 0;
};
