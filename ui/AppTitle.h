// SPDX-License-Identifier: MIT
// The application's title: its task-bar text, the main window's caption, the
// caption of every message box and the first line of the About box.
#pragma once

inline constexpr char AppTitle[] = "VALMOR QMB520 firmware upgate utility";
inline constexpr char AppVersionText[] = "Ver 1.0";
