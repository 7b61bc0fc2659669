// SPDX-License-Identifier: MIT
#include "ui/WindowWaits.h"

#include <QApplication>
#include <QCursor>

#include "protocol/exchange_wait.h"

void WaitInPollForTheWindow() { SetExchangeWait({true, kWindowTickMs}); }

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

void PaintWhileBusy() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
