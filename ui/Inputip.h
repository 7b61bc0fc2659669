// SPDX-License-Identifier: MIT
// The IP address dialog: one edit box, OK only while it holds text, and a
// text that is no dotted-decimal address of four parts (platform/ipv4_text.h),
// or that reads as 0 or as the broadcast address, is refused with a message.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

class TfrmIP : public QDialog {
public:
    explicit TfrmIP(QWidget* parent = nullptr);

    // Clears the edit box and shows the dialog modally: the address as
    // typed once the operator has given one the dialog accepts, none when
    // the dialog was cancelled.
    std::optional<std::string> Ask();

    // Each widget's object name is its component name, given beside it.
    QLineEdit* addressEdit;     // Edit1
    QPushButton* okButton;      // Button1
    QPushButton* cancelButton;  // Button2

protected:
    void showEvent(QShowEvent* event) override;
    // Escape, Cancel and the window's close button.
    void reject() override;

private:
    void FormShow();
    void Edit1Change();
    void Button1Click();
};

extern TfrmIP* frmIP;

// Whether the address text is one the dialog accepts.
bool IsUsableAddressText(const QString& text);
