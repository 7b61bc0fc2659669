// SPDX-License-Identifier: MIT
#include "tests/simulation/fleet_simulation.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "cli/box_report.h"
#include "cli/exit_codes.h"
#include "cli/fleet_batch.h"
#include "cli/planned_change.h"
#include "platform/ipv4_text.h"
#include "protocol/device_api.h"
#include "protocol/device_table.h"
#include "protocol/direct_find.h"
#include "protocol/mac_text.h"
#include "sim/transfer_connection.h"
#include "sim/transfer_receiver.h"
#include "tests/simulation/sim_random.h"
#include "tests/support/box_lan.h"
#include "tests/support/virtual_stream.h"
#include "upgrade/fleet_plan.h"
#include "upgrade/rollout.h"
#include "upgrade/staged_run.h"
#include "upgrade/transfer_engine.h"
#include "upgrade/transfer_session.h"

namespace qmb::simulation {
namespace {

using Status = BoxReport::Status;

constexpr int kSearchSeconds = 2;
constexpr int kSignal = 2;  // SIGINT
// How far past its deadline a phase may be seen to end: the wait that
// finds it run out ends a millisecond after the deadline, and a failed
// poll costs the virtual layers a step.
constexpr uint64_t kSlackUs = 5 * 1000;
// Far beyond the sum of every limit of any run a seed makes.
constexpr uint64_t kRunCapUs = 24ull * 3600 * 1000 * 1000;

// What a box made of its connections, as its end saw them.
struct BoxSeen {
    bool tookImage = false;        // ended a whole, right body and took it
    bool heldOther = false;        // ended a body that is not the image
    bool endedBySignal = false;    // ... by its own completion signal
    size_t heldBytes = 0;
};

class FleetRun {
public:
    explicit FleetRun(const Scenario& s)
        : s_(s), chance_(s.seed ^ 0x5EED5EED5EED5EEDull), lan_(s.clockBaseMs), seen_(s.boxes.size()) {
        boxes_.boxes.reserve(s.boxes.size());
        for (const BoxPlan& b : s.boxes) {
            boxes_.Add(b.config);
            stream_.scriptsByAddress[b.config.ip] = b.script;
            byAddress_[b.config.ip] = boxes_.boxes.size() - 1;  // the later of two at one address answers
        }
        stream_.script.connection = test::StreamScript::Connection::Never;  // no host there
        stream_.mostOpen = s.mostOpen;
        lan_.failDatagramSocket = s.noDatagramSocket;
        stream_.onClosed = [this](const test::StreamConnection& c) { OnClosed(c); };
        const test::VirtualLan::Responder boxes = lan_.responder;
        lan_.responder = [this, boxes](const test::VirtualLan::Datagram& d, test::VirtualLan& lan) {
            if (!chance_.Percent(s_.lan.losePercent)) boxes(d, lan);
        };
        lan_.mangle = [this](std::vector<uint8_t>& bytes, uint64_t& atUs, int& copies) {
            if (chance_.Percent(s_.lan.losePercent)) copies = 0;
            if (chance_.Percent(s_.lan.duplicatePercent)) copies *= 2;
            if (chance_.Percent(s_.lan.delayPercent)) atUs += chance_.Below(3000000);
            if (!bytes.empty() && chance_.Percent(s_.lan.junkPercent))
                bytes[chance_.Below(bytes.size())] ^= static_cast<uint8_t>(1 + chance_.Below(255));
        };
        net_.SetWait({true});
        ClearDeviceTable();
    }
    ~FleetRun() { ClearDeviceTable(); }

    SimulationResult Run() {
        if (s_.command == Scenario::Command::UpgradeMany) UpgradeMany();
        else SetIpMany();
        CheckSockets();
        result_.virtualMs = lan_.NowUs() / 1000;
        Hash();
        Trace();
        return std::move(result_);
    }

private:
    bool Interrupted() const { return s_.interruptAtUs && lan_.NowUs() >= *s_.interruptAtUs; }
    bool RunCapHit() {
        runCapHit_ = runCapHit_ || lan_.NowUs() > kRunCapUs;
        return runCapHit_;
    }
    void Violation(std::string text) { result_.violations.push_back(std::move(text)); }
    std::string Name(size_t box) const {
        return "box " + std::to_string(box) + " (" + net::FormatIpv4(s_.boxes[box].config.ip) + ")";
    }

