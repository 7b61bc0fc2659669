// SPDX-License-Identifier: MIT
// Start-up and shut-down of the utility: the title, the six forms created
// once in a fixed order, the message loop, and the guard that shows an
// exception escaping start-up and ends the program quietly.
#pragma once

#include <functional>

// Creates frmMain, frmSearch, frmIP, frmPasswd, frmProgress and frmAbout in
// this order, all hidden, and makes the device operations wait as the
// window needs (ui/WindowWaits.h).
void CreateForms();
// Destroys whatever forms exist and clears their globals.
void DestroyForms();

// Runs with each form's global name just before that form is created.
// Tests use it to make a creation fail.
extern std::function<void(const char* formName)> beforeFormCreated;

// Sets the title, creates the forms, shows the main window and runs
// messageLoop until the main window closes. An exception that escapes is
// shown once and the loop is not (or no longer) run. Returns the exit code,
// always 0.
int RunShell(int (*messageLoop)());
