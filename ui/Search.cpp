// SPDX-License-Identifier: MIT
#include "ui/Search.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

#include "ui/BevelPanel.h"
#include "ui/DeviceOperations.h"
#include "ui/ModalResult.h"
#include "ui/Placement.h"

namespace {

constexpr int kSearchSeconds = 5;
constexpr int kFirstTickMs = 10;
constexpr int kFrameMs = 250;

QLabel* MakePicture(QWidget* parent, const char* name, const char* resource) {
    auto* picture = new QLabel(parent);
    picture->setObjectName(name);
    picture->setPixmap(QPixmap(resource));
    picture->setGeometry(BevelPanel::kInset, BevelPanel::kInset, 425, 73);
    picture->setAlignment(Qt::AlignCenter);
    return picture;
}

}  // namespace

void PumpMessages() { QCoreApplication::processEvents(); }

TfrmSearch::TfrmSearch(DeviceOperations& ops, QWidget* parent)
    : FormDialog(parent, Frame::Borderless, "frmSearch"), ops_(ops) {

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kFrameMs);
    connect(Timer1, &QTimer::timeout, this, &TfrmSearch::Timer1Timer);

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName("Panel1");
    // Created in this order, so Image2 starts in front.
    Image1 = MakePicture(Panel1, "Image1", ":/pictures/search1.png");
    Image3 = MakePicture(Panel1, "Image3", ":/pictures/search2.png");
    Image2 = MakePicture(Panel1, "Image2", ":/pictures/search3.png");

    const int side = 2 * BevelPanel::kInset;
    Panel1->setGeometry(0, 0, 425 + side, 73 + side);
    setFixedSize(Panel1->size());
}

void TfrmSearch::reject() {}

void TfrmSearch::FormShow() {
    CenterOnMainForm(*parentWidget(), this);
    searchStarted = 0;
    Image1->raise();
    Timer1->setInterval(kFirstTickMs);
    Timer1->start();
}

void TfrmSearch::Timer1Timer() {
    if (searchStarted == 0) {
        searchStarted = 1;
        // Changing the interval of the running timer restarts it under a new
        // id; only then are its ticks delivered inside the nested event
        // processing of PumpMessages while this handler is still running.
        Timer1->setInterval(kFrameMs);
        ops_.SearchAll(kSearchSeconds, PumpMessages);
        Timer1->stop();
        done(mrOk);
        return;
    }
    QLabel* const cycle[3] = {Image1, Image2, Image3};
    // The count wraps rather than overflows, and a wrapped (negative) count
    // still picks one of the three.
    cycle[(frameCounter % 3 + 3) % 3]->raise();
    frameCounter = static_cast<int32_t>(static_cast<uint32_t>(frameCounter) + 1u);
}
