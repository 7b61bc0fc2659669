// SPDX-License-Identifier: MIT
#include "tests/support/virtual_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qmb::test {

// This is the instance that the static RecordProgress reports to. Only a stream built as installed
// takes this slot.
VirtualStream* VirtualStream::live_ = nullptr;

// With Installed::No, the stream neither builds installed_ nor becomes live. Otherwise the newest
// installed stream replaces any earlier one as live.
VirtualStream::VirtualStream(VirtualLan& lan, Installed installed) : lan_(lan) {
    if (installed == Installed::No) return;
    installed_.emplace(*this);
    live_ = this;
}

// The slot is cleared only if it still points here. Destroying an older stream leaves a newer live
// one in place.
VirtualStream::~VirtualStream() {
    if (live_ == this) live_ = nullptr;
}

// Progress reported while no stream is live is dropped. Each value is stamped with the virtual
// time in microseconds.
void VirtualStream::RecordProgress(int percent) {
    if (live_) live_->progress.push_back({percent, live_->lan_.NowUs()});
}

std::vector<int> VirtualStream::ProgressValues() const {
    std::vector<int> values;
    values.reserve(progress.size());
    for (const ProgressCall& p : progress) values.push_back(p.percent);
    return values;
}

// A handle is kFirstHandle plus the connection's index. Closed connections keep their slot, so
// handles are never reused. The pointer returned goes stale when a later OpenStream grows the
// vector.
StreamConnection* VirtualStream::Find(net::Socket s) {
    const long index = static_cast<long>(s) - kFirstHandle;
    if (index < 0 || index >= static_cast<long>(connections.size())) return nullptr;
    return &connections[static_cast<size_t>(index)];
}

net::IoResult VirtualStream::Fail(bool wouldBlock) {
    return {-1, wouldBlock ? net::IoError::WouldBlock : net::IoError::Failed};
}

size_t VirtualStream::OpenCount() const {
    return static_cast<size_t>(
        std::count_if(connections.begin(), connections.end(), [](const StreamConnection& c) { return !c.closed; }));
}

// A connection opens with a copy of the current script, so changing `script` afterwards leaves
// open connections alone. Connect may still swap in a per-address script.
net::Socket VirtualStream::OpenStream() {
    if (script.failOpen || (mostOpen && OpenCount() >= *mostOpen)) {
        ++failedOpens;
        return net::kInvalidSocket;
    }
    StreamConnection& c = connections.emplace_back();
    c.handle = kFirstHandle + static_cast<net::Socket>(connections.size() - 1);
    c.script = script;
    return c.handle;
}

// Closing an unknown or already closed handle only counts a stray close. unreadAtClose counts
// bytes that had arrived by then but were never received.
void VirtualStream::Close(net::Socket s) {
    StreamConnection* c = Find(s);
    if (!c || c->closed) {
        ++strayCloses;
        return;
    }
    c->closed = true;
    c->closedUs = lan_.NowUs();
    if (c->resetOnClose) c->aborted = true;
    c->endingSteps.push_back(EndingStep::Close);
    for (const auto& a : c->inbound) {
        if (a.atUs <= c->closedUs) c->unreadAtClose += a.bytes.size() - a.taken;
    }
    if (onClosed) onClosed(*c);
}

// A connection that is still open is marked aborted before the ordinary close. Aborting a closed
// or unknown handle ends up as a stray close.
void VirtualStream::Abort(net::Socket s) {
    StreamConnection* c = Find(s);
    if (c && !c->closed) c->aborted = true;
    Close(s);
}

int VirtualStream::SetResetOnClose(net::Socket s, bool on) {
    StreamConnection* c = Find(s);
    if (!c || c->closed) return -1;
    c->resetOnClose = on;
    c->endingSteps.push_back(on ? EndingStep::ResetOnClose : EndingStep::OrderlyClose);
    return 0;
}

int VirtualStream::ShutdownSending(net::Socket s) {
    StreamConnection* c = Find(s);
    if (!c || c->closed) return -1;
    c->sendingShut = true;
    // This is taken while the connection is still open, so PendingBytes cannot give -1 here.
    c->unreadAtShutdown = static_cast<size_t>(PendingBytes(s));
    c->endingSteps.push_back(EndingStep::ShutdownSending);
    return 0;
}

