// SPDX-License-Identifier: MIT
// How an IP change ends, and the one text for each ending that the window,
// the companion and its reports show.
#pragma once

// What is shown when no box answered: an IP change without a fitting
// answer, and a search for one address that found nobody there.
inline constexpr char kNoDeviceText[] = "Device does not exist or power off!";

// The values are the codes ChangeDeviceIp returns.
enum class IpChangeResult {
    Changed = 1,   // the box confirmed the new address
    NoAnswer = 0,  // the login or the change got no fitting answer in time
    Refused = -1,  // the box refused the login or the change
};

// The result a ChangeDeviceIp code stands for (it gives no other codes).
IpChangeResult IpChangeResultOf(int code);

// "IP address changed successful!", kNoDeviceText or "Password error!".
const char* IpChangeResultText(IpChangeResult result);
