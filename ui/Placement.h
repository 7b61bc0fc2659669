// SPDX-License-Identifier: MIT
// Where a dialog stands each time it is shown: centred over the main window,
// kept on the primary screen where it fits.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Outer (frame) position for a dialog of outer size dialog over a main
// window with outer bounds main, on a screen of size screen. Halves truncate
// toward zero; the right and bottom clamps come last, so a dialog larger
// than the screen lands at a negative position against the far edge.
QPoint CenterPosition(const QRect& main, const QSize& dialog, const QSize& screen);

// Moves dialog to CenterPosition over mainForm on the primary screen.
void CenterOnMainForm(const QWidget& mainForm, QWidget* dialog);
