// SPDX-License-Identifier: MIT
#include "ui/Inputip.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <optional>

#include "platform/ipv4_text.h"
#include "ui/AppMessage.h"
#include "ui/FormLook.h"
#include "ui/ModalResult.h"
#include "ui/Placement.h"

TfrmIP* frmIP = nullptr;

bool IsUsableAddressText(const QString& text) {
    const std::optional<uint32_t> address = qmb::net::ParseIpv4(text.toLocal8Bit().toStdString());
    return address && *address != 0 && *address != qmb::net::kAddressNone;
}

TfrmIP::TfrmIP(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("frmIP");
    ApplyFormLook(this);
    setWindowTitle("Input the IP address");
    setFixedSize(283, 78);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(16, 16, 137, 21);
    Edit1->setMaxLength(15);
    connect(Edit1, &QLineEdit::textChanged, this, &TfrmIP::Edit1Change);

    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(192, 8, 75, 22);
    Button1->setDefault(true);
    Button1->setEnabled(false);
    connect(Button1, &QPushButton::clicked, this, &TfrmIP::Button1Click);

    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(192, 40, 75, 22);
    connect(Button2, &QPushButton::clicked, this, [this] { done(mrCancel); });

    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);
}

void TfrmIP::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmIP::reject() { done(mrCancel); }

void TfrmIP::FormShow() {
    CenterOnMainForm(this);
    Button2->setFocus();
    Edit1->setFocus();
}

void TfrmIP::Edit1Change() { Button1->setEnabled(Edit1->text().length() > 0); }

void TfrmIP::Button1Click() {
    const QString text = Edit1->text();
    if (!IsUsableAddressText(text)) {
        // The typed text goes in as it is, never read as a format.
        ShowAppMessage("Invalidate IP address [" + text + "]", MessageKind::Warning);
        return;
    }
    done(mrOk);
}
