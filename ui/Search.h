// SPDX-License-Identifier: MIT
// The search dialog: a borderless, animated window that runs a broadcast
// search from its first timer tick and ends itself when the search is over.
#pragma once

#include <cstdint>

#include "ui/FormDialog.h"

class BevelPanel;
class DeviceOperations;
class QLabel;
class QTimer;

class TfrmSearch : public FormDialog {
public:
    // ops: whose search it runs; parent: the main window it stands over.
    TfrmSearch(DeviceOperations& ops, QWidget* parent);

    QTimer* Timer1;
    BevelPanel* Panel1;
    QLabel* Image1;  // one dot
    QLabel* Image3;  // two dots
    QLabel* Image2;  // three dots

    // 0 until the first tick of the current showing has begun the search.
    int32_t searchStarted = 0;
    // Animation ticks so far, over all searches of this dialog.
    int32_t frameCounter = 0;

protected:
    // The search cannot be cut short: Escape and close requests do nothing.
    void reject() override;

private:
    void FormShow() override;
    void Timer1Timer();

    DeviceOperations& ops_;
};

// Handles every pending window event, then returns.
void PumpMessages();
