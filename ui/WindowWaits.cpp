// SPDX-License-Identifier: MIT
#include "ui/WindowWaits.h"

#include <QApplication>
#include <QCursor>


BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

// Pops the one override its constructor pushed, so nested busy cursors unwind in order.
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

// Input events are left queued, not dropped.
void PaintWhileBusy() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
