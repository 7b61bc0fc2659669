// SPDX-License-Identifier: MIT
#include "ui/Progress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <chrono>
#include <optional>
#include <thread>

#include "ui/AppMessage.h"
#include "ui/BevelPanel.h"
#include "ui/DeviceOperations.h"
#include "ui/ModalResult.h"
#include "ui/Placement.h"
#include "upgrade/upgrade_result.h"

namespace {

constexpr int kFirstTickMs = 10;
// Holds the window's thread for 200 ms after a successful upgrade, with the bar set to 100.
constexpr auto kPauseAfterSuccess = std::chrono::milliseconds(200);

void ShowPercent(TfrmProgress* form, int percent) {
    form->progressBar->setValue(percent);
    // The label is resized after each text change so it fits the new width.
    form->percentLabel->setText("%" + QString::number(percent));
    form->percentLabel->adjustSize();
}

}  // namespace

void TfrmProgress::OnProgress(int percent) {
    // Repaints only when the value changes, or on the first report after a Restart.
    if (pacing_.Changes(percent))
        ShowPercent(this, percent);
    HandleEventsOnceATick();
}

void TfrmProgress::HandleEventsOnceATick() {
    // Full event handling at most once a window tick; between ticks, only posted events are
    // delivered.
    if (pacing_.EventsDue(ops_.NowMs()))
        QCoreApplication::processEvents();
    else
        QCoreApplication::sendPostedEvents();
}

TfrmProgress::TfrmProgress(DeviceOperations& ops, AppMessages& messages, QWidget* parent)
    : FormDialog(parent, Frame::Borderless, "frmProgress"), ops_(ops), messages_(messages) {
    setFixedSize(326, 80);

    panel = new BevelPanel(this);
    panel->setObjectName("Panel1");
    panel->setGeometry(rect());

    progressBar = new QProgressBar(panel);
    progressBar->setObjectName("ProgressBar1");
    progressBar->setGeometry(16, 40, 289, 18);
    progressBar->setRange(0, 100);
    progressBar->setTextVisible(false);

    percentLabel = new QLabel("%0", panel);
    percentLabel->setObjectName("Label1");
    percentLabel->move(136, 24);
    percentLabel->adjustSize();

    upgradeTimer = new QTimer(this);
    upgradeTimer->setObjectName("Timer1");
    // A short first tick starts the upgrade just after exec shows the dialog.
    upgradeTimer->setInterval(kFirstTickMs);
    connect(upgradeTimer, &QTimer::timeout, this, &TfrmProgress::Timer1Timer);
}

int TfrmProgress::Run(const UpgradeRequest& request) {
    request_ = request;
    return exec();
}

// Left empty so Escape and close requests are ignored while the upgrade runs.
void TfrmProgress::reject() {}

void TfrmProgress::FormShow() {
    CenterOnMainForm(*parentWidget(), this);
    percentLabel->setText("0%");
    percentLabel->adjustSize();
    progressBar->setValue(0);
    // Makes the first report show whatever its value and starts the tick count from this showing.
    pacing_.Restart(ops_.NowMs());
    upgradeTimer->setInterval(kFirstTickMs);
    upgradeTimer->start();
}

void TfrmProgress::Timer1Timer() {
    // Stopped first, because Upgrade runs inside this handler and its callbacks process events;
    // otherwise another tick could arrive there.
    upgradeTimer->stop();
    // A code that is no upgrade result shows no message.
    const std::optional<UpgradeResult> r = UpgradeResultOf(ops_.Upgrade(
        request_.ipText.c_str(), request_.imagePath.c_str(), request_.password.c_str(),
        [this](int percent) { OnProgress(percent); }, [this] { HandleEventsOnceATick(); }));
    // r is empty for a code that is no upgrade result, and then it equals nothing.
    if (r == UpgradeResult::Done) {
        ShowPercent(this, 100);
        std::this_thread::sleep_for(kPauseAfterSuccess);
    }
    if (r)
        messages_.ShowAppMessage(UpgradeResultText(*r),
                       r == UpgradeResult::Done ? MessageKind::Information : MessageKind::Warning);
    // Ends with mrOk whatever the outcome, since the message box has already reported it.
    done(mrOk);
}
