// SPDX-License-Identifier: MIT
#include "ui/FormDialog.h"

#include <QShowEvent>

void FormDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}