int VirtualStream::SetSendBuffer(net::Socket s, int bytes) {
    StreamConnection* c = Find(s);
    if (!c || c->closed) return -1;
    c->sendBufferAsked = bytes;
    return 0;
}

int VirtualStream::SetNoDelay(net::Socket s) {
    StreamConnection* c = Find(s);
    if (!c || c->closed) return -1;
    c->noDelay = true;
    return 0;
}

// The count of received bytes is capped by the acknowledgement rate since establishment, then by
// ackStopsAtByte. For example, 1000 bytes/s for 250 ms allows at most 250 bytes. Before
// establishment no time has passed, so the rate allows 0. While the connection is not established,
// the rate cap is skipped.
size_t VirtualStream::AcknowledgedBytes(const StreamConnection& c) const {
    size_t acked = c.received.size();
    const std::optional<uint64_t> established = EstablishedAt(c);
    if (c.script.ackBytesPerSecond && established) {
        const uint64_t now = lan_.NowUs();
        const uint64_t since = now > *established ? now - *established : 0;
        acked = std::min<size_t>(acked, static_cast<size_t>(since * *c.script.ackBytesPerSecond / 1000000));
    }
    if (c.script.ackStopsAtByte) acked = std::min(acked, *c.script.ackStopsAtByte);
    return acked;
}

int VirtualStream::UnsentBytes(net::Socket s) {
    StreamConnection* c = Find(s);
    if (!c || c->closed) return -1;
    return static_cast<int>(c->received.size() - AcknowledgedBytes(*c));
}

// Only pieces whose arrival time has passed count, and only their untaken bytes.
int VirtualStream::PendingBytes(net::Socket s) {
    StreamConnection* c = Find(s);
    if (!c || c->closed) return -1;
    const uint64_t now = lan_.NowUs();
    size_t pending = 0;
    for (const auto& a : c->inbound)
        if (a.atUs <= now) pending += a.bytes.size() - a.taken;
    return static_cast<int>(pending);
}

net::IoResult VirtualStream::Connect(net::Socket s, uint32_t address, uint16_t port) {
    StreamConnection* c = Find(s);
    // Connect works once per connection. A second call fails, like a call on a closed socket.
    if (!c || c->closed || c->connectCalled) return Fail(false);
    c->connectCalled = true;
    c->connectUs = lan_.NowUs();
    c->endingSteps.push_back(EndingStep::Connect);
    c->address = address;
    c->port = port;
    // A script registered for the destination address replaces the one copied at open. Its pieces
    // are then scheduled.
    if (const auto own = scriptsByAddress.find(address); own != scriptsByAddress.end()) c->script = own->second;
    for (const StreamScript::Piece& p : c->script.pieces) c->inbound.push_back({At(*c, p.atMs), p.bytes});
    // The sort is stable, so pieces due at the same time keep their script order. Receive relies
    // on this ordering to hand bytes out in sequence.
    std::stable_sort(c->inbound.begin(), c->inbound.end(),
                     [](const auto& a, const auto& b) { return a.atUs < b.atUs; });
    // In progress, as a non-blocking connect reports it, unless it fails at once.
    return Fail(c->script.connection != StreamScript::Connection::FailsAtOnce);
}

// Only a connection scripted as Stands is ever established. Refused, failed or never-answering
// ones give no time.
std::optional<uint64_t> VirtualStream::EstablishedAt(const StreamConnection& c) const {
    if (!c.connectCalled || c.closed || c.script.connection != StreamScript::Connection::Stands)
        return std::nullopt;
    return At(c, c.script.connectAfterMs);
}

// Receive takes bytes strictly in order, so the first piece with untaken bytes is the next data
// due. The scripted close also makes the socket readable, as end of stream. Neither can come
// before establishment.
std::optional<uint64_t> VirtualStream::ReadableAt(const StreamConnection& c) const {
    const std::optional<uint64_t> established = EstablishedAt(c);
    if (!established) return std::nullopt;
    std::optional<uint64_t> at;
    for (const auto& a : c.inbound) {
        if (a.taken < a.bytes.size()) {
            at = a.atUs;
            break;
        }
    }
    if (c.script.closeAtMs) at = std::min(at.value_or(UINT64_MAX), At(c, *c.script.closeAtMs));
    if (!at) return std::nullopt;
    return std::max(*at, *established);
}

