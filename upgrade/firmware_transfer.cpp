#include "upgrade/firmware_transfer.h"

#include <cstring>

#include "platform/interrupt.h"
#include "platform/socket_layer.h"
#include "protocol/channel.h"
#include "protocol/keys.h"

namespace {

using qmb::net::Poll;
using qmb::net::Socket;
using qmb::platform::InterruptRequested;

constexpr uint32_t kConnectLimitMs = 30000;
constexpr uint32_t kChallengeLimitMs = 3000;
constexpr uint32_t kCompletionLimitMs = 20000;
constexpr uint32_t kQueueStallLimitMs = 20000;
constexpr long kQueuePollUs = 10000;
// A send buffer the size Windows Sockets gives, so that the progress follows
// what the box takes rather than what the system buffered.
constexpr int kSendBufferBytes = 8192;
constexpr long kSpinPollUs = 10;
constexpr long kResponsePollUs = 2000000;
constexpr long kBlockPollUs = 1000000;
constexpr int kChallengeLength = 256;
constexpr int kChallengeHalf = kChallengeLength / 2;
constexpr int kBlockLength = 16;

uint32_t Deadline(uint32_t limitMs) { return qmb::net::MsClock().NowMs() + limitMs; }

// Out of time only once more than the limit has passed; the signed
// difference survives a wrap of the clock.
bool RunOut(uint32_t deadline) {
    return static_cast<int32_t>(qmb::net::MsClock().NowMs() - deadline) > 0;
}

void Report(ProgressProc progress, int percent) {
    if (progress) progress(percent);
}

// The product is taken in 64 bits so that bodies over 21 MB report right;
// a whole body still shows 99 until the box has signalled.
int TransferPercent(int32_t done, int32_t length) {
    const int percent = static_cast<int>(int64_t{done} * 100 / length);
    return percent == 100 ? 99 : percent;
}

// failedAtOnce: the connect call itself failed (unreachable, refused). Such
// an attempt is over; a later poll could find the socket writable with no
// error pending and let the challenge phase fail on it instead.
bool AwaitConnection(Socket s, bool failedAtOnce, ProgressProc progress) {
    if (failedAtOnce) return false;
    qmb::net::SocketLayer& net = qmb::net::Sockets();
    const uint32_t deadline = Deadline(kConnectLimitMs);
    for (;;) {
        if (RunOut(deadline) || InterruptRequested()) return false;
        const Poll poll = net.PollConnect(s, kSpinPollUs);
        if (poll == Poll::Ready) return true;
        if (poll != Poll::Timeout) return false;  // poll error or a failed attempt
        Report(progress, 0);
    }
}

// Gathers the 256 challenge bytes, however they are split. A closed peer
// only shows as empty receives; the limit ends that.
bool ReceiveChallenge(Socket s, uint8_t* challenge) {
    qmb::net::SocketLayer& net = qmb::net::Sockets();
    const uint32_t deadline = Deadline(kChallengeLimitMs);
    int received = 0;
    while (received < kChallengeLength) {
        if (RunOut(deadline) || InterruptRequested()) return false;
        const Poll poll = net.PollReadable(s, kSpinPollUs);
        if (poll == Poll::Timeout) continue;
        if (poll != Poll::Ready) return false;
        const int n = net.Receive(s, challenge + received, static_cast<size_t>(kChallengeLength - received));
        if (n < 0) {
            if (net.LastErrorWouldBlock()) continue;
            return false;
        }
        received += n;
    }
    return true;
}

bool SendResponse(Socket s, const uint8_t* challenge, const char* password) {
    qmb::net::SocketLayer& net = qmb::net::Sockets();
    const Digest response = CounterDigest({{challenge, kChallengeHalf}}, {{password, std::strlen(password)}});
    if (net.PollWritable(s, kResponsePollUs) != Poll::Ready) return false;
    return net.Send(s, response.data(), response.size()) == static_cast<int>(response.size());
}

// Hands one scrambled block to the socket, as many sends as it takes, with
// no limit on the time.
bool SendBlock(Socket s, const uint8_t* block, int32_t blockLength, int32_t offset, int32_t length,
               ProgressProc progress) {
    qmb::net::SocketLayer& net = qmb::net::Sockets();
    int32_t sentInBlock = 0;
    while (sentInBlock < blockLength) {
        if (InterruptRequested()) return false;
        const Poll poll = net.PollWritable(s, kBlockPollUs);
        if (poll == Poll::Timeout) continue;
        if (poll != Poll::Ready) return false;
        const int n = net.Send(s, block + sentInBlock, static_cast<size_t>(blockLength - sentInBlock));
        if (n < 0) {
            if (net.LastErrorWouldBlock()) continue;
            return false;
        }
        sentInBlock += n;
        Report(progress, TransferPercent(offset + sentInBlock, length));
    }
    return true;
}

bool SendBody(Socket s, const uint8_t* challenge, uint8_t* body, int32_t length, ProgressProc progress) {
    Digest keystream = CounterDigest({{challenge + kChallengeHalf, kChallengeHalf}});
    for (int32_t offset = 0; offset < length;) {
        const int32_t blockLength = length - offset < kBlockLength ? length - offset : kBlockLength;
        uint8_t* block = body + offset;
        for (int32_t i = 0; i < blockLength; ++i) block[i] ^= keystream[static_cast<size_t>(i)];
        if (!SendBlock(s, block, blockLength, offset, length, progress)) return false;
        offset += blockLength;
        ++BlockCounter;
        keystream = CounterDigest({{keystream.data(), keystream.size()}});
    }
    return true;
}

// The body has left once the box has acknowledged every byte of it. A
// send buffer may hold much of the body after the last send returned (Linux
// grows it to megabytes), so the completion wait starts only then. A queue
// that makes no headway for the limit, or a connection that fails, means
// the body did not get through.
bool AwaitBodyLeft(Socket s, ProgressProc progress) {
    qmb::net::SocketLayer& net = qmb::net::Sockets();
    uint32_t deadline = Deadline(kQueueStallLimitMs);
    int unsent = net.UnsentBytes(s);
    for (;;) {
        if (unsent <= 0) return unsent == 0;
        Report(progress, 99);
        if (RunOut(deadline) || InterruptRequested()) return false;
        if (net.PollBroken(s, kQueuePollUs) != Poll::Timeout) return false;
        const int left = net.UnsentBytes(s);
        if (left < unsent) deadline = Deadline(kQueueStallLimitMs);
        unsent = left;
    }
}

// Nothing is read: any readability (a byte, the peer closing, a reset)
// ends the wait, and so does the limit. False only when interrupted.
bool AwaitCompletion(Socket s, ProgressProc progress) {
    qmb::net::SocketLayer& net = qmb::net::Sockets();
    const uint32_t deadline = Deadline(kCompletionLimitMs);
    for (;;) {
        Report(progress, 99);
        if (InterruptRequested()) return false;
        if (RunOut(deadline)) return true;
        if (net.PollReadable(s, kSpinPollUs) == Poll::Ready) return true;
    }
}

// Bytes left unread at close make the connection end in a reset, which
// throws away whatever the socket still holds for the box: the tail of the
// body when the completion wait was ended early by bytes the box sent before
// it. Reading them first lets the close hand the rest over in order.
void DiscardPendingInput(Socket s) {
    qmb::net::SocketLayer& net = qmb::net::Sockets();
    uint8_t scrap[4096];
    for (int reads = 0; reads < 256; ++reads) {
        if (net.Receive(s, scrap, sizeof scrap) <= 0) return;
    }
}

int Converse(Socket s, bool connectFailed, uint8_t* body, int32_t length, const char* password,
             ProgressProc progress) {
    if (!AwaitConnection(s, connectFailed, progress)) return -4;
    uint8_t challenge[kChallengeLength];
    if (!ReceiveChallenge(s, challenge)) return -5;
    if (!SendResponse(s, challenge, password)) return -5;
    if (!SendBody(s, challenge, body, length, progress)) return -5;
    if (!AwaitBodyLeft(s, progress)) return -5;
    if (!AwaitCompletion(s, progress)) return -5;
    Report(progress, 100);
    DiscardPendingInput(s);
    return 1;
}

}  // namespace

int SendFirmware(const char* ipText, uint8_t* body, int32_t length, const char* password,
                 ProgressProc progress) {
    const uint32_t address = ipText ? qmb::net::ParseAddress(ipText) : qmb::net::kAddressNone;
    if (address == qmb::net::kAddressNone) return -4;
    qmb::net::SocketLayer& net = qmb::net::Sockets();
    // A failure of any of these shows in the connect phase.
    const Socket s = net.OpenStream();
    net.SetNonBlocking(s);
    net.SetSendBuffer(s, kSendBufferBytes);
    const bool connectFailed = net.Connect(s, address, DevicePort) < 0 && !net.LastErrorWouldBlock();
    const int result =
        Converse(s, connectFailed, body, length > 0 ? length : 0, password ? password : "", progress);
    // An interrupted transfer ends with a reset, so the box can tell the
    // abandoned body from a finished one; a plain close would hand over
    // what is buffered and end the stream as if the body were whole.
    if (result != 1 && InterruptRequested()) net.Abort(s);
    else net.Close(s);
    return result;
}
