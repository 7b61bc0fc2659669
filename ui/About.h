// SPDX-License-Identifier: MIT
// The About box: icon, title and version, one OK button.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TfrmAbout : public QDialog {
public:
    // parent: the main window it stands over.
    explicit TfrmAbout(QWidget* parent);

    // Each widget's object name is its component name, given beside it.
    QLabel* iconPicture;    // Image1
    QLabel* titleLabel;     // Label1
    QLabel* versionLabel;   // Label2
    QPushButton* okButton;  // Button1

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void FormShow();
};
