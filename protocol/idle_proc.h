// SPDX-License-Identifier: MIT
// The callback that keeps a window alive while a long call holds its
// thread: it runs between the socket polls of an exchange and between the
// parts of an image load.
#pragma once

using IdleProc = void (*)();
