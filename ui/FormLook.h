// SPDX-License-Identifier: MIT
// The look every form shares, and the application icon.
#pragma once

#include <QIcon>

class QWidget;

// "MS Sans Serif" at 8 points on the button-face colour.
void ApplyFormLook(QWidget* form);

// The 32 x 32 application icon.
QIcon AppIcon();
