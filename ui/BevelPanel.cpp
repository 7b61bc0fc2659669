// SPDX-License-Identifier: MIT
#include "ui/BevelPanel.h"

#include <QPainter>
#include <qdrawutil.h>

// Paints a raised one-pixel bevel at the widget's edge and a lowered one-pixel bevel kBorderWidth
// pixels further in.
BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent) {}

void BevelPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect outer = rect();
    qDrawShadePanel(&p, outer, palette(), false, 1);
    // The inner bevel starts past the outer bevel's pixel and the border, so 1 + 4 = 5 pixels in.
    const int in = 1 + kBorderWidth;
    qDrawShadePanel(&p, outer.adjusted(in, in, -in, -in), palette(), true, 1);
}
