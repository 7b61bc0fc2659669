// SPDX-License-Identifier: MIT
#include "tests/simulation/scenario.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ipv4_text.h"
#include "tests/simulation/sim_random.h"

namespace qmb::simulation {
namespace {

// The versions a box may run at the start, drawn evenly from all three, so a box can already hold
// kNewVersion before any upgrade, and a skip or confirm of that version can match it.
constexpr const char* kVersions[] = {"2.0", "2.1", "3.0"};
constexpr const char* kNewVersion = "3.0";

// Six bytes as upper-case hex pairs joined by hyphens, the form the set-ip-many plan uses; box 7's
// MAC gives "00-1A-2B-5E-00-07". Seventeen characters and the terminator fill the 18-byte buffer.
std::string MacText(const uint8_t* mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

std::string Dotted(int a, int b, int c, int d) {
    return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
}

// The faults of a box's end of the firmware connection, drawn one by one.
void DrawStreamFaults(SimRandom& r, BoxPlan& b, size_t bodyLength, bool hostile) {
    test::StreamScript& s = b.script;
    // The box sees the 16-byte response and the body as one stream, so every byte position drawn
    // below (the signal, a stall, a failure, where acknowledging stops) lies in 0..total; a
    // 1000-byte body gives total 1016.
    const size_t total = 16 + bodyLength;  // the response, then the body
    s.connectAfterMs = static_cast<uint32_t>(r.Between(0, 50));
    // By default the whole challenge goes out as one piece within 100 ms of the connection; the
    // faults below may move it, split it, cut it short or add junk after it.
    const uint32_t challengeAt = s.connectAfterMs + static_cast<uint32_t>(r.Below(100));
    s.pieces = {{challengeAt, b.challenge}};
    // The default signal comes once all total bytes are in, up to 499 ms later; completion-early,
    // completion-late and completion-never change it.
    s.signal = test::StreamScript::Signal{total, static_cast<uint32_t>(r.Below(500))};
    if (r.Percent(70)) s.readBytesPerSecond = static_cast<uint32_t>(r.Between(20000, 2000000));
    // A fleet that is not hostile leaves 40% of its boxes with no stream faults. A hostile one
    // gives every box two to five draws, though a draw may add nothing when its case refuses
    // (cases 5, 6 and 18).
    if (!hostile && !r.Percent(60)) return;
    const uint64_t count = hostile ? r.Between(2, 5) : r.Between(1, 3);
    for (uint64_t k = 0; k < count; ++k) {
        // Draws are independent, so a fault can repeat or overwrite an earlier one, and the order
        // matters: each case reads and rewrites what earlier cases left in the script.
        switch (r.Below(19)) {
            case 0: b.faults += " connect-refused"; s.connection = test::StreamScript::Connection::Refused; break;
            case 1:
                b.faults += " connect-late";
                s.connectAfterMs = static_cast<uint32_t>(r.Between(1000, 40000));
                // Pieces already scheduled move up to the new connect time, since no challenge
                // byte can come before the connection.
                for (auto& p : s.pieces) p.atMs = std::max(p.atMs, s.connectAfterMs);
                break;
            case 2: b.faults += " connect-never"; s.connection = test::StreamScript::Connection::Never; break;
            case 3: {
                b.faults += " challenge-late";
                const uint32_t late = static_cast<uint32_t>(r.Between(2000, 5000));
                // Every piece shifts by the same amount, so the gaps of an earlier split and any
                // junk keep their spacing.
                for (auto& p : s.pieces) p.atMs += late;
                break;
            }
            case 4: {
                b.faults += " challenge-split";
                std::vector<uint8_t> all;
                // All pieces, junk included, are joined and dealt out again from the first piece's
                // time, in pieces of 1 to 120 bytes up to 399 ms apart; 256 bytes might go as 100,
                // 120 and 36.
                uint32_t at = s.pieces.empty() ? 0 : s.pieces.front().atMs;
                for (const auto& p : s.pieces) all.insert(all.end(), p.bytes.begin(), p.bytes.end());
                s.pieces.clear();
                for (size_t from = 0; from < all.size();) {
                    const size_t n = std::min<size_t>(all.size() - from, r.Between(1, 120));
                    s.pieces.push_back({at, {all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(from + n)}});
                    from += n;
                    at += static_cast<uint32_t>(r.Below(400));
                }
                break;
            }
            case 5:
                // With several pieces and a last one under 256 bytes, which holds after junk and
                // after a split, this draw adds nothing.
                if (s.pieces.size() > 1 && s.pieces.back().bytes.size() < 256) break;  // junk follows the challenge
                b.faults += " challenge-short";
                // One piece of the first 0 to 255 challenge bytes replaces all others at the first
                // piece's time, so the box never sends the whole challenge.
                if (!s.pieces.empty()) s.pieces = {{s.pieces.front().atMs, {b.challenge.begin(), b.challenge.begin() + static_cast<long>(r.Below(256))}}};
                break;
            case 6: {
                // After a whole challenge only: a short one and junk would
                // make a whole challenge the box never sent.
                size_t sent = 0;
                for (const auto& p : s.pieces) sent += p.bytes.size();
                // A challenge already cut short fails this test, so junk is never appended to it.
                if (sent < b.challenge.size()) break;
                b.faults += " challenge-junk";
                // 1 to 40 random bytes, sent up to 2999 ms after the last piece.
                std::vector<uint8_t> junk(r.Between(1, 40));
                for (uint8_t& j : junk) j = static_cast<uint8_t>(r.Next());
                const uint32_t last = s.pieces.empty() ? 0 : s.pieces.back().atMs;
                s.pieces.push_back({last + static_cast<uint32_t>(r.Below(3000)), junk});
                break;
            }
            case 7:
                b.faults += " slow-reader";
                s.ackBytesPerSecond = static_cast<uint32_t>(r.Between(2000, 200000));
                // Up to 39 entries are appended to accept, 30% of them -1 and the rest 0 to 3000.
                for (uint64_t i = r.Below(40); i > 0; --i) s.accept.push_back(r.Percent(30) ? -1 : static_cast<int>(r.Between(0, 3000)));
                break;
            // A stall of 10^9 ms, about 11.6 days of virtual time, at any byte from 0 to total;
            // reader-pauses draws 100 ms to 40 s instead.
            case 8: b.faults += " reader-stalls"; s.stall = {static_cast<size_t>(r.Below(total + 1)), 1000000000u}; break;
            case 9:
                b.faults += " reader-pauses";
                s.stall = {static_cast<size_t>(r.Below(total + 1)), static_cast<uint32_t>(r.Between(100, 40000))};
                break;
            case 10:
                b.faults += " closes-mid-body";
                s.closeAtMs = static_cast<uint32_t>(r.Between(0, 3000));
                // The failure byte starts at 16, after the response, so the close falls somewhere
                // in the body or at its end.
                s.failAtByte = static_cast<size_t>(r.Between(16, total));
                break;
            // Any byte from 0, before the response, up to total, after the whole body.
            case 11: b.faults += " reset-at-byte"; s.failAtByte = static_cast<size_t>(r.Below(total + 1)); break;
            case 12: b.faults += " broken"; s.brokenAtMs = static_cast<uint32_t>(r.Below(10000)); break;
            case 13:
                b.faults += " completion-early";
                // The early signal lands from 16 up to total - 1, before the whole body is in;
                // with an empty body total is 16 and no such byte exists, so the signal is left as
                // it was.
                if (bodyLength > 0) s.signal = test::StreamScript::Signal{static_cast<size_t>(r.Between(16, total - 1)), static_cast<uint32_t>(r.Below(300))};
                break;
            // A signal 15 to 30 s after the last byte.
            case 14: b.faults += " completion-late"; s.signal->delayMs = static_cast<uint32_t>(r.Between(15000, 30000)); break;
            case 15: b.faults += " completion-never"; s.signal.reset(); break;
            case 16: b.faults += " ack-stops"; s.ackStopsAtByte = static_cast<size_t>(r.Below(total + 1)); break;
            case 17: b.faults += " poll-errors"; s.pollErrorFromMs = static_cast<uint32_t>(r.Below(5000)); break;
            case 18:
                // The box takes the response, finds it wrong and resets at
                // the next byte. An empty body has no next byte: nothing
                // then tells a wrong password from a right one.
                if (bodyLength == 0) break;
                b.faults += " wrong-password";
                b.wrongPassword = true;
                // An appended "x" always differs from the box's password, an empty one included,
                // which becomes "x".
                b.givenPassword += "x";
                break;
        }
    }
    // Whatever else it does, a box that finds the response wrong resets.
    if (b.wrongPassword) s.failAtByte = 16;
}

// Search, login, IP change and return faults.
void DrawBoxFaults(SimRandom& r, BoxPlan& b) {
    sim::BoxConfig& c = b.config;
    // By default an upgraded box comes back with kNewVersion; "rejects" leaves the field empty.
    c.firmwareAfterUpgrade = kNewVersion;
    c.restartMs = static_cast<uint32_t>(r.Below(20000));
    // Each fault below is drawn on its own, so one box may carry several. Every Percent takes one
    // value whether or not it fires, so a box's draws always consume a fixed count apart from the
    // extra Below of reply-late.
    if (r.Percent(10)) {
        b.faults += " rejects";
        c.firmwareAfterUpgrade.clear();
    }
    if (r.Percent(5)) {
        b.faults += " no-return";
        c.neverReturns = true;
    }
    if (r.Percent(8)) {
        b.faults += " reply-late";
        c.faults.replyDelayMs = static_cast<uint32_t>(r.Below(6000));
    }
    if (r.Percent(3)) {
        b.faults += " silent";
        c.faults.silent = true;
    }
    if (r.Percent(5)) {
        b.faults += " refuse-login";
        c.faults.refuseLogin = true;
    }
    if (r.Percent(5)) {
        b.faults += " refuse-change";
        c.faults.refuseChange = true;
    }
    if (r.Percent(5)) {
        b.faults += " ignore-change";
        c.faults.ignoreChange = true;
    }
    if (r.Percent(3)) {
        b.faults += " foreign-mac-answer";
        c.faults.foreignMacAnswer = true;
    }
    if (r.Percent(5)) {
        b.faults += " no-password-given";
        // givenPassword keeps its value; only passwordGiven records that none is given.
        b.passwordGiven = false;
    }
}

}  // namespace

Scenario MakeScenario(uint64_t seed) {
    SimRandom r(seed);
    Scenario s;
    s.seed = seed;
    // Three runs in four are upgrade-many.
    s.command = r.Percent(75) ? Scenario::Command::UpgradeMany : Scenario::Command::SetIpMany;
    // A hostile fleet: every box's connection misbehaves in several ways.
    s.hostile = r.Percent(20);
    // 85% of runs have 1 to 8 boxes, the rest 9 to 64.
    const size_t count = r.Percent(85) ? r.Between(1, 8) : r.Between(9, 64);
    // One run in ten has an empty body; the rest have 0 to 65536 random bytes.
    s.body.resize(r.Percent(10) ? 0 : r.Below(64 * 1024 + 1));
    for (uint8_t& b : s.body) b = static_cast<uint8_t>(r.Next());

    for (size_t i = 0; i < count; ++i) {
        BoxPlan& b = s.boxes.emplace_back();
        sim::BoxConfig& c = b.config;
        c.serverName = "box-" + std::to_string(i);
        // Eight boxes to a rack: box 9 is in "Rack 1".
        c.serverPosition = "Rack " + std::to_string(i / 8);
        c.ports = 4;
        // The index fills the last two bytes, so each box's MAC differs until shares-mac copies
        // one.
        const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x5E, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
        std::memcpy(c.mac, mac, 6);
        c.ip = net::ParseAddress(Dotted(198, 18, 1 + static_cast<int>(i / 200), 10 + static_cast<int>(i % 200)).c_str());
        c.firmwareVersion = kVersions[r.Below(3)];
        // Half the boxes have an empty password, the others "pw" and 0 to 999.
        c.password = r.Percent(50) ? "" : "pw" + std::to_string(r.Below(1000));
        // The given password starts as the box's own; only wrong-password changes it.
        b.givenPassword = c.password;
        b.challenge.resize(256);
        for (uint8_t& x : b.challenge) x = static_cast<uint8_t>(r.Next());
        // Box faults then stream faults for each box in turn, so every box's draws follow the
        // previous box's; the stream draws need the body length drawn above.
        DrawBoxFaults(r, b);
        DrawStreamFaults(r, b, s.body.size(), s.hostile);
    }
    // Two boxes at one address, or two with one MAC (and so one version:
    // a confirmation cannot tell them apart).
    if (count > 1 && r.Percent(10)) {
        // j starts at 1 so box j - 1 exists; the pair is always two neighbours.
        const size_t j = r.Between(1, count - 1);
        if (r.Percent(50)) {
            // And one password: the connection reaches one of them, whose
            // end here cannot answer a wrong response.
            s.boxes[j].config.ip = s.boxes[j - 1].config.ip;
            s.boxes[j].config.password = s.boxes[j - 1].config.password;
            s.boxes[j].givenPassword = s.boxes[j - 1].givenPassword;
            s.boxes[j].passwordGiven = s.boxes[j - 1].passwordGiven;
            if (s.boxes[j - 1].wrongPassword) {
                s.boxes[j].wrongPassword = true;
                s.boxes[j].script.failAtByte = 16;
            }
            s.boxes[j].faults += " shares-address";
        } else {
            // The version goes with the MAC, so the two boxes cannot be told apart.
            std::memcpy(s.boxes[j].config.mac, s.boxes[j - 1].config.mac, 6);
            s.boxes[j].config.firmwareVersion = s.boxes[j - 1].config.firmwareVersion;
            s.boxes[j].faults += " shares-mac";
        }
    }
    if (r.Percent(30)) {
        // In 30% of runs each LAN fault gets its own rate: 0 to 19% for loss, duplication and
        // delay, 0 to 9% for junk.
        s.lan.losePercent = static_cast<unsigned>(r.Below(20));
        s.lan.duplicatePercent = static_cast<unsigned>(r.Below(20));
        s.lan.delayPercent = static_cast<unsigned>(r.Below(20));
        s.lan.junkPercent = static_cast<unsigned>(r.Below(10));
    }
    // Most runs end within 45 s: an interrupt then lands while they work.
    if (r.Percent(s.hostile ? 40 : 15)) s.interruptAtUs = r.Below((r.Percent(80) ? 45ull : 120ull) * 1000 * 1000);
    // 0 to 4 sockets, so 0 is possible.
    if (r.Percent(10)) s.mostOpen = r.Below(5);
    s.noDatagramSocket = r.Percent(2);
    // The millisecond clock wraps during the run.
    if (r.Percent(20)) s.clockBaseMs = static_cast<uint32_t>(0xFFFFFFFFull - r.Below(60000));

    // Upgrade options: parallel 1 to 16; canary 1 to 3 and max-failures 1 to 4 in 30% of runs
    // each, otherwise 0.
    s.parallel = r.Between(1, 16);
    if (r.Percent(30)) s.canary = r.Between(1, 3);
    if (r.Percent(30)) s.maxFailures = r.Between(1, 4);
    if (r.Percent(50)) {
        // Half the runs confirm kNewVersion within 5 to 60 s.
        s.confirm = kNewVersion;
        s.confirmSeconds = static_cast<int>(r.Between(5, 60));
    }
    if (r.Percent(20)) s.skipFirmware = kNewVersion;
    s.all = r.Percent(60);
    if (!s.all) {
        for (const BoxPlan& b : s.boxes) {
            const std::string ip = net::FormatIpv4(b.config.ip);
            // Each box's address is listed with chance 80%, once only, so shares-address twins
            // give one target.
            if (r.Percent(80) && std::find(s.addresses.begin(), s.addresses.end(), ip) == s.addresses.end())
                s.addresses.push_back(ip);
        }
        // The address with no box is added when nothing was listed, so the list is never empty,
        // and in one run in five otherwise.
        if (s.addresses.empty() || r.Percent(20)) s.addresses.push_back("198.18.200.1");  // no box there
    }
    for (size_t i = 0; i < s.boxes.size(); ++i) {
        // 70% of boxes are planned a new address, 198.19.(1 + i/200).(10 + i%200); a shares-mac
        // twin adds a second entry with the same MAC text.
        if (r.Percent(70)) s.ipPlan.push_back({MacText(s.boxes[i].config.mac), Dotted(198, 19, 1 + static_cast<int>(i / 200), 10 + static_cast<int>(i % 200))});
    }
    // One MAC planned twice is a malformed plan, refused before any change.
    std::vector<std::pair<std::string, std::string>> once;
    // The first entry for each MAC is kept, so a shared MAC keeps the earlier box's new address;
    // the draws above stay as they were.
    for (const auto& p : s.ipPlan)
        if (std::none_of(once.begin(), once.end(), [&](const auto& o) { return o.first == p.first; })) once.push_back(p);
    s.ipPlan = std::move(once);
    return s;
}

std::string Scenario::Describe() const {
    // A head line, then a line for each box with faults.
    std::string text = std::string(hostile ? "hostile " : "") +
                       (command == Command::UpgradeMany ? "upgrade-many" : "set-ip-many") + ", " +
                       std::to_string(boxes.size()) + " boxes, body " + std::to_string(body.size()) + " bytes";
    // These options are listed only for upgrade-many.
    if (command == Command::UpgradeMany) {
        text += ", parallel " + std::to_string(parallel);
        if (canary) text += ", canary " + std::to_string(canary);
        if (maxFailures) text += ", max-failures " + std::to_string(maxFailures);
        if (confirm) text += ", confirm " + *confirm + " in " + std::to_string(confirmSeconds) + " s";
        if (skipFirmware) text += ", skip " + *skipFirmware;
        text += all ? ", all" : ", " + std::to_string(addresses.size()) + " addresses";
    }
    // The LAN part appears only when some rate is nonzero.
    if (lan.losePercent || lan.duplicatePercent || lan.delayPercent || lan.junkPercent)
        text += ", LAN lose/dup/delay/junk " + std::to_string(lan.losePercent) + "/" + std::to_string(lan.duplicatePercent) +
                "/" + std::to_string(lan.delayPercent) + "/" + std::to_string(lan.junkPercent) + "%";
    // Microseconds shown as whole milliseconds.
    if (interruptAtUs) text += ", interrupt at " + std::to_string(*interruptAtUs / 1000) + " ms";
    if (mostOpen) text += ", at most " + std::to_string(*mostOpen) + " sockets";
    if (noDatagramSocket) text += ", no datagram socket";
    // Shown only when the base differs from the default 0x10000 (65536).
    if (clockBaseMs != 0x10000) text += ", clock from " + std::to_string(clockBaseMs) + " ms";
    for (size_t i = 0; i < boxes.size(); ++i)
        if (!boxes[i].faults.empty()) text += "\n  box " + std::to_string(i) + " " + net::FormatIpv4(boxes[i].config.ip) + ":" + boxes[i].faults;
    return text;
}

}  // namespace qmb::simulation
