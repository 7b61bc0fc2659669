// SPDX-License-Identifier: MIT
#include "ui/FormLook.h"

#include <QFont>
#include <QPalette>
#include <QWidget>

// Sets a form's font and fills its background with the palette's button colour; AppIcon loads the
// icon from the Qt resource.
void ApplyFormLook(QWidget* form) {
    form->setFont(QFont("MS Sans Serif", 8));
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    form->setPalette(palette);
    form->setAutoFillBackground(true);
}

QIcon AppIcon() { return QIcon(":/pictures/app_icon.png"); }
