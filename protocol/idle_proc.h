// SPDX-License-Identifier: MIT
// The callback that keeps a window alive while a long call holds its
// thread: it runs between the socket polls of an exchange and between the
// parts of an image load.
#pragma once

#include <functional>

using IdleProc = void (*)();

// The same with its receiver, for callers that keep state of their own.
using IdleCall = std::function<void()>;
