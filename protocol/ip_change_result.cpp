// SPDX-License-Identifier: MIT
#include "protocol/ip_change_result.h"

// Every code other than 1 or -1 maps to NoAnswer, so 0 and any unexpected value both read as no
// answer.
IpChangeResult IpChangeResultOf(int code) {
    switch (code) {
        case 1: return IpChangeResult::Changed;
        case -1: return IpChangeResult::Refused;
        default: return IpChangeResult::NoAnswer;
    }
}

// The text for NoAnswer is shared with the message shown when a single-address search finds
// nobody.
const char* IpChangeResultText(IpChangeResult result) {
    switch (result) {
        case IpChangeResult::Changed: return "IP address changed successful!";
        case IpChangeResult::NoAnswer: return kNoDeviceText;
        case IpChangeResult::Refused: return "Password error!";
    }
    return "";
}
