// SPDX-License-Identifier: MIT
// Start-up and shut-down of the utility: the title, the six forms created
// once in a fixed order, the message loop, and the guard that shows an
// exception escaping start-up and ends the program quietly.
#pragma once

#include <memory>

#include "ui/Main.h"

class AppMessages;
class DeviceOperations;

// Creates frmMain and with it frmSearch, frmIP, frmPasswd, frmProgress and
// frmAbout, in this order, all hidden, on ops and messages; before runs
// with each form's name just before that form is created.
std::unique_ptr<TfrmMain> CreateForms(DeviceOperations& ops, AppMessages& messages,
                                      const BeforeFormCreated& before = {});

// Sets the title, creates the forms, shows the main window and runs
// messageLoop until the main window closes; the forms are gone when it
// returns. An exception that escapes is shown once through messages and
// the loop is not (or no longer) run. Returns the exit code, always 0.
int RunShell(DeviceOperations& ops, AppMessages& messages, int (*messageLoop)(),
             const BeforeFormCreated& before = {});
