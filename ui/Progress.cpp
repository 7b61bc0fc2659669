// SPDX-License-Identifier: MIT
#include "ui/Progress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <chrono>
#include <thread>

#include "platform/socket_layer.h"
#include "ui/AppMessage.h"
#include "ui/BevelPanel.h"
#include "ui/Entries.h"
#include "ui/FormLook.h"
#include "ui/ModalResult.h"
#include "ui/Placement.h"
#include "ui/ProgressPacing.h"

TfrmProgress* frmProgress = nullptr;

namespace {

constexpr int kFirstTickMs = 10;
constexpr auto kPauseAfterSuccess = std::chrono::milliseconds(200);

ProgressPacing pacing;

void ShowPercent(TfrmProgress* form, int percent) {
    form->ProgressBar1->setValue(percent);
    form->Label1->setText("%" + QString::number(percent));
    form->Label1->adjustSize();
}

}  // namespace

void ProgressCallback(int percent) {
    if (pacing.Changes(percent))
        ShowPercent(frmProgress, percent);
    if (pacing.EventsDue(qmb::net::MsClock().NowMs()))
        QCoreApplication::processEvents();
    else
        QCoreApplication::sendPostedEvents();
}

TfrmProgress::TfrmProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("frmProgress");
    ApplyFormLook(this);
    setFixedSize(326, 80);

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(rect());

    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(16, 40, 289, 18);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);

    Label1 = new QLabel("%0", Panel1);
    Label1->setObjectName("Label1");
    Label1->move(136, 24);
    Label1->adjustSize();

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kFirstTickMs);
    connect(Timer1, &QTimer::timeout, this, &TfrmProgress::Timer1Timer);
}

void TfrmProgress::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmProgress::reject() {}

void TfrmProgress::FormShow() {
    CenterOnMainForm(this);
    Label1->setText("0%");
    Label1->adjustSize();
    ProgressBar1->setValue(0);
    pacing.Restart(qmb::net::MsClock().NowMs());
    Timer1->setInterval(kFirstTickMs);
    Timer1->start();
}

void TfrmProgress::Timer1Timer() {
    Timer1->stop();
    const int r = UpgradeEntry(request.ipText.c_str(), request.imagePath.c_str(),
                               request.password.c_str(), ProgressCallback);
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