    // The boxes with this MAC text at this address; any address when ip is empty.
    std::vector<size_t> BoxesOf(const std::string& mac, const std::string& ip) const {
        std::vector<size_t> found;
        for (size_t i = 0; i < s_.boxes.size(); ++i) {
            if (MacToText(s_.boxes[i].config.mac) != mac) continue;
            if (!ip.empty() && net::FormatIpv4(s_.boxes[i].config.ip) != ip) continue;
            found.push_back(i);
        }
        return found;
    }

    // The table as the fleet plan takes it.
    static std::vector<FleetBox> Rows() {
        std::vector<FleetBox> rows;
        const DeviceTable& table = TheDeviceTable();
        for (int i = 0; i < table.count; ++i) {
            const DeviceRecord& r = table.entries[i];
            rows.push_back({net::FormatIpv4(r.ip), MacToText(r.mac), std::string(r.serverName, strnlen(r.serverName, 20)),
                            std::string(r.firmwareVersion, strnlen(r.firmwareVersion, 8)), r.passwordFlag != 0});
        }
        return rows;
    }

    std::optional<std::string> GivenPassword(const std::string& mac, const std::string& ip) const {
        for (size_t i : BoxesOf(mac, ip))
            return s_.boxes[i].passwordGiven ? std::optional(s_.boxes[i].givenPassword) : std::nullopt;
        return std::string();
    }

    // When the box had taken and acknowledged the whole body; never when it did not.
    std::optional<uint64_t> WholeBodyAcknowledgedAt(const test::StreamConnection& c) const {
        const size_t total = 16 + s_.body.size();
        if (c.received.size() < total || (c.script.ackStopsAtByte && *c.script.ackStopsAtByte < total)) return std::nullopt;
        uint64_t at = 0;
        size_t taken = 0;
        for (const test::SendRecord& send : c.sends) {
            if (send.result > 0) taken += static_cast<size_t>(send.result);
            if (taken >= total) {
                at = send.atUs;
                break;
            }
        }
        if (c.script.ackBytesPerSecond)
            at = std::max(at, c.connectUs + uint64_t{c.script.connectAfterMs} * 1000 + uint64_t(total) * 1000000 / *c.script.ackBytesPerSecond);
        return at;
    }

