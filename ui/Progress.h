// SPDX-License-Identifier: MIT
// The upgrade progress dialog: a borderless window that runs one firmware
// upgrade from its first timer tick, shows a bar and a percentage label,
// reports the outcome in a message box and ends itself.
#pragma once

#include <string>

#include "ui/FormDialog.h"
#include "ui/ProgressPacing.h"

class AppMessages;
class BevelPanel;
class DeviceOperations;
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

class TfrmProgress : public FormDialog {
public:
    // ops: whose upgrade it runs; messages: where its outcome goes;
    // parent: the main window it stands over.
    TfrmProgress(DeviceOperations& ops, AppMessages& messages, QWidget* parent);

    // Shows the dialog modally; it runs the upgrade of request and reports
    // the outcome itself. Always mrOk.
    int Run(const UpgradeRequest& request);

    // Each widget's object name is its component name, given beside it.
    BevelPanel* panel;          // Panel1
    QProgressBar* progressBar;  // ProgressBar1
    QLabel* percentLabel;       // Label1
    QTimer* upgradeTimer;       // Timer1: starts the upgrade once the dialog is shown

protected:
    // The upgrade cannot be cut short: Escape and close requests do nothing.
    void reject() override;

private:
    void FormShow() override;
    void Timer1Timer();
    // The upgrade's progress report: moves the bar and the label to percent
    // when it differs from what they show, and handles the pending window
    // events once a window tick (ui/ProgressPacing.h).
    void OnProgress(int percent);
    // Runs between the parts of the image load, before the first report:
    // the window's events once a tick, as OnProgress handles them. The
    // dialog is already shown modally and has no control to act on, so
    // nothing the operator does can start a second upgrade meanwhile.
    void HandleEventsOnceATick();

    DeviceOperations& ops_;
    AppMessages& messages_;
    UpgradeRequest request_;
    ProgressPacing pacing_;
};
