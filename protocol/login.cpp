// SPDX-License-Identifier: MIT
// Login and the temporary IP change.
#include "protocol/login.h"

#include <cstring>

#include "platform/ipv4_text.h"
#include "protocol/channel.h"
#include "protocol/device_table.h"
#include "protocol/exchange_observer.h"
#include "protocol/keys.h"

namespace {

// These are request and reply lengths in bytes, each including the 16-byte trailer. A reply of
// kRefusedLength carries no token.
constexpr int kLoginRequestLength = 64;
constexpr int kLoginReplyLength = 64;
constexpr int kRefusedLength = 48;
constexpr int kSetIpRequestLength = 84;
constexpr int kSetIpAnswerLength = 48;
constexpr int kIpChangeSeconds = 5;


// The proof is the password bytes without the terminator, then the Nonce, then the key. A fresh
// Nonce per request therefore gives a fresh proof.
Digest PasswordProof(const char* password, const uint8_t* nonce) {
    return KeyedDigest({{password, std::strlen(password)}, {nonce, kNonceLength}});
}

// Bytes 0..31 shared by the login and IP-change requests: header, MAC, the
// current address and the Nonce.
void FillRequestHead(uint8_t* request, bool broadcast, uint8_t command, uint8_t bodyLength,
                     const uint8_t* mac, uint32_t ip, const uint8_t* nonce) {
    // ip is copied byte for byte as stored, which is network order; the broadcast flag goes in
    // byte 0.
    request[0] = broadcast ? kFlagBroadcast : 0;
    request[1] = command;
    request[2] = 0;
    request[3] = bodyLength;
    std::memcpy(request + 4, mac, 6);
    std::memcpy(request + 12, &ip, 4);
    std::memcpy(request + 16, nonce, kNonceLength);
}

// The steps of both exchanges: a reply that does not fit is dropped with
// its verdict, and the exchange goes on.
class BoxSteps : public ExchangeSteps {
protected:
    // Returning Continue keeps the exchange waiting for a fitting reply instead of ending it on a
    // stray datagram.
    ReplyAction Drop(ReplyVerdict why) const {
        Note(why);
        return ReplyAction::Continue;
    }
};

class LoginExchange final : public BoxSteps {
public:
    LoginExchange(uint32_t ip, const uint8_t* mac, const char* password, uint8_t* token, bool broadcast,
                  uint32_t via)
        : ip_(ip), mac_(mac), password_(password), token_(token), broadcast_(broadcast), via_(via) {}

    // The request is laid out as the 32-byte head, then the proof at bytes 32..47, then the
    // trailer at 48..63.
    bool Build(uint8_t* request, int& length, int&) override {
        net().nonces().Seed(net().NowMs());
        net().nonces().Draw(nonce_);
        FillRequestHead(request, broadcast_, cmdLogin, 44, mac_, ip_, nonce_);
        Digest proof = PasswordProof(password_, nonce_);
        std::memcpy(request + 32, proof.data(), 16);
        SealTrailer(request, kLoginRequestLength);
        length = kLoginRequestLength;
        return true;
    }

    // The checks run in order: length, the command for that length, the box (by MAC at bytes 4..9
    // when broadcast, else by address at 12..15), the echoed Nonce, then the trailer. The first
    // failure gives the verdict. For example, a 48-byte cmdRefused reply from this box with this
    // Nonce ends the exchange with -1 and writes no token.
    ReplyAction OnReply(const uint8_t* d, int length, const qmb::net::Arrival&, int& result) override {
        if (length != kLoginReplyLength && length != kRefusedLength) return Drop(ReplyVerdict::WrongLength);
        const bool accepted = length == kLoginReplyLength && d[1] == cmdLoginReply;
        const bool refused = length == kRefusedLength && d[1] == cmdRefused;
        if (!accepted && !refused) return Drop(ReplyVerdict::WrongCommand);
        if (broadcast_ ? std::memcmp(d + 4, mac_, 6) != 0 : std::memcmp(d + 12, &ip_, 4) != 0)
            return Drop(ReplyVerdict::OtherBox);
        if (std::memcmp(d + 16, nonce_, kNonceLength) != 0) return Drop(ReplyVerdict::WrongNonce);
        if (!TrailerValid(d, length)) return Drop(ReplyVerdict::BadTrailer);
        Note(ReplyVerdict::Taken);
        if (accepted) {
            // The token is taken from reply bytes 32..47, so the caller's buffer must hold
            // kLoginTokenLength bytes.
            std::memcpy(token_, d + 32, kLoginTokenLength);
            result = 1;
        } else {
            result = -1;
        }
        return ReplyAction::End;
    }

    int OnTimeout() override { return 0; }
    uint32_t BroadcastVia() const override { return via_; }

private:
    uint32_t ip_;
    const uint8_t* mac_;
    const char* password_;
    uint8_t* token_;
    bool broadcast_;
    uint32_t via_;
    uint8_t nonce_[kNonceLength] = {};
};

class IpChangeExchange final : public BoxSteps {
public:
    IpChangeExchange(const uint8_t* mac, uint32_t current, uint32_t next, const char* password,
                     DeviceRecord* entry, bool broadcast, const IdleCall& idle)
        : mac_(mac), current_(current), next_(next), password_(password), entry_(entry),
          broadcast_(broadcast), idle_(idle) {}