    // The box's end of one connection as it closes: whether the box ended
    // a body, by its own signal or by an orderly close, and which.
    void OnClosed(const test::StreamConnection& c) {
        const auto at = byAddress_.find(c.address);
        if (at == byAddress_.end()) return;
        const size_t box = at->second;
        const BoxPlan& plan = s_.boxes[box];
        const test::StreamScript& script = c.script;
        const size_t total = 16 + s_.body.size();
        sim::TransferReceiver::Challenge challenge{};
        std::copy(plan.challenge.begin(), plan.challenge.end(), challenge.begin());
        sim::TransferReceiver receiver(plan.config.password, challenge);
        if (c.received.size() < 16 || !receiver.ResponseValid(c.received.data())) return;
        // The box reset the connection itself: it keeps nothing.
        const bool boxReset = script.failAtByte && *script.failAtByte < total && c.received.size() >= *script.failAtByte;
        // A connection that fails before the box acknowledged the whole body
        // leaves it nothing; one that fails after leaves it the body, however
        // the program closes its end then.
        const std::optional<uint64_t> wholeAt = WholeBodyAcknowledgedAt(c);
        const uint64_t brokenUs = script.brokenAtMs ? c.connectUs + uint64_t{*script.brokenAtMs} * 1000 : UINT64_MAX;
        const bool broken = brokenUs <= c.closedUs && (!wholeAt || brokenUs < *wholeAt);
        const bool brokenAfterWhole = brokenUs <= c.closedUs && !broken;
        // When the box signalled: it ends the body with what it has by then.
        std::optional<size_t> signalledAt;
        if (script.signal) {
            size_t taken = 0;
            std::optional<uint64_t> signalUs;
            for (const test::SendRecord& send : c.sends) {
                if (signalUs && send.atUs > *signalUs) break;
                if (send.result > 0) taken += static_cast<size_t>(send.result);
                if (!signalUs && taken >= script.signal->afterBytes)
                    signalUs = send.atUs + uint64_t{script.signal->delayMs} * 1000;
            }
            if (signalUs && *signalUs <= c.closedUs) signalledAt = taken;
        }
        if (boxReset || broken) return;
        // A close with bytes left unread resets the connection, as a
        // system's close does, but a box that already saw the end of the
        // stream (the program shut its sending down) has the whole body.
        const bool reset = c.aborted || (c.unreadAtClose > 0 && !c.sendingShut);
        size_t held;
        if (signalledAt) held = *signalledAt;
        else if (!reset || brokenAfterWhole) held = c.received.size();
        else return;  // a reset before the box ended the body: it keeps nothing
        receiver.TakeBody(c.received.data() + 16, held - 16);
        BoxSeen& seen = seen_[box];
        seen.heldBytes = held - 16;
        seen.endedBySignal = signalledAt.has_value();
        if (receiver.body() == s_.body) {
            seen.tookImage = true;
            boxes_.boxes[box].TakeFirmware(static_cast<int64_t>(lan_.NowUs() / 1000));
            return;
        }
        seen.heldOther = true;
        if (!signalledAt)
            Violation(Name(box) + " kept a body of " + std::to_string(held - 16) + " of " +
                      std::to_string(s_.body.size()) + " bytes after an orderly close");
    }

    // Each phase of each connection ended within its limit.
    void CheckPhases() {
        for (const test::StreamConnection& c : stream_.connections) {
            if (!c.connectCalled) continue;
            const std::string who = "the connection to " + net::FormatIpv4(c.address);
            if (!c.closed) continue;  // reported by the socket check
            const auto limit = [&](uint64_t fromUs, uint64_t toUs, uint32_t ms, const char* phase) {
                if (toUs > fromUs + uint64_t{ms} * 1000 + kSlackUs)
                    Violation(who + ": " + phase + " lasted " + std::to_string((toUs - fromUs) / 1000) + " ms");
            };
            const bool stands = c.script.connection == test::StreamScript::Connection::Stands;
            const uint64_t established = c.connectUs + uint64_t{c.script.connectAfterMs} * 1000;
            if (!stands || established > c.closedUs) {
                limit(c.connectUs, c.closedUs, TransferSession::kConnectLimitMs, "the connect phase");
                continue;
            }
            limit(c.connectUs, established, TransferSession::kConnectLimitMs, "the connect phase");
            const uint64_t firstSend = c.sends.empty() ? c.closedUs : c.sends.front().atUs;
            limit(established, firstSend, TransferSession::kChallengeLimitMs + TransferSession::kResponseLimitMs,
                  "the challenge and response");
            uint64_t last = firstSend;
            size_t taken = 0;
            for (const test::SendRecord& send : c.sends) {
                if (send.result <= 0) continue;
                limit(last, send.atUs, TransferSession::kBodyStallLimitMs, "a wait for the box to take body bytes");
                if (taken >= 16 && taken < 16 + s_.body.size()) CheckQuiet(c, established, last, taken, send.atUs);
                last = send.atUs;
                taken += static_cast<size_t>(send.result);
            }
            if (taken < 16 + s_.body.size()) {
                limit(last, c.closedUs, TransferSession::kBodyStallLimitMs, "the last body wait");
                continue;
            }
            // The whole body left: the drain makes headway as the box
            // acknowledges, then the completion wait.
            uint64_t headway = last;
            size_t acknowledged = taken;
            if (c.script.ackStopsAtByte) acknowledged = std::min(acknowledged, *c.script.ackStopsAtByte);
            if (c.script.ackBytesPerSecond)
                headway = std::max(headway, established + uint64_t(acknowledged) * 1000000 / *c.script.ackBytesPerSecond);
            limit(headway, c.closedUs, TransferSession::kDrainStallLimitMs + TransferSession::kCompletionLimitMs,
                  "the drain and completion");
        }
    }

