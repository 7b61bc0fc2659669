// SPDX-License-Identifier: MIT
// Modal results the dialogs end with; a caller goes on only on mrOk.
#pragma once

inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
