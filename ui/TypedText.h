// SPDX-License-Identifier: MIT
// Text typed into an edit box as the protocol takes it: in the system's
// 8-bit encoding.
#pragma once

#include <QLineEdit>
#include <string>

inline std::string TypedText(const QLineEdit* edit) { return edit->text().toLocal8Bit().toStdString(); }
