// SPDX-License-Identifier: MIT
#include "ui/Inputip.h"

#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "platform/ipv4_text.h"
#include "ui/AppMessage.h"
#include "ui/ModalResult.h"
#include "ui/Placement.h"
#include "ui/TypedText.h"

// Implements the IP address dialog and its acceptance rule. IsUsableAddressText parses the text as
// IPv4 and refuses 0 and kAddressNone. Button1Click applies that rule, then the caller's
// AddressRefusal, shows either refusal through AppMessages and keeps the dialog open. Ask clears
// the edit, installs the refusal for this showing only, runs the dialog modally and returns the
// typed text only when the dialog closed with mrOk.
bool IsUsableAddressText(const QString& text) {
    const std::optional<uint32_t> address = qmb::net::ParseIpv4(text.toLocal8Bit().toStdString());
    return address && *address != 0 && *address != qmb::net::kAddressNone;
}

TfrmIP::TfrmIP(AppMessages& messages, QWidget* parent)
    : FormDialog(parent, Frame::Titled, "frmIP"),
      messages_(messages) {
    setWindowTitle("Input the IP address");
    setFixedSize(283, 78);

    addressEdit = new QLineEdit(this);
    addressEdit->setObjectName("Edit1");
    addressEdit->setGeometry(16, 16, 137, 21);
    addressEdit->setMaxLength(15);
    connect(addressEdit, &QLineEdit::textChanged, this, &TfrmIP::Edit1Change);

    okButton = new QPushButton("OK", this);
    okButton->setObjectName("Button1");
    okButton->setGeometry(192, 8, 75, 22);
    okButton->setDefault(true);
    okButton->setEnabled(false);
    connect(okButton, &QPushButton::clicked, this, &TfrmIP::Button1Click);

    cancelButton = new QPushButton("Cancel", this);
    cancelButton->setObjectName("Button2");
    cancelButton->setGeometry(192, 40, 75, 22);
    connect(cancelButton, &QPushButton::clicked, this, [this] { done(mrCancel); });

    setTabOrder(addressEdit, okButton);
    setTabOrder(okButton, cancelButton);
}

std::optional<std::string> TfrmIP::Ask(AddressRefusal refusal) {
    addressEdit->clear();  // which also disables OK
    refusal_ = std::move(refusal);
    const int result = exec();
    // Cleared after the showing, so a later Ask without a refusal does not reuse this one.
    refusal_ = nullptr;
    if (result != mrOk)
        return std::nullopt;
    return TypedText(addressEdit);
}

// Escape, Cancel and the close button all end with mrCancel, which Ask treats as no address.
void TfrmIP::reject() { done(mrCancel); }

void TfrmIP::FormShow() {
    CenterOnMainForm(*parentWidget(), this);
    cancelButton->setFocus();
    addressEdit->setFocus();
}

// Any non-empty text enables OK; whether it is an address is checked only on the click.
void TfrmIP::Edit1Change() { okButton->setEnabled(addressEdit->text().length() > 0); }

void TfrmIP::Button1Click() {
    const QString text = addressEdit->text();
    if (!IsUsableAddressText(text)) {
        // The typed text goes in as it is, never read as a format.
        messages_.ShowAppMessage("Invalidate IP address [" + text + "]", MessageKind::Warning);
        return;
    }
    // The caller's refusal is asked only after the dialog's own check has passed, so it always
    // gets a parseable, non-zero, non-broadcast text.
    if (const QString why = refusal_ ? refusal_(text) : QString(); !why.isEmpty()) {
        messages_.ShowAppMessage(why, MessageKind::Warning);
        return;
    }
    done(mrOk);
}