std::optional<uint64_t> VirtualStream::WritableAt(const StreamConnection& c) const {
    const std::optional<uint64_t> established = EstablishedAt(c);
    if (!established) return std::nullopt;
    // Writability waits for establishment, the scripted start, the end of any stall, and, under a
    // read rate, the time by which the box could have read what it holds plus one kReadChunk more.
    uint64_t at = std::max(*established, At(c, c.script.writableFromMs));
    if (c.stallEndsUs) at = std::max(at, *c.stallEndsUs);
    if (const auto rate = c.script.readBytesPerSecond)
        at = std::max(at, *established + (uint64_t(c.received.size()) + StreamScript::kReadChunk) * 1000000 / *rate);
    return at;
}

// A closed or unknown socket reports Error at once. Candidates are compared strictly, so on a tie
// the one considered first wins, and a scripted poll error beats the rest. A connecting entry
// waits only for the connect outcome or a poll error. With Connection::Never it is never ready.
std::optional<std::pair<uint64_t, net::Poll>> VirtualStream::ReadyAt(const net::PollEntry& e) {
    StreamConnection* c = Find(e.socket);
    if (!c || c->closed) return std::make_pair(lan_.NowUs(), net::Poll::Error);
    std::optional<std::pair<uint64_t, net::Poll>> at;
    auto consider = [&](std::optional<uint64_t> t, net::Poll result) {
        if (t && (!at || *t < at->first)) at = std::make_pair(*t, result);
    };
    if (c->connectCalled && c->script.pollErrorFromMs) consider(At(*c, *c->script.pollErrorFromMs), net::Poll::Error);
    if (e.connecting) {
        if (c->connectCalled && c->script.connection != StreamScript::Connection::Never) {
            const bool refused = c->script.connection == StreamScript::Connection::Refused;
            consider(At(*c, c->script.connectAfterMs), refused ? net::Poll::Failed : net::Poll::Ready);
        }
        return at;
    }
    // A failed connection shows whatever is asked, and even when nothing is.
    if (c->script.brokenAtMs) consider(At(*c, *c->script.brokenAtMs), net::Poll::Ready);
    if (e.wantRead) consider(ReadableAt(*c), net::Poll::Ready);
    if (e.wantWrite) consider(WritableAt(*c), net::Poll::Ready);
    return at;
}

int VirtualStream::PollMany(net::PollEntry* entries, size_t count, int milliseconds) {
    const uint64_t now = lan_.NowUs();
    // A negative time-out counts as 0, not as an infinite wait.
    const uint64_t timeout = uint64_t(std::max(milliseconds, 0)) * 1000;
    std::vector<std::optional<std::pair<uint64_t, net::Poll>>> readyAt(count);
    std::optional<uint64_t> first;
    for (size_t i = 0; i < count; ++i) {
        readyAt[i] = ReadyAt(entries[i]);
        // Times already past are clamped to now, so the clock never moves backwards.
        if (readyAt[i]) first = std::min(first.value_or(UINT64_MAX), std::max(readyAt[i]->first, now));
    }
    int ready = 0;
    // The clock jumps to the first ready moment, and every entry due by then reports together. Any
    // failure or error on the way calls Idle.
    if (first && *first <= now + timeout) {
        lan_.AdvanceUs(*first - now);
        bool failure = false;
        for (size_t i = 0; i < count; ++i) {
            const bool due = readyAt[i] && readyAt[i]->first <= *first;
            entries[i].result = due ? readyAt[i]->second : net::Poll::Timeout;
            if (due) ++ready;
            failure |= entries[i].result == net::Poll::Failed || entries[i].result == net::Poll::Error;
        }
        if (failure) Idle();
    } else {
        // When nothing is due in time, the clock moves by the time-out but by at least pollStepUs.
        // A zero-time-out polling loop still makes progress.
        lan_.AdvanceUs(std::max(timeout, static_cast<uint64_t>(lan_.pollStepUs)));
        for (size_t i = 0; i < count; ++i) entries[i].result = net::Poll::Timeout;
    }
    // Each call is logged with its start time, the time-out asked, the entry count and the ready
    // count.
    manyPolls.push_back({now, milliseconds, count, ready});
    return ready;
}

