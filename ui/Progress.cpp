// SPDX-License-Identifier: MIT
#include "ui/Progress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <chrono>
#include <thread>

#include "ui/AppMessage.h"
#include "ui/BevelPanel.h"
#include "ui/Entries.h"
#include "ui/FormLook.h"
#include "ui/ModalResult.h"
#include "ui/Placement.h"

TfrmProgress* frmProgress = nullptr;

namespace {

constexpr int kFirstTickMs = 10;
constexpr auto kPauseAfterSuccess = std::chrono::milliseconds(200);

void ShowPercent(TfrmProgress* form, int percent) {
    form->progressBar->setValue(percent);
    form->percentLabel->setText("%" + QString::number(percent));
    form->percentLabel->adjustSize();
}

}  // namespace

void ProgressCallback(int percent) {
    ShowPercent(frmProgress, percent);
    QCoreApplication::processEvents();
}

TfrmProgress::TfrmProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("frmProgress");
    ApplyFormLook(this);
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
    upgradeTimer->setInterval(kFirstTickMs);
    connect(upgradeTimer, &QTimer::timeout, this, &TfrmProgress::Timer1Timer);
}

int TfrmProgress::Run(const UpgradeRequest& request) {
    request_ = request;
    return exec();
}

void TfrmProgress::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmProgress::reject() {}

void TfrmProgress::FormShow() {
    CenterOnMainForm(this);
    percentLabel->setText("0%");
    percentLabel->adjustSize();
    progressBar->setValue(0);
    upgradeTimer->setInterval(kFirstTickMs);
    upgradeTimer->start();
}

void TfrmProgress::Timer1Timer() {
    upgradeTimer->stop();
    const int r = UpgradeEntry(request_.ipText.c_str(), request_.imagePath.c_str(),
                               request_.password.c_str(), ProgressCallback);
    switch (r) {
    case 1:
        ShowPercent(this, 100);
        std::this_thread::sleep_for(kPauseAfterSuccess);
        ShowAppMessage("Firmware upgrade successful!", MessageKind::Information);
        break;
    case -2: ShowAppMessage("File does not exist!", MessageKind::Warning); break;
    case -3: ShowAppMessage("Unknown File format!", MessageKind::Warning); break;
    case -4: ShowAppMessage("Connect device error!", MessageKind::Warning); break;
    case -5: ShowAppMessage("File tramsmit error or password error!", MessageKind::Warning); break;
    default: break;
    }
    done(mrOk);
}
