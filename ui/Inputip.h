// SPDX-License-Identifier: MIT
// The IP address dialog: one edit box, OK only while it holds text, and a
// text that is no dotted-decimal address of four parts (platform/ipv4_text.h),
// or that reads as 0 or as the broadcast address, is refused with a message.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "ui/FormDialog.h"

class AppMessages;
class QLineEdit;
class QPushButton;

// Why a caller refuses an address the dialog itself accepts (the text as
// typed in, the message out), or an empty text when it takes it.
using AddressRefusal = std::function<QString(const QString& typed)>;

class TfrmIP : public FormDialog {
public:
    // messages: where its refusals go; parent: the main window it stands
    // over.
    TfrmIP(AppMessages& messages, QWidget* parent);

    // Clears the edit box and shows the dialog modally: the address as
    // typed once the operator has given one the dialog accepts, none when
    // the dialog was cancelled. refusal, when given, is asked about each
    // address the dialog accepts; its message is shown as the dialog's own
    // refusals are, and the dialog stays open.
    std::optional<std::string> Ask(AddressRefusal refusal = {});

    // Each widget's object name is its component name, given beside it.
    QLineEdit* addressEdit;     // Edit1
    QPushButton* okButton;      // Button1
    QPushButton* cancelButton;  // Button2

protected:
    // Escape, Cancel and the window's close button.
    void reject() override;

private:
    void FormShow() override;
    void Edit1Change();
    void Button1Click();

    AppMessages& messages_;
    AddressRefusal refusal_;  // of the showing under way
};

// Whether the address text is one the dialog accepts.
bool IsUsableAddressText(const QString& text);
