// SPDX-License-Identifier: MIT
// The About box: icon, title and version, one OK button.
#pragma once

#include "ui/FormDialog.h"

class QLabel;
class QPushButton;

class TfrmAbout : public FormDialog {
public:
    // parent: the main window it stands over.
    explicit TfrmAbout(QWidget* parent);

    // Each widget's object name is its component name, given beside it.
    QLabel* iconPicture;    // Image1
    QLabel* titleLabel;     // Label1
    QLabel* versionLabel;   // Label2
    QPushButton* okButton;  // Button1

protected:
    void reject() override;

private:
    void FormShow() override;
};
