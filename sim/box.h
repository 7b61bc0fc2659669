// SPDX-License-Identifier: MIT
// One simulated box: its configuration and its side of the UDP protocol
// (search, login, IP change). Used by the simulator program and, on virtual
// time, by the unit tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qmb::sim {

// Misbehaviour a box can be told to show, for tests.
struct BoxFaults {
    bool silent = false;          // answers nothing
    bool wrongNonce = false;      // echoes a Nonce that is not the request's
    bool badTrailer = false;      // spoils the trailer
    bool wrongLength = false;     // one byte too many in every reply
    uint32_t reportAddress = 0;   // non-zero: reports this address (network order) instead of its own
    uint32_t replyDelayMs = 0;    // answers this late
    bool refuseLogin = false;     // refuses every login, right password or not
    bool refuseChange = false;    // refuses every IP change
    bool ignoreChange = false;    // logs in but never answers the IP change
    bool foreignMacAnswer = false;  // answers the IP change with another MAC
    bool replyBroadcast = false;    // answers by broadcast on its segment, as a box
                                    // whose address is foreign to the segment must

    // Firmware transfer on TCP port 900.
    bool refuseConnection = false;     // connections to the box are refused
    bool challengeInPieces = false;    // the 256-byte challenge goes out in several pieces
    bool shortChallenge = false;       // only 200 bytes of the challenge, then silence
    bool extraChallengeBytes = false;  // more bytes follow the challenge
    bool noCompletion = false;         // never sends the completion byte
    bool resetMidBody = false;         // resets the connection in the middle of the body
    bool slowReader = false;           // reads the body slowly
};

struct BoxConfig {
    std::string serverName;
    std::string serverPosition;
    uint32_t ports = 0;
    uint8_t mac[6] = {};
    uint32_t ip = 0;  // network order
    std::string firmwareVersion;
    // Non-empty: the version the box reports once it has taken a whole
    // firmware body, as a box does after it has loaded new firmware.
    std::string firmwareAfterUpgrade;
    // Above 0: after a whole firmware body the box restarts, silent to
    // every request and refusing connections for this long, and comes back
    // at ip as configured (a temporary address does not survive a restart).
    // 0: it goes on at once where it is.
    uint32_t restartMs = 0;
    bool neverReturns = false;  // after a whole firmware body it stays silent for good
    std::string password;  // empty: no password
    BoxFaults faults;
};

struct Reply {
    std::vector<uint8_t> bytes;
    uint32_t delayMs = 0;
};

class Box {
public:
    explicit Box(BoxConfig config);

    const BoxConfig& config() const { return config_; }
    BoxConfig& config() { return config_; }

    // A datagram that arrived at port 900; destination is the address it
    // was sent to (network order; 255.255.255.255 for a broadcast). Returns
    // what the box sends back to the sender, if anything.
    std::vector<Reply> Handle(const uint8_t* datagram, int length, uint32_t destination);

    // How many IP changes this box has taken.
    int changesTaken() const { return changesTaken_; }

    // A whole firmware body arrived at now (milliseconds): the box takes
    // its new version and restarts as configured.
    void TakeFirmware(int64_t now);
    // Restarting or gone for good: answers nothing, takes no connection.
    bool down() const { return down_; }
    // Ends a restart that is due by now; true when the box came back.
    bool OnTime(int64_t now);
    // When a restart ends; kNever when none is running or it never will.
    int64_t NextDue() const;

private:
    bool Addressed(uint32_t destination) const;
    std::vector<Reply> AnswerSearch(const uint8_t* request);
    std::vector<Reply> AnswerLogin(const uint8_t* request);
    std::vector<Reply> AnswerSetIp(const uint8_t* request);
    Reply Finish(std::vector<uint8_t> bytes) const;
    bool ProofValid(const uint8_t* nonce, const uint8_t* proof) const;

    BoxConfig config_;
    uint32_t configuredIp_;  // where a restart brings the box back
    bool down_ = false;
    int64_t backAt_ = 0;
    std::vector<std::vector<uint8_t>> tokens_;  // tokens handed out, newest last
    int changesTaken_ = 0;
    uint32_t counter_ = 0;  // feeds the box's own random-looking values
};

}  // namespace qmb::sim