    // A box ends the body once the sender has been quiet for its gap
    // (sim::TransferConnection::kQuietGapMs): between two body sends the
    // sender may fall quiet only while the box does not read.
    void CheckQuiet(const test::StreamConnection& c, uint64_t established, uint64_t lastUs, size_t taken,
                    uint64_t nextUs) {
        const test::StreamScript& script = c.script;
        uint64_t readyUs = std::max(lastUs, c.connectUs + uint64_t{script.writableFromMs} * 1000);
        if (script.readBytesPerSecond)
            readyUs = std::max(readyUs, established + (uint64_t(taken) + test::StreamScript::kReadChunk) * 1000000 /
                                                          *script.readBytesPerSecond);
        if (script.stall && taken >= script.stall->atByte)
            readyUs = std::max(readyUs, lastUs + uint64_t{script.stall->forMs} * 1000);
        if (nextUs > readyUs + uint64_t{sim::TransferConnection::kQuietGapMs} * 1000)
            Violation("the sender to " + net::FormatIpv4(c.address) + " fell quiet for " +
                      std::to_string((nextUs - readyUs) / 1000) + " ms mid-body while the box read");
    }

    void CheckSockets() {
        if (stream_.OpenCount() != 0) Violation(std::to_string(stream_.OpenCount()) + " stream sockets left open");
        if (stream_.strayCloses != 0) Violation(std::to_string(stream_.strayCloses) + " closes of sockets not open");
        if (lan_.datagramSockets - lan_.datagramCloses > 1)
            Violation(std::to_string(lan_.datagramSockets - lan_.datagramCloses) + " datagram sockets open");
    }

    void UpgradeMany();
    class StagedReports;
    void CheckUpgradeReports(const FleetPlan& plan);
    void CheckRollout(const FleetPlan& plan);
    void SetIpMany();
    void Hash();
    void Trace();

