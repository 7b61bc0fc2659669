// SPDX-License-Identifier: MIT
// Drives the main window's dialogs the way an operator would: each time the
// IP address or password dialog is shown, the next scripted answer types
// its text and presses OK or Cancel. Records which dialogs were shown.
#pragma once

#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QtTest>
#include <cctype>
#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "platform/socket_layer.h"
#include "protocol/device_table.h"
#include "ui/DeviceListView.h"
#include "ui/Inputip.h"
#include "ui/Main.h"
#include "ui/Passwd.h"

namespace qmb::test {

struct DialogAnswer {
    QDialog* dialog;
    QString text;
    bool ok;
};

class DialogScript : public QObject {
public:
    explicit DialogScript(TfrmMain& main) : frmIP(main.ipDialog), frmPasswd(main.passwordDialog) {
        frmIP->installEventFilter(this);
        frmPasswd->installEventFilter(this);
    }
    ~DialogScript() override {
        frmIP->removeEventFilter(this);
        frmPasswd->removeEventFilter(this);
    }

    void Ok(QDialog* dialog, const QString& text) { answers.push_back({dialog, text, true}); }
    void Cancel(QDialog* dialog) { answers.push_back({dialog, QString(), false}); }

    std::deque<DialogAnswer> answers;
    QStringList shown;       // object names of the dialogs shown, in order
    QStringList unexpected;  // dialogs shown with no answer waiting for them
    // Runs as a dialog is shown, before it is answered.
    std::function<void(QDialog*)> onShown;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* dialog = static_cast<QDialog*>(watched);
            shown << dialog->objectName();
            if (onShown)
                onShown(dialog);
            QTimer::singleShot(0, this, [this, dialog] { Answer(dialog); });
        }
        return false;
    }

private:
    QLineEdit* EditOf(QDialog* d) const { return d == frmIP ? frmIP->addressEdit : frmPasswd->passwordEdit; }
    QPushButton* ButtonOf(QDialog* d, bool ok) const {
        if (d == frmIP)
            return ok ? frmIP->okButton : frmIP->cancelButton;
        return ok ? frmPasswd->okButton : frmPasswd->cancelButton;
    }

    void Answer(QDialog* dialog) {
        if (answers.empty() || answers.front().dialog != dialog) {
            unexpected << dialog->objectName();
            ButtonOf(dialog, false)->click();
            return;
        }
        const DialogAnswer a = answers.front();
        answers.pop_front();
        QTest::keyClicks(EditOf(dialog), a.text);
        QTest::mouseClick(ButtonOf(dialog, a.ok), Qt::LeftButton);
    }

    TfrmIP* const frmIP;
    TfrmPasswd* const frmPasswd;
};

// A record of the device table for box `letter`: MAC 00-1A-2B-3C-4D-<letter
// code>, so rows can be named by letter; a lower-case letter is the same
// box under another name and address.
inline DeviceRecord LetterRecord(char letter) {
    DeviceRecord r{};
    const char upper = static_cast<char>(std::toupper(letter));
    const bool renamed = upper != letter;
    const std::string name = std::string(renamed ? "Renamed " : "Box ") + upper;
    std::strncpy(r.serverName, name.c_str(), sizeof r.serverName - 1);
    std::strncpy(r.serverPosition, (std::string("Rack ") + upper).c_str(), sizeof r.serverPosition - 1);
    r.ports = 4;
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, static_cast<uint8_t>(upper)};
    std::memcpy(r.mac, mac, 6);
    const std::string ip = "198.18.1." + std::to_string(upper - 'A' + 10 + (renamed ? 100 : 0));
    r.ip = net::ParseAddress(ip.c_str());
    std::strncpy(r.firmwareVersion, "2.1", sizeof r.firmwareVersion - 1);
    r.passwordFlag = upper == 'B' ? 1 : 0;
    r.seen = 1;
    return r;
}

// Fills the device table with the boxes named by letters, in that order.
inline void StoreLetters(const std::string& letters) {
    ClearDeviceTable();
    for (char letter : letters)
        StoreDeviceRecord(LetterRecord(letter), true);
}

// The list's captions as the letters they were made from ("Box A" -> A,
// "Renamed A" -> a).
inline std::string ListedLetters(const DeviceListView* list) {
    std::string letters;
    for (int r = 0; r < list->rowCount(); ++r) {
        const QString caption = list->item(r, 0)->text();
        const char letter = caption.back().toLatin1();
        letters += caption.startsWith("Renamed") ? static_cast<char>(std::tolower(letter)) : letter;
    }
    return letters;
}

}  // namespace qmb::test
