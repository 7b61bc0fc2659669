// SPDX-License-Identifier: MIT
// The upgrade progress dialog: a borderless window that runs one firmware
// upgrade from its first timer tick, shows a bar and a percentage label,
// reports the outcome in a message box and ends itself.
#pragma once

#include <QDialog>
#include <string>

class BevelPanel;
class QLabel;
class QProgressBar;
class QTimer;

// What the main window asks to upgrade. Held whole, so a long image path
// reaches the upgrade unshortened.
struct UpgradeRequest {
    std::string ipText;
    std::string imagePath;
    std::string password;
};

class TfrmProgress : public QDialog {
public:
    explicit TfrmProgress(QWidget* parent = nullptr);

    BevelPanel* Panel1;
    QProgressBar* ProgressBar1;
    QLabel* Label1;
    QTimer* Timer1;
    UpgradeRequest request;

protected:
    void showEvent(QShowEvent* event) override;
    // The upgrade cannot be cut short: Escape and close requests do nothing.
    void reject() override;

private:
    void FormShow();
    void Timer1Timer();
};

extern TfrmProgress* frmProgress;

// Moves the bar and the label of frmProgress to percent when it differs from
// what they show, and handles the pending window events once a window tick
// (ui/ProgressPacing.h).
void ProgressCallback(int percent);