    const Scenario& s_;
    SimRandom chance_;  // the LAN's faults, drawn as the datagrams pass
    test::VirtualLan lan_;
    test::VirtualStream stream_{lan_, test::VirtualStream::Installed::No};
    test::BoxLan boxes_{lan_};
    // The run cap stops a run that would not end as an interrupt would.
    NetworkContext net_{lan_, stream_, lan_, [this] { return Interrupted() || RunCapHit(); }};
    std::map<uint32_t, size_t> byAddress_;
    std::vector<BoxSeen> seen_;
    std::vector<BoxReport> reports_;
    std::set<size_t> cutShort_;  // the reports whose box signalled before its whole body
    bool runCapHit_ = false;
    SimulationResult result_;
};

// As upgrade-many reports a staged run: each transfer's end, then its
// box's confirmation.
class FleetRun::StagedReports final : public upgrade::StagedObserver {
public:
    StagedReports(FleetRun& run, const FleetPlan& plan) : run_(run), plan_(plan) {}
    void OnStarted(size_t) override {}
    void OnBodySent(size_t, int32_t, int32_t) override {}
    void OnEnded(size_t target, const TransferOutcome& o) override {
        const size_t report = plan_.entryOfTarget[target];
        if (o.bodyCutShort) run_.cutShort_.insert(report);
        EndTransferReport(run_.reports_[report], o, static_cast<int64_t>(run_.s_.body.size()));
    }
    void OnConfirmed(size_t target, const std::optional<upgrade::ConfirmOutcome>& outcome) override {
        ConfirmReport(run_.reports_[plan_.entryOfTarget[target]], outcome);
    }

private:
    FleetRun& run_;
    const FleetPlan& plan_;
};

void FleetRun::UpgradeMany() {
    std::vector<std::string> targets = s_.all ? std::vector<std::string>{"all"} : s_.addresses;
    std::vector<AddressAnswer> answers;
    if (s_.all || s_.skipFirmware) {
        SearchAllDevices(net_, kSearchSeconds, nullptr);
    } else {
        std::vector<std::string> macs;
        FindDevicesAt(net_, s_.addresses, kSearchSeconds, nullptr, &macs);
        for (size_t i = 0; i < s_.addresses.size(); ++i) answers.push_back({s_.addresses[i], macs[i]});
    }
    const bool staged = s_.confirm || s_.canary > 0 || s_.maxFailures > 0;
    const std::vector<FleetBox> rows = staged ? upgrade::RowsByAddress(Rows()) : Rows();
    FleetRules rules;
    rules.skipFirmware = s_.skipFirmware;
    rules.password = [this](const FleetBox& b) { return GivenPassword(b.mac, b.ip); };
    const FleetPlan plan = PlanFleet(rows, ChooseByTargets(rows, targets, answers), rules);
    for (const FleetEntry& e : plan.entries) {
        BoxReport& r = reports_.emplace_back();
        r.ip = e.box.ip;
        r.mac = e.box.mac;
        r.status = e.status;
        r.message = e.message;
        if (s_.confirm) {
            r.confirming = true;
            if (!e.box.mac.empty()) r.firmwareBefore = e.box.firmwareVersion;
        }
    }
    TransferEngine engine(net_, s_.body.data(), static_cast<int32_t>(s_.body.size()));
    upgrade::StagedRules stagedRules{{s_.canary, s_.maxFailures, s_.parallel}, s_.confirm, s_.confirmSeconds};
    std::vector<std::array<uint8_t, 6>> macs;
    for (size_t t = 0; t < plan.targets.size(); ++t) macs.push_back(TextToMac(reports_[plan.entryOfTarget[t]].mac));
    StagedReports observer(*this, plan);
    upgrade::RunStaged(engine, net_, plan.targets, macs, stagedRules, observer);

    if (Interrupted()) result_.exitCode = kExitSignalBase + kSignal;
    else if (reports_.empty()) result_.exitCode = kExitNoDevice;
    else result_.exitCode = AllSucceeded(reports_) ? kExitOk : kExitSomeFailed;

    if (runCapHit_) Violation("the run did not end within " + std::to_string(kRunCapUs / 3600000000) + " hours");
    CheckPhases();
    CheckUpgradeReports(plan);
    CheckRollout(plan);
}

// The plan and the rollout's rules against the connections made: none to
// a box the plan left out; none to another box once a canary failed; with
// failures counted, none started once K transfers that ended before it had
// failed.
void FleetRun::CheckRollout(const FleetPlan& plan) {
    const size_t canary = std::min(s_.canary, plan.targets.size());
    std::map<uint32_t, size_t> targetAt;
    for (size_t t = 0; t < plan.targets.size(); ++t) targetAt[net::ParseAddress(plan.targets[t].ip.c_str())] = t;
    // A box the plan left out (up to date, no password, two at its address)
    // is sent nothing.
    for (const test::StreamConnection& c : stream_.connections)
        if (!targetAt.count(c.address))
            Violation("a transfer went to " + net::FormatIpv4(c.address) + ", which the plan left out");
    const auto failed = [&](size_t t) { return reports_[plan.entryOfTarget[t]].status != Status::Done; };
    bool canaryFailed = false;
    for (size_t t = 0; t < canary; ++t) canaryFailed = canaryFailed || failed(t);
    for (const test::StreamConnection& c : stream_.connections) {
        const auto at = targetAt.find(c.address);
        if (at == targetAt.end() || at->second < canary) continue;
        if (canaryFailed)
            Violation("the transfer to " + net::FormatIpv4(c.address) + " started after a canary failed");
        if (s_.maxFailures == 0) continue;
        size_t before = 0;
        for (const test::StreamConnection& earlier : stream_.connections) {
            const auto e = targetAt.find(earlier.address);
            if (e != targetAt.end() && earlier.closed && earlier.closedUs < c.connectUs && failed(e->second)) ++before;
        }
        if (before >= s_.maxFailures)
            Violation("the transfer to " + net::FormatIpv4(c.address) + " started after " + std::to_string(before) +
                      " failures");
    }
}

// What each box was reported against what it saw, and the exit status
// against what the boxes hold.
void FleetRun::CheckUpgradeReports(const FleetPlan& plan) {
    for (size_t e = 0; e < plan.entries.size(); ++e) {
        const BoxReport& r = reports_[e];
        const std::vector<size_t> boxes = BoxesOf(r.mac, r.ip);
        const std::string who = "the report of " + (r.ip.empty() ? r.mac : r.ip);
        // Of two boxes at one address the transfer reaches one, which need
        // not be the one the search heard.
        const bool tookImage = std::any_of(s_.boxes.begin(), s_.boxes.end(), [&](const BoxPlan& b) {
            return net::FormatIpv4(b.config.ip) == r.ip && seen_[static_cast<size_t>(&b - s_.boxes.data())].tookImage;
        });
        if (r.status == Status::Done) {
            if (!tookImage) Violation(who + " says done, but no box there took the whole image");
            if (s_.confirm) {
                const std::vector<size_t> twins = BoxesOf(r.mac, "");
                const bool hasVersion = std::any_of(twins.begin(), twins.end(), [&](size_t t) {
                    return boxes_.boxes[t].config().firmwareVersion == *s_.confirm;
                });
                if (!hasVersion) Violation(who + " says confirmed, but no box with its MAC has " + *s_.confirm);
            }
        }
        if (r.status == Status::UpToDate && (!s_.skipFirmware || boxes.empty() ||
                                              s_.boxes[boxes.front()].config.firmwareVersion != *s_.skipFirmware))
            Violation(who + " says up to date, but its firmware does not read the version to skip");
    }
    for (size_t b = 0; b < s_.boxes.size(); ++b) {
        if (!seen_[b].heldOther || !seen_[b].endedBySignal) continue;
        // It signalled early and kept a short body: its report must say so.
        const std::string ip = net::FormatIpv4(s_.boxes[b].config.ip);
        for (size_t e = 0; e < reports_.size(); ++e) {
            if (reports_[e].ip != ip) continue;
            if (reports_[e].status == Status::Done)
                Violation(Name(b) + " kept " + std::to_string(seen_[b].heldBytes) + " of " +
                          std::to_string(s_.body.size()) + " bytes, but its report says done");
            else if (!cutShort_.count(e))
                Violation(Name(b) + " kept " + std::to_string(seen_[b].heldBytes) + " of " +
                          std::to_string(s_.body.size()) + " bytes, but its report does not say it may");
        }
    }
    if (result_.exitCode == kExitOk) {
        for (const BoxReport& r : reports_) {
            if (r.status != Status::Done) continue;
            if (std::none_of(s_.boxes.begin(), s_.boxes.end(), [&](const BoxPlan& b) {
                    return net::FormatIpv4(b.config.ip) == r.ip && seen_[static_cast<size_t>(&b - s_.boxes.data())].tookImage;
                }))
                Violation("exit 0, but the box of " + r.ip + " does not hold the image");
        }
    }
    if (result_.exitCode == kExitOk && Interrupted()) Violation("exit 0 after an interrupt");
}

// As set-ip-many runs: one search, then each planned box's change in turn.
void FleetRun::SetIpMany() {
    SearchAllDevices(net_, kSearchSeconds, nullptr);
    std::vector<DeviceRow> rows;
    for (const FleetBox& b : Rows()) rows.push_back({b.name, "", "4", b.ip, b.mac, b.firmwareVersion, b.hasPassword ? "Y" : "N", ""});
    const PasswordFor password = [this](const std::string& mac, const std::string& ip) { return GivenPassword(mac, ip); };
    for (const auto& [mac, newIp] : s_.ipPlan) {
        const BoxReport& r = reports_.emplace_back(RunPlannedChange(net_, {mac, newIp, 0}, rows, password, false));
        if (r.status != Status::Done) continue;
        const std::vector<size_t> twins = BoxesOf(mac, "");
        if (std::none_of(twins.begin(), twins.end(), [&](size_t b) {
                return boxes_.boxes[b].config().ip == net::ParseAddress(newIp.c_str());
            }))
            Violation("the change of " + mac + " to " + newIp + " was reported, but no box with that MAC holds it");
    }
    for (size_t b = 0; b < boxes_.boxes.size(); ++b)
        if (boxes_.boxes[b].changesTaken() > 1)
            Violation(Name(b) + " took " + std::to_string(boxes_.boxes[b].changesTaken()) + " changes of one plan");
    if (Interrupted()) result_.exitCode = kExitSignalBase + kSignal;
    else result_.exitCode = AllSucceeded(reports_) ? kExitOk : kExitSomeFailed;
    if (result_.exitCode == kExitOk && reports_.size() != s_.ipPlan.size()) Violation("exit 0 with boxes unreported");
}

void FleetRun::Trace() {
    std::string& t = result_.trace;
    for (const test::StreamConnection& c : stream_.connections) {
        size_t taken = 0;
        for (const test::SendRecord& send : c.sends) taken += send.result > 0 ? static_cast<size_t>(send.result) : 0;
        t += "  connection " + net::FormatIpv4(c.address) + ": connect at " + std::to_string(c.connectUs / 1000) +
             " ms, " + std::to_string(c.sends.size()) + " sends, box took " + std::to_string(taken) + " bytes, " +
             (c.closed ? std::string(c.aborted ? "reset" : "closed") + " at " + std::to_string(c.closedUs / 1000) + " ms"
                       : std::string("open")) + "\n";
    }
    for (const BoxReport& r : reports_)
        t += "  report " + (r.ip.empty() ? r.mac : r.ip) + " " + r.mac + ": " + StatusWord(r.status) + " " +
             r.message + " (result " + std::to_string(r.result) + ", body " + std::to_string(r.bodyBytes) + ")\n";
    for (size_t b = 0; b < seen_.size(); ++b)
        if (seen_[b].tookImage || seen_[b].heldOther)
            t += "  " + Name(b) + (seen_[b].tookImage ? " took the image" : " kept another body") +
                 (seen_[b].endedBySignal ? " at its signal" : "") + ", now " + boxes_.boxes[b].config().firmwareVersion + "\n";
}

void FleetRun::Hash() {
    EventHash h;
    h.Add(result_.virtualMs);
    for (const test::VirtualLan::Datagram& d : lan_.sent) {
        h.Add(d.atUs);
        h.Add(d.address);
        h.Add(d.bytes.data(), d.bytes.size());
    }
    for (const test::StreamConnection& c : stream_.connections) {
        h.Add(c.address);
        h.Add(c.connectUs);
        h.Add(c.closedUs);
        h.Add(uint64_t{c.aborted});
        h.Add(c.received.data(), c.received.size());
    }
    for (const BoxReport& r : reports_) {
        h.Add(static_cast<uint64_t>(r.status));
        h.Add(static_cast<uint64_t>(static_cast<int64_t>(r.result)));
        h.Add(r.message.data(), r.message.size());
    }
    h.Add(static_cast<uint64_t>(result_.exitCode));
    result_.eventHash = h.value();
}

}  // namespace

SimulationResult RunScenario(const Scenario& scenario) {
    auto run = std::make_unique<FleetRun>(scenario);
    return run->Run();
}

std::string ReproductionLine(uint64_t seed) {
    return "qmb520-simulate --seeds " + std::to_string(seed) + " --verbose";
}

}  // namespace qmb::simulation
