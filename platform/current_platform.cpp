// SPDX-License-Identifier: MIT
// The socket layer's two sides and the clock in force, shared by the Linux
// and Windows builds: the system's own unless a test installed others.
#include "platform/socket_layer.h"

namespace qmb::net {
namespace {

// The stream side while a test has replaced the datagrams alone: no
// connection can even be opened.
class NoStreams final : public StreamLayer {
public:
    void Startup() override {}
    Socket OpenStream() override { return kInvalidSocket; }
    void Close(Socket) override {}
    int SetNonBlocking(Socket) override { return -1; }
    int SetSendBuffer(Socket, int) override { return -1; }
    int SetNoDelay(Socket) override { return -1; }
    int Connect(Socket, uint32_t, uint16_t) override { return -1; }
    int SendPart(Socket, const uint8_t*, size_t, bool) override { return -1; }
    int Receive(Socket, uint8_t*, size_t) override { return -1; }
    bool LastErrorWouldBlock() override { return false; }
    Poll PollReadable(Socket, long) override { return Poll::Error; }
    Poll PollWritable(Socket, long) override { return Poll::Error; }
    Poll PollConnect(Socket, long) override { return Poll::Error; }
    int PollMany(PollEntry*, size_t, int) override { return -1; }
    int UnsentBytes(Socket) override { return -1; }
    int PendingBytes(Socket) override { return -1; }
    Poll PollBroken(Socket, long) override { return Poll::Error; }
    void Abort(Socket) override {}
    int SetResetOnClose(Socket, bool) override { return -1; }
};

StreamLayer& NoStreamNetwork() {
    static NoStreams streams;
    return streams;
}

DatagramLayer* currentDatagrams = nullptr;
StreamLayer* currentStreams = nullptr;
Clock* currentClock = nullptr;

}  // namespace

DatagramLayer& Datagrams() { return currentDatagrams ? *currentDatagrams : SystemDatagrams(); }
StreamLayer& Streams() { return currentStreams ? *currentStreams : SystemStreams(); }
Clock& MsClock() { return currentClock ? *currentClock : SystemClock(); }

ScopedPlatform::ScopedPlatform(DatagramLayer& datagrams, Clock& clock)
    : previousDatagrams_(currentDatagrams), previousStreams_(currentStreams), previousClock_(currentClock) {
    currentDatagrams = &datagrams;
    currentStreams = &NoStreamNetwork();
    currentClock = &clock;
}

ScopedPlatform::~ScopedPlatform() {
    currentDatagrams = previousDatagrams_;
    currentStreams = previousStreams_;
    currentClock = previousClock_;
}

ScopedStreams::ScopedStreams(StreamLayer& streams) : previous_(currentStreams) { currentStreams = &streams; }

ScopedStreams::~ScopedStreams() { currentStreams = previous_; }

}  // namespace qmb::net
