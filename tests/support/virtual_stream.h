// SPDX-License-Identifier: MIT
// The box's end of the firmware transfer's TCP connection on the virtual
// clock of a VirtualLan, scripted by the test: when the connection stands
// (or is refused, or never), what the box sends and when, how much each
// send may hand over, when sends fail, when the box signals the end. It
// records every byte the program sends and every progress call.
//
// A poll that finds nothing ready moves the clock to the moment a socket
// becomes ready, when that falls inside the poll's time-out, and otherwise
// on by the time-out (at least lan.pollStepUs). Polls that fail or report a
// failed connection attempt, and sends and receives that move no bytes, also
// cost lan.pollStepUs, so a program that spins on them still sees time pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/socket_layer.h"
#include "protocol/network_context.h"
#include "tests/support/virtual_lan.h"

namespace qmb::test {

// Times are milliseconds after the program's Connect call.
struct StreamScript {
    // FailsAtOnce: the Connect call itself fails (unreachable); polls then
    // find the socket writable after connectAfterMs, as Linux reports it,
    // and receives and sends fail.
    enum class Connection { Stands, Refused, Never, FailsAtOnce };
    Connection connection = Connection::Stands;
    uint32_t connectAfterMs = 0;  // when it stands or is refused

    struct Piece {
        uint32_t atMs;
        std::vector<uint8_t> bytes;
    };
    std::vector<Piece> pieces;          // what the box sends, in time order
    std::optional<uint32_t> closeAtMs;  // the box closes its end: receives give 0 once drained

    uint32_t writableFromMs = 0;  // writability polls find nothing before this
    // Once the box has taken atByte bytes it stops reading for forMs: no
    // send hands over more before then, and writability polls find nothing
    // meanwhile.
    struct Stall {
        size_t atByte;
        uint32_t forMs;
    };
    std::optional<Stall> stall;
    // Per SendPart call, in order: the most bytes it accepts, or -1 for a
    // call that would block. Calls past the end accept everything.
    std::vector<int> accept;
    // Sends fail (an error other than would-block) once the box has taken
    // this many bytes; the send that reaches it accepts up to it.
    std::optional<size_t> failAtByte;

    // One byte arrives delayMs after the box has taken afterBytes bytes.
    struct Signal {
        size_t afterBytes;
        uint32_t delayMs;
    };
    std::optional<Signal> signal;

    // The box acknowledges the bytes it has taken at this many bytes a
    // second from the moment the connection stands (none: at once); until
    // then they stay in the program's send queue (UnsentBytes).
    std::optional<uint32_t> ackBytesPerSecond;
    std::optional<size_t> ackStopsAtByte;  // nothing past this many bytes is ever acknowledged
    // The box takes bytes no faster than this from the moment the
    // connection stands (none: as fast as they come); the socket is
    // writable again once it would take another kReadChunk.
    std::optional<uint32_t> readBytesPerSecond;
    static constexpr size_t kReadChunk = 1024;
    // The connection fails then: PollMany finds it ready,
    // sends and receives fail from then on.
    std::optional<uint32_t> brokenAtMs;

    std::optional<uint32_t> pollErrorFromMs;  // every poll fails from then on
    bool failOpen = false;                    // OpenStream yields kInvalidSocket
};

struct SendRecord {
    uint64_t atUs;
    int result;         // bytes accepted, or -1
    bool more = false;  // the program said more bytes follow at once
    uint64_t order = 0;  // place among the sends on every connection
};

// One PollMany call: when, with what time-out, how many sockets were ready.
struct ManyPollRecord {
    uint64_t atUs;
    int timeoutMs;
    size_t sockets;
    int ready;
};

// The calls that decide how a connection ends, in the order made.
enum class EndingStep {
    ResetOnClose,  // SetResetOnClose(on)
    OrderlyClose,  // SetResetOnClose(off)
    Connect,
    ShutdownSending,
    Close,         // Close or Abort
};

// One stream socket the program opened.
struct StreamConnection {
    net::Socket handle = net::kInvalidSocket;
    StreamScript script;  // the script in force when it was opened
    uint32_t address = 0;
    uint16_t port = 0;
    bool connectCalled = false;
    uint64_t connectUs = 0;
    bool closed = false;
    bool resetOnClose = false;  // SetResetOnClose in force
    bool aborted = false;  // closed with a reset (Abort, or Close while resetOnClose)
    std::vector<EndingStep> endingSteps;
    uint64_t closedUs = 0;
    int sendBufferAsked = 0;
    bool noDelay = false;  // SetNoDelay was called
    size_t unreadAtClose = 0;  // bytes that had arrived but were not read: a real close resets then
    bool sendingShut = false;  // ShutdownSending: the box saw the end of the stream before any reset
    size_t unreadAtShutdown = 0;  // bytes that had arrived but were not read at ShutdownSending
    std::vector<uint8_t> received;  // every byte the box took, in order
    std::vector<SendRecord> sends;