net::IoResult VirtualStream::Receive(net::Socket s, uint8_t* buffer, size_t capacity) {
    StreamConnection* c = Find(s);
    const uint64_t now = lan_.NowUs();
    const std::optional<uint64_t> established = c ? EstablishedAt(*c) : std::nullopt;
    // A missing connection yields no establishment time, which short-circuits the test before *c
    // is used.
    if (!established || *established > now || Broken(*c, now)) return Fail(false);
    size_t n = 0;
    for (auto& a : c->inbound) {
        // Copying stops at the first piece not yet due, so later pieces are never read early.
        if (a.atUs > now || n == capacity) break;
        const size_t take = std::min(capacity - n, a.bytes.size() - a.taken);
        if (take > 0) std::memcpy(buffer + n, a.bytes.data() + a.taken, take);  // an empty piece has no data()
        a.taken += take;
        n += take;
    }
    if (n > 0) return {static_cast<int>(n)};
    Idle();
    // With nothing to hand out, the result is 0 (end of stream) once the scripted close has
    // passed, and would-block before that.
    if (c->script.closeAtMs && At(*c, *c->script.closeAtMs) <= now) return {0};
    return Fail(true);
}

net::IoResult VirtualStream::SendPart(net::Socket s, const uint8_t* data, size_t length, bool more) {
    StreamConnection* c = Find(s);
    const uint64_t now = lan_.NowUs();
    const std::optional<uint64_t> established = c ? EstablishedAt(*c) : std::nullopt;
    if (!established || *established > now || Broken(*c, now)) return Fail(false);

    const size_t call = c->sends.size();
    // The script's accept list caps each send by call number. A negative entry makes that call
    // would-block, and calls beyond the list are unlimited.
    const int allowance = call < c->script.accept.size() ? c->script.accept[call] : INT_MAX;
    // Like a real non-blocking socket, one that polls would not find
    // writable takes nothing.
    const std::optional<uint64_t> writable = WritableAt(*c);
    net::IoResult result;
    if (allowance < 0 || !writable || *writable > now) {
        result = Fail(true);
    } else if (c->script.failAtByte && c->received.size() >= *c->script.failAtByte) {
        result = Fail(false);
    } else {
        size_t n = std::min(length, static_cast<size_t>(allowance));
        // The send is trimmed so the box holds exactly failAtByte bytes. For example, with
        // failAtByte 100, 90 received and 50 offered, 10 are taken and the next send fails.
        if (c->script.failAtByte) n = std::min(n, *c->script.failAtByte - c->received.size());
        // A box about to stop reading takes nothing past that point.
        if (c->script.stall && !c->stallEndsUs) n = std::min(n, c->script.stall->atByte - c->received.size());
        if (const auto rate = c->script.readBytesPerSecond) {
            // Under a read rate, the box takes at most what it could have read since
            // establishment. At 1000 bytes/s after 500 ms that is 500 bytes. With 400 already
            // received, 100 more are taken.
            const size_t readable = static_cast<size_t>((now - *established) * *rate / 1000000);
            n = std::min(n, readable > c->received.size() ? readable - c->received.size() : 0);
        }
        c->received.insert(c->received.end(), data, data + n);
        result = {static_cast<int>(n)};
    }
    // Each attempt is logged with its time, its result, the `more` flag and a sequence number
    // shared by all connections.
    c->sends.push_back({now, result.value, more, sends_++});
    if (result.value <= 0) Idle();

    const auto& stall = c->script.stall;
    // The stall begins once atByte is reached. From then on WritableAt holds writes back until
    // stallEndsUs.
    if (stall && !c->stallEndsUs && c->received.size() >= stall->atByte)
        c->stallEndsUs = now + uint64_t{stall->forMs} * 1000;

    const auto& signal = c->script.signal;
    // Once afterBytes have been received, a single one-byte piece is scheduled delayMs later. It
    // is inserted after any pieces due at the same time, so inbound stays sorted.
    if (signal && !c->signalScheduled && c->received.size() >= signal->afterBytes) {
        c->signalScheduled = true;
        const uint64_t at = now + uint64_t{signal->delayMs} * 1000;
        auto place = std::upper_bound(c->inbound.begin(), c->inbound.end(), at,
                                      [](uint64_t t, const auto& a) { return t < a.atUs; });
        c->inbound.insert(place, {at, {0x5A}});
    }
    return result;
}

}  // namespace qmb::test
