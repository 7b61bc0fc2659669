// SPDX-License-Identifier: MIT
#include "protocol/exchange_observer.h"

namespace {

ExchangeObserver* watcher = nullptr;

}  // namespace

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

void WatchExchanges(ExchangeObserver* observer) { watcher = observer; }

ExchangeObserver* ExchangeWatcher() { return watcher; }

void NoteVerdict(ReplyVerdict verdict) {
    if (watcher) watcher->Judged(verdict);
}

void NoteExchangeEnded() {
    if (watcher) watcher->Ended();
}
