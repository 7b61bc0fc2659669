// SPDX-License-Identifier: MIT
#include "ui/Passwd.h"

#include <QLineEdit>
#include <QPushButton>

#include "ui/ModalResult.h"
#include "ui/Placement.h"
#include "ui/TypedText.h"

// Lays out fixed positions; each widget's object name keeps its component name.
TfrmPasswd::TfrmPasswd(QWidget* parent)
    : FormDialog(parent, Frame::Titled, "frmPasswd") {
    setWindowTitle("Input the device password");
    setFixedSize(284, 75);

    okButton = new QPushButton("OK", this);
    okButton->setObjectName("Button1");
    okButton->setGeometry(192, 8, 75, 22);
    okButton->setDefault(true);
    // Only OK gives mrOk, the single result Ask accepts as an answer.
    connect(okButton, &QPushButton::clicked, this, [this] { done(mrOk); });

    cancelButton = new QPushButton("Cancel", this);
    cancelButton->setObjectName("Button2");
    cancelButton->setGeometry(192, 40, 75, 22);
    connect(cancelButton, &QPushButton::clicked, this, [this] { done(mrCancel); });

    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName("Edit1");
    passwordEdit->setGeometry(16, 16, 137, 21);
    // Input stops at 32 characters.
    passwordEdit->setMaxLength(32);
    passwordEdit->setEchoMode(QLineEdit::Password);
    // Mask with '*' whatever the style's own mask character is.
    passwordEdit->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");

    // Tab goes OK, Cancel, then the edit box.
    setTabOrder(okButton, cancelButton);
    setTabOrder(cancelButton, passwordEdit);
}

std::optional<std::string> TfrmPasswd::Ask() {
    passwordEdit->clear();
    // Any other result, including reject's mrCancel, means no answer, while an empty edit box
    // still yields an empty string.
    if (exec() != mrOk)
        return std::nullopt;
    return TypedText(passwordEdit);
}

// Routes Escape and the close button to mrCancel so Ask sees a cancel.
void TfrmPasswd::reject() { done(mrCancel); }

// Centred on every showing; focus ends on the edit box, so typing goes straight into it.
void TfrmPasswd::FormShow() {
    CenterOnMainForm(*parentWidget(), this);
    cancelButton->setFocus();
    passwordEdit->setFocus();
}
