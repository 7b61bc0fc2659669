// SPDX-License-Identifier: MIT
#include "ui/AppMessage.h"

#include <QApplication>
#include <QMessageBox>

#include "ui/AppTitle.h"

namespace {

AppMessageRecorder* recorder = nullptr;

QMessageBox::Icon IconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

void Show(const QString& text, MessageKind kind) {
    if (recorder) {
        recorder->messages.push_back({text, kind});
        if (recorder->onMessage)
            recorder->onMessage(recorder->messages.back());
        return;
    }
    // Stand over whatever window is in front, the modal dialog that asked
    // included; the box is application-modal either way.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    QMessageBox box(IconOf(kind), QString::fromLatin1(AppTitle), text, QMessageBox::Ok, owner);
    box.exec();
}

}  // namespace

void ShowAppMessage(const QString& text, MessageKind kind) { Show(text, kind); }

void ShowExceptionMessage(const QString& text) { Show(text, MessageKind::Error); }

AppMessageRecorder::AppMessageRecorder() { recorder = this; }

AppMessageRecorder::~AppMessageRecorder() { recorder = nullptr; }
