// SPDX-License-Identifier: MIT
// The password dialog: one masked edit box; any text, the empty one
// included, is an answer.
#pragma once

#include <optional>
#include <string>

#include "ui/FormDialog.h"

class QLineEdit;
class QPushButton;

class TfrmPasswd : public FormDialog {
public:
    // parent: the main window it stands over.
    explicit TfrmPasswd(QWidget* parent);

    // Clears the edit box and shows the dialog modally: the password typed
    // once the operator has pressed OK, none when the dialog was cancelled.
    std::optional<std::string> Ask();

    // Each widget's object name is its component name, given beside it.
    QPushButton* okButton;      // Button1
    QPushButton* cancelButton;  // Button2
    QLineEdit* passwordEdit;    // Edit1

protected:
    // Escape, Cancel and the window's close button.
    void reject() override;

private:
    void FormShow() override;
};
