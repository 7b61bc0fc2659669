// SPDX-License-Identifier: MIT
#include "ui/Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QPoint CenterPosition(const QRect& main, const QSize& dialog, const QSize& screen) {
    // Example: main left 100 and width 800 with a dialog 300 wide gives 100 + 250 = 350, then
    // clamped to 0 and to screen width minus dialog width.
    int left = main.left() + (main.width() - dialog.width()) / 2;
    if (left < 0)
        left = 0;
    if (screen.width() - dialog.width() < left)
        left = screen.width() - dialog.width();
    int top = main.top() + (main.height() - dialog.height()) / 2;
    if (top < 0)
        top = 0;
    if (screen.height() - dialog.height() < top)
        top = screen.height() - dialog.height();
    return {left, top};
}

void CenterOnMainForm(const QWidget& mainForm, QWidget* dialog) {
    // Only the primary screen's size is used, and its origin is taken as 0,0.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    dialog->move(CenterPosition(mainForm.frameGeometry(), dialog->frameGeometry().size(), screen));
}
