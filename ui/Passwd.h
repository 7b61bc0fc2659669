// SPDX-License-Identifier: MIT
// The password dialog: one masked edit box; any text, the empty one
// included, is an answer.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

class TfrmPasswd : public QDialog {
public:
    explicit TfrmPasswd(QWidget* parent = nullptr);

    QPushButton* Button1;  // OK
    QPushButton* Button2;  // Cancel
    QLineEdit* Edit1;

protected:
    void showEvent(QShowEvent* event) override;
    // Escape, Cancel and the window's close button.
    void reject() override;

private:
    void FormShow();
};

extern TfrmPasswd* frmPasswd;
