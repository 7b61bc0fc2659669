// SPDX-License-Identifier: MIT
#include "ui/AppMessage.h"

#include <QApplication>
#include <QMessageBox>

#include "ui/AppTitle.h"

namespace {

// Maps each of the three kinds to its icon; NoIcon is returned only for a value outside the enum.
QMessageBox::Icon IconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void AppMessages::ShowAppMessage(const QString& text, MessageKind kind) {
    // With a recorder attached, the message is stored, onMessage gets the stored copy, and no box
    // is shown, so nothing blocks.
    if (recorder_) {
        recorder_->messages.push_back({text, kind});
        if (recorder_->onMessage)
            recorder_->onMessage(recorder_->messages.back());
        return;
    }
    // Stand over whatever window is in front, the modal dialog that asked
    // included; the box is application-modal either way.
    QWidget* owner = QApplication::activeModalWidget();
    // Without a modal dialog the active window is used; if that is null too the box has no owner.
    if (!owner)
        owner = QApplication::activeWindow();
    QMessageBox box(IconOf(kind), QString::fromLatin1(AppTitle), text, QMessageBox::Ok, owner);
    box.exec();
}

// Attaching replaces any recorder already set, and the destructor resets to null rather than to
// the earlier one, hence one at a time.
AppMessageRecorder::AppMessageRecorder(AppMessages& recorded) : recorded_(recorded) { recorded_.recorder_ = this; }

AppMessageRecorder::~AppMessageRecorder() { recorded_.recorder_ = nullptr; }
