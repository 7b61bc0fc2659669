// SPDX-License-Identifier: MIT
#include "protocol/network_context.h"

#include "platform/interrupt.h"

namespace {

// Many boxes answer a broadcast at the same moment; the default receive
// buffer overflows long before a full table's worth of replies is read.
constexpr int kDeviceReceiveBuffer = 4 << 20;

// Every call fails: sockets come back invalid, numeric calls return -1, I/O returns {-1, Failed},
// and the void calls do nothing.
class NoStreams final : public qmb::net::StreamLayer {
public:
    void Startup() override {}
    qmb::net::Socket OpenStream() override { return qmb::net::kInvalidSocket; }
    void Close(qmb::net::Socket) override {}
    int SetNonBlocking(qmb::net::Socket) override { return -1; }
    int SetSendBuffer(qmb::net::Socket, int) override { return -1; }
    int SetNoDelay(qmb::net::Socket) override { return -1; }
    qmb::net::IoResult Connect(qmb::net::Socket, uint32_t, uint16_t) override { return Failed(); }
    qmb::net::IoResult SendPart(qmb::net::Socket, const uint8_t*, size_t, bool) override { return Failed(); }
    qmb::net::IoResult Receive(qmb::net::Socket, uint8_t*, size_t) override { return Failed(); }
    int PollMany(qmb::net::PollEntry*, size_t, int) override { return -1; }
    int UnsentBytes(qmb::net::Socket) override { return -1; }
    int PendingBytes(qmb::net::Socket) override { return -1; }
    void Abort(qmb::net::Socket) override {}
    int SetResetOnClose(qmb::net::Socket, bool) override { return -1; }
    int ShutdownSending(qmb::net::Socket) override { return -1; }

private:
    static qmb::net::IoResult Failed() { return {-1, qmb::net::IoError::Failed}; }
};

}  // namespace

// The layers and clock are held by pointer, not owned, so each must outlive the context or be
// replaced through UseLayers before it goes.
NetworkContext::NetworkContext(qmb::net::DatagramLayer& datagrams, qmb::net::StreamLayer& streams,
                               qmb::net::Clock& clock, InterruptCheck interrupted)
    : datagrams_(&datagrams), streams_(&streams), clock_(&clock), interrupted_(std::move(interrupted)) {}

NetworkContext::~NetworkContext() {
    // A socket dropped by ForgetDeviceSocket is no longer held, so it is not closed here.
    if (deviceSocket_ != qmb::net::kInvalidSocket) datagrams_->Close(deviceSocket_);
}

bool NetworkContext::Interrupted() const {
    // An empty check falls back to the process-wide interrupt request.
    return interrupted_ ? interrupted_() : qmb::platform::InterruptRequested();
}

qmb::net::Socket NetworkContext::DeviceSocket() {
    // Once opened, the same socket is returned without being set up again.
    if (deviceSocket_ != qmb::net::kInvalidSocket) return deviceSocket_;
    qmb::net::DatagramLayer& net = *datagrams_;
    net.Startup();
    deviceSocket_ = net.OpenDatagram();
    // A failed open leaves the field invalid, so the next call tries again from Startup.
    if (deviceSocket_ == qmb::net::kInvalidSocket) return deviceSocket_;
    // The socket is bound to any local address, set non-blocking, allowed to broadcast and given
    // the large receive buffer, and the layer is asked to report the adapter each datagram arrives
    // on. Their return values are not checked.
    net.BindAny(deviceSocket_);
    net.SetNonBlocking(deviceSocket_);
    net.SetBroadcast(deviceSocket_);
    net.SetReceiveBuffer(deviceSocket_, kDeviceReceiveBuffer);
    net.ReportArrivalAdapter(deviceSocket_);
    return deviceSocket_;
}

void NetworkContext::UseLayers(qmb::net::DatagramLayer& datagrams, qmb::net::StreamLayer& streams,
                               qmb::net::Clock& clock) {
    datagrams_ = &datagrams;
    streams_ = &streams;
    clock_ = &clock;
    ForgetDeviceSocket();
}

NetworkContext& DefaultNetwork() {
    // This is a function-local static, so it is built once on first use, safely even if threads
    // race to it, and lives until the process exits.
    static NetworkContext context(qmb::net::SystemDatagrams(), qmb::net::SystemStreams(), qmb::net::SystemClock());
    return context;
}

namespace qmb::net {

StreamLayer& NoStreamNetwork() {
    // One shared instance; it holds no state, so sharing it changes nothing.
    static NoStreams streams;
    return streams;
}

// The current layers are captured before they are replaced, so nested scopes must end in reverse
// order to restore each one correctly. The stream side is always replaced with the failing one.
ScopedPlatform::ScopedPlatform(DatagramLayer& datagrams, Clock& clock)
    : previousDatagrams_(&DefaultNetwork().datagrams()), previousStreams_(&DefaultNetwork().streams()),
      previousClock_(&DefaultNetwork().clock()) {
    DefaultNetwork().UseLayers(datagrams, NoStreamNetwork(), clock);
}

ScopedPlatform::~ScopedPlatform() {
    // Restoring goes through UseLayers, so a socket opened on the test layer is forgotten rather
    // than closed by the default context.
    DefaultNetwork().UseLayers(*previousDatagrams_, *previousStreams_, *previousClock_);
}

ScopedStreams::ScopedStreams(StreamLayer& streams) : previous_(&DefaultNetwork().streams()) {
    // Only the stream pointer changes; the device socket stays as it is.
    DefaultNetwork().UseStreams(streams);
}

ScopedStreams::~ScopedStreams() { DefaultNetwork().UseStreams(*previous_); }

}  // namespace qmb::net
