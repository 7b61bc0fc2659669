// SPDX-License-Identifier: MIT
// A panel with a raised outer bevel, a border and a lowered inner bevel,
// one pixel each bevel: its contents start BevelPanel::kInset pixels in.
#pragma once

#include <QWidget>

class BevelPanel : public QWidget {
public:
    static constexpr int kBorderWidth = 4;
    static constexpr int kInset = 1 + kBorderWidth + 1;

    explicit BevelPanel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