    // The request is built in two steps. First a whole login exchange runs inside Build and writes
    // its token straight into request bytes 32..47. Then the change request is assembled: the
    // head, the proof at 48..63, the new address at 64..67 and the trailer at 68..83. When the
    // login does not return 1, its 0 or -1 ends the exchange through result and the false return.
    bool Build(uint8_t* request, int& length, int& result) override {
        net().nonces().Seed(net().NowMs());
        int login =
            LoginDevice(net(), current_, mac_, password_, request + 32, 5, broadcast_, BroadcastVia(), idle_);
        if (login != 1) {
            result = login;
            return false;
        }
        // LoginExchange reseeded and drew during the login, so this draw continues the generator
        // from where the login left it and gets a different Nonce.
        net().nonces().Draw(nonce_);
        FillRequestHead(request, broadcast_, cmdSetIp, 64, mac_, current_, nonce_);
        Digest proof = PasswordProof(password_, nonce_);
        std::memcpy(request + 48, proof.data(), 16);
        std::memcpy(request + 64, &next_, 4);
        SealTrailer(request, kSetIpRequestLength);
        length = kSetIpRequestLength;
        return true;
    }

    // Only a 48-byte answer fits. A direct change accepts the echo of either the current or the
    // new address at bytes 12..15, since the box may answer from either. Any command other than
    // cmdSetIpDone that passes every check counts as a refusal (-1).
    ReplyAction OnReply(const uint8_t* d, int length, const qmb::net::Arrival&, int& result) override {
        if (length != kSetIpAnswerLength) return Drop(ReplyVerdict::WrongLength);
        if (broadcast_) {
            if (std::memcmp(d + 4, mac_, 6) != 0) return Drop(ReplyVerdict::OtherBox);
        } else if (std::memcmp(d + 12, &current_, 4) != 0 && std::memcmp(d + 12, &next_, 4) != 0) {
            return Drop(ReplyVerdict::OtherBox);
        }
        if (std::memcmp(d + 16, nonce_, kNonceLength) != 0) return Drop(ReplyVerdict::WrongNonce);
        if (!TrailerValid(d, length)) return Drop(ReplyVerdict::BadTrailer);
        Note(ReplyVerdict::Taken);
        if (d[1] == cmdSetIpDone) {
            // The entry's address is updated so that later lookups by address find the box at its
            // new one; no other field of the entry changes.
            if (entry_) entry_->ip = next_;
            result = 1;
        } else {
            result = -1;
        }
        return ReplyAction::End;
    }

    int OnTimeout() override { return 0; }
    // The adapter the box was found on, when the table knows it.
    uint32_t BroadcastVia() const override { return entry_ ? entry_->adapterIndex : 0; }

private:
    const uint8_t* mac_;
    uint32_t current_;
    uint32_t next_;
    const char* password_;
    DeviceRecord* entry_;
    bool broadcast_;
    // idle_ is held by reference, so the IdleCall must outlive the exchange; ChangeDeviceIp's idle
    // parameter does.
    const IdleCall& idle_;
    uint8_t nonce_[kNonceLength] = {};
};

}  // namespace

int LoginDevice(NetworkContext& net, uint32_t ip, const uint8_t* mac, const char* password, uint8_t* token,
                int seconds, bool broadcast, uint32_t via, const IdleCall& idle) {
    LoginExchange exchange(ip, mac, password, token, broadcast, via);
    return RunExchange(net, seconds, broadcast, ip, exchange, idle);
}

int LoginDevice(uint32_t ip, const uint8_t* mac, const char* password, uint8_t* token, int seconds,
                bool broadcast, uint32_t via, IdleProc idleProc) {
    return LoginDevice(DefaultNetwork(), ip, mac, password, token, seconds, broadcast, via, idleProc);
}

int ChangeDeviceIp(const uint8_t* mac, const char* ipText, const char* newIpText,
                   const char* password, IdleProc idleProc) {
    return ChangeDeviceIp(DefaultNetwork(), mac, ipText, newIpText, password, idleProc);
}

int ChangeDeviceIp(NetworkContext& net, const uint8_t* mac, const char* ipText, const char* newIpText,
                   const char* password, const IdleCall& idle) {
    net.DeviceSocket();
    const uint32_t current = qmb::net::ParseAddress(ipText);

    DeviceTable& table = TheDeviceTable();
    DeviceRecord* entry = nullptr;
    bool broadcast = false;
    // A MAC match wins and stops the scan. Without one, address matches replace each other until
    // one found by broadcast is taken, after which later address matches no longer replace it. For
    // example, with direct A, broadcast B and direct C all at the current address, B is chosen and
    // broadcast is true.
    for (int i = 0; i < table.count; ++i) {
        DeviceRecord& e = table.entries[i];
        if (std::memcmp(e.mac, mac, 6) == 0) {
            entry = &e;
            broadcast = e.broadcastFound != 0;
            break;
        }
        if (!broadcast && e.ip == current) {
            entry = &e;
            broadcast = e.broadcastFound != 0;
        }
    }

    // The timer starts before the build step runs its own 5-second login, so that login spends
    // part of these 5 seconds.
    ExchangeTimer timer = StartExchange(net, kIpChangeSeconds);
    IpChangeExchange exchange(mac, current, qmb::net::ParseAddress(newIpText), password, entry,
                              broadcast, idle);
    // broadcast decides both how the requests are sent and which box check OnReply applies. When
    // no entry matched, it stays false and the request goes straight to the current address.
    return RunExchangePasses(net, timer, broadcast, current, exchange, idle);
}
