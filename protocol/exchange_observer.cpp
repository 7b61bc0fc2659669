// SPDX-License-Identifier: MIT
#include "protocol/exchange_observer.h"

#include "protocol/network_context.h"

// The switch covers every enumerator, so "?" is returned only for a value outside them, such as
// one cast from an integer.
const char* VerdictText(ReplyVerdict verdict) {
    switch (verdict) {
        case ReplyVerdict::Stored: return "stored";
        case ReplyVerdict::Taken: return "taken";
        case ReplyVerdict::WrongLength: return "wrong length";
        case ReplyVerdict::WrongCommand: return "wrong command";
        case ReplyVerdict::OtherBox: return "another box";
        case ReplyVerdict::WrongNonce: return "wrong Nonce";
        case ReplyVerdict::BadTrailer: return "bad trailer";
        case ReplyVerdict::TableFull: return "device table full";
    }
    return "?";
}

// Only the default context's watcher changes; any other context keeps its own.
void WatchExchanges(ExchangeObserver* observer) { DefaultNetwork().Watch(observer); }
