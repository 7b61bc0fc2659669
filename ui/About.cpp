// SPDX-License-Identifier: MIT
#include "ui/About.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "ui/AppTitle.h"
#include "ui/FormLook.h"
#include "ui/ModalResult.h"
#include "ui/Placement.h"

TfrmAbout* frmAbout = nullptr;

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("frmAbout");
    ApplyFormLook(this);
    setWindowTitle("About");
    setFixedSize(358, 76);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(16, 16, 32, 32);
    Image1->setPixmap(AppIcon().pixmap(32, 32));

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->move(64, 16);

    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    Label2->move(64, 40);

    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(272, 16, 75, 22);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { done(mrOk); });
}

void TfrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// The window's close button.
void TfrmAbout::reject() { done(mrCancel); }

void TfrmAbout::FormShow() {
    CenterOnMainForm(this);
    Label1->setText(QString::fromLatin1(AppTitle));
    Label1->adjustSize();
    Label2->setText(QString::fromLatin1(AppVersionText));
    Label2->adjustSize();
}
