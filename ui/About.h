// SPDX-License-Identifier: MIT
// The About box: icon, title and version, one OK button.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TfrmAbout : public QDialog {
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void FormShow();
};

extern TfrmAbout* frmAbout;
