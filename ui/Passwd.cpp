// SPDX-License-Identifier: MIT
#include "ui/Passwd.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "ui/FormLook.h"
#include "ui/ModalResult.h"
#include "ui/Placement.h"

TfrmPasswd* frmPasswd = nullptr;

TfrmPasswd::TfrmPasswd(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("frmPasswd");
    ApplyFormLook(this);
    setWindowTitle("Input the device password");
    setFixedSize(284, 75);

    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(192, 8, 75, 22);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { done(mrOk); });

    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(192, 40, 75, 22);
    connect(Button2, &QPushButton::clicked, this, [this] { done(mrCancel); });

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(16, 16, 137, 21);
    Edit1->setMaxLength(32);
    Edit1->setEchoMode(QLineEdit::Password);
    // Mask with '*' whatever the style's own mask character is.
    Edit1->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");

    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Edit1);
}

void TfrmPasswd::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmPasswd::reject() { done(mrCancel); }

void TfrmPasswd::FormShow() {
    CenterOnMainForm(this);
    Button2->setFocus();
    Edit1->setFocus();
}