    // Inbound bytes by arrival time (µs), the signal included once due.
    struct Arrival {
        uint64_t atUs;
        std::vector<uint8_t> bytes;
        size_t taken = 0;
    };
    std::vector<Arrival> inbound;
    bool signalScheduled = false;
    std::optional<uint64_t> stallEndsUs;
};

struct ProgressCall {
    int percent;
    uint64_t atUs;
};

class VirtualStream final : public net::StreamLayer {
public:
    // Installed: while it lives it is the default context's stream side and
    // the target of RecordProgress, made after the ScopedPlatform that
    // installs lan. No: a layer for a context of the test's own, on a thread
    // of its own if need be.
    enum class Installed { AsDefault, No };
    // Runs on lan's clock.
    explicit VirtualStream(VirtualLan& lan, Installed installed = Installed::AsDefault);
    ~VirtualStream() override;
    VirtualStream(const VirtualStream&) = delete;
    VirtualStream& operator=(const VirtualStream&) = delete;

    StreamScript script;  // applies to sockets opened from now on
    // A connection to one of these addresses (network order) follows its
    // script instead, from the Connect call on.
    std::map<uint32_t, StreamScript> scriptsByAddress;
    std::vector<StreamConnection> connections;
    std::vector<ProgressCall> progress;
    std::vector<ManyPollRecord> manyPolls;
    int failedOpens = 0;
    int strayCloses = 0;  // closes of handles this layer never gave out
    // No more than this many sockets open at once: an open beyond fails,
    // as when the process has no descriptor left.
    std::optional<size_t> mostOpen;
    // Called as each connection closes (or is aborted), with it closed:
    // the box's end learns how its connection ended.
    std::function<void(const StreamConnection&)> onClosed;
    // The sockets opened and not yet closed.
    size_t OpenCount() const;

    // A ProgressProc that records into the live VirtualStream.
    static void RecordProgress(int percent);
    std::vector<int> ProgressValues() const;
    StreamConnection& Last() { return connections.back(); }

    static constexpr net::Socket kFirstHandle = 100;

    // StreamLayer.
    void Startup() override {}
    net::Socket OpenStream() override;
    void Close(net::Socket s) override;
    int SetNonBlocking(net::Socket) override { return 0; }
    int SetSendBuffer(net::Socket s, int bytes) override;
    int SetNoDelay(net::Socket s) override;
    net::IoResult Connect(net::Socket s, uint32_t address, uint16_t port) override;
    net::IoResult SendPart(net::Socket s, const uint8_t* data, size_t length, bool more) override;
    net::IoResult Receive(net::Socket s, uint8_t* buffer, size_t capacity) override;
    // Moves the clock to the first moment an entry is ready, when that falls
    // within the time-out, and otherwise on by the time-out (at least
    // lan.pollStepUs, so a program that spins still sees time pass). An
    // entry that reports a failure costs lan.pollStepUs.
    int PollMany(net::PollEntry* entries, size_t count, int milliseconds) override;
    int UnsentBytes(net::Socket s) override;
    int PendingBytes(net::Socket s) override;  // takes no time
    void Abort(net::Socket s) override;
    int SetResetOnClose(net::Socket s, bool on) override;
    int ShutdownSending(net::Socket s) override;

private:
    // When an entry becomes ready, and with what result; nullopt: never.
    std::optional<std::pair<uint64_t, net::Poll>> ReadyAt(const net::PollEntry& e);
    size_t AcknowledgedBytes(const StreamConnection& c) const;
    StreamConnection* Find(net::Socket s);
    uint64_t At(const StreamConnection& c, uint32_t ms) const { return c.connectUs + uint64_t{ms} * 1000; }
    std::optional<uint64_t> EstablishedAt(const StreamConnection& c) const;
    bool Broken(const StreamConnection& c, uint64_t now) const {
        return c.script.brokenAtMs && At(c, *c.script.brokenAtMs) <= now;
    }
    std::optional<uint64_t> ReadableAt(const StreamConnection& c) const;
    std::optional<uint64_t> WritableAt(const StreamConnection& c) const;
    static net::IoResult Fail(bool wouldBlock);
    void Idle() { lan_.AdvanceUs(static_cast<uint64_t>(lan_.pollStepUs)); }

    VirtualLan& lan_;
    std::optional<net::ScopedStreams> installed_;
    uint64_t sends_ = 0;
    static VirtualStream* live_;
};

}  // namespace qmb::test
