// SPDX-License-Identifier: MIT
// Linux implementation of the socket layer and the millisecond clock.
// Named for Linux, not POSIX, because it uses calls only Linux has, left
// unguarded: SIOCOUTQ (bytes the peer has not acknowledged), MSG_MORE,
// SO_RCVBUFFORCE, and IP_PKTINFO on sendmsg to pick a broadcast's adapter.
// Another POSIX system needs a layer of its own.
#include "platform/ipv4_socket_address.h"
#include "platform/posix_adapters.h"
#include "platform/posix_interrupt_wake.h"
#include "platform/system_socket_layer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace qmb::net {
namespace {

// A message of one buffer, for sendmsg or recvmsg: the peer's address and
// the control data (in_pktinfo) go along.
msghdr Message(sockaddr_in& peer, iovec& data, char* control, size_t controlLength) {
    msghdr msg{};
    msg.msg_name = &peer;
    msg.msg_namelen = sizeof peer;
    msg.msg_iov = &data;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = controlLength;
    return msg;
}

// The call's outcome with its own errno, read at once: errno is the
// calling thread's, and nothing else is kept between calls.
IoResult Outcome(ssize_t result) {
    if (result >= 0) return {static_cast<int>(result), IoError::None};
    const int error = errno;
    const bool wouldBlock = error == EAGAIN || error == EWOULDBLOCK;
    return {-1, wouldBlock ? IoError::WouldBlock : IoError::Failed, error};
}

// 0 or -1, for the calls whose error nobody asks for.
int Checked(ssize_t result) { return result < 0 ? -1 : 0; }

// select() for readability of one socket; fd_set cannot hold descriptors
// at or past FD_SETSIZE, so such a socket reports a poll error instead of
// corrupting the stack. An interrupt request ends the wait as a time-out:
// a signal on this thread with EINTR, any other through the wake pipe.
Poll SelectReadable(Socket s, long microseconds) {
    if (s < 0 || s >= FD_SETSIZE) return Poll::Error;
    const int wake = qmb::platform::InterruptWakeDescriptor();
    fd_set rs;
    FD_ZERO(&rs);
    FD_SET(s, &rs);
    const bool watchWake = wake >= 0 && wake < FD_SETSIZE;
    if (watchWake) FD_SET(wake, &rs);
    timeval tv{microseconds / 1000000, microseconds % 1000000};
    const int n = select(std::max(s, watchWake ? wake : -1) + 1, &rs, nullptr, nullptr, &tv);
    if (n < 0) return errno == EINTR ? Poll::Timeout : Poll::Error;
    if (n == 0) return Poll::Timeout;
    return FD_ISSET(s, &rs) ? Poll::Ready : Poll::Timeout;
}

// The wake pipe as one more poll entry, while an InterruptGuard exists.
void AddWake(std::vector<pollfd>& fds) {
    if (const int wake = qmb::platform::InterruptWakeDescriptor(); wake >= 0) fds.push_back({wake, POLLIN, 0});
}

// A zero linger time makes close send a reset and drop what is queued.
int SetZeroLinger(Socket s, bool on) {
    const linger l{on ? 1 : 0, 0};
    return Checked(::setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l));
}

class LinuxSocketLayer final : public SystemSocketLayer {
public:
    void Startup() override {}

    Socket OpenDatagram() override { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }
    Socket OpenStream() override { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
    void Close(Socket s) override {
        if (s >= 0) ::close(s);
    }
    int BindAny(Socket s) override {
        sockaddr_in sa = MakeAddress(htonl(INADDR_ANY), 0);
        return Checked(::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    }
    int SetNonBlocking(Socket s) override {
        int flags = ::fcntl(s, F_GETFL, 0);
        if (flags < 0) return Checked(flags);
        return Checked(::fcntl(s, F_SETFL, flags | O_NONBLOCK));
    }
    int SetBroadcast(Socket s) override {
        int on = 1;
        return Checked(::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on));
    }
    // SO_RCVBUF is capped by net.core.rmem_max; a privileged process may go
    // past the cap with SO_RCVBUFFORCE.
    int SetReceiveBuffer(Socket s, int bytes) override {
        if (::setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) return 0;
        return Checked(::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes));
    }
    // Linux doubles the value asked for and otherwise autotunes the buffer
    // up to megabytes.
    int SetSendBuffer(Socket s, int bytes) override {
        return Checked(::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes));
    }
    int SetNoDelay(Socket s) override {
        const int on = 1;
        return Checked(::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on));
    }
    IoResult SendTo(Socket s, const uint8_t* data, size_t length, uint32_t address,
                    uint16_t port) override {
        sockaddr_in sa = MakeAddress(address, port);
        return Outcome(::sendto(s, data, length, MSG_NOSIGNAL,
                                reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    }
    IoResult ReceiveFrom(Socket s, uint8_t* buffer, size_t capacity) override {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        return Outcome(::recvfrom(s, buffer, capacity, 0,
                                  reinterpret_cast<sockaddr*>(&from), &fromLength));
    }
    std::vector<Adapter> ListAdapters() override { return ListPosixAdapters(); }
    // IP_PKTINFO picks the outgoing adapter and the source address without
    // binding the socket to either, and needs no privilege.
    IoResult SendToVia(Socket s, const uint8_t* data, size_t length, uint32_t address, uint16_t port,
                       const Adapter& via) override {
        sockaddr_in sa = MakeAddress(address, port);
        iovec iov{const_cast<uint8_t*>(data), length};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr msg = Message(sa, iov, control, sizeof control);
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = static_cast<int>(via.index);
        info.ipi_spec_dst.s_addr = via.address;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
        return Outcome(::sendmsg(s, &msg, MSG_NOSIGNAL));
    }
    int ReportArrivalAdapter(Socket s) override {
        int on = 1;
        return Checked(::setsockopt(s, IPPROTO_IP, IP_PKTINFO, &on, sizeof on));
    }
    IoResult ReceiveFromVia(Socket s, uint8_t* buffer, size_t capacity, Arrival& arrival) override {
        arrival = {};
        sockaddr_in from{};
        iovec iov{buffer, capacity};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr msg = Message(from, iov, control, sizeof control);
        const IoResult n = Outcome(::recvmsg(s, &msg, 0));
        if (n.failed()) return n;
        arrival.source = from.sin_addr.s_addr;
        arrival.sourcePort = ntohs(from.sin_port);
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            arrival.adapterIndex = static_cast<uint32_t>(info.ipi_ifindex);
        }
        return n;
    }
    IoResult Connect(Socket s, uint32_t address, uint16_t port) override {
        sockaddr_in sa = MakeAddress(address, port);
        if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return {};
        // Under way, as Windows Sockets reports it with WSAEWOULDBLOCK.
        const bool underWay = errno == EINPROGRESS || errno == EALREADY || errno == EINTR;
        return {-1, underWay ? IoError::WouldBlock : IoError::Failed};
    }
    IoResult SendPart(Socket s, const uint8_t* data, size_t length, bool more) override {
        return Outcome(::send(s, data, length, MSG_NOSIGNAL | (more ? MSG_MORE : 0)));
    }
    IoResult Receive(Socket s, uint8_t* buffer, size_t capacity) override {
        return Outcome(::recv(s, buffer, capacity, 0));
    }
    std::string ErrorText(const IoResult& failed) override { return std::strerror(failed.systemError); }
    Poll PollReadable(Socket s, long microseconds) override { return SelectReadable(s, microseconds); }
    // The poll list is the call's own, so that calls on several threads
    // never share one.
    int PollMany(PollEntry* entries, size_t count, int milliseconds) override {
        std::vector<pollfd> fds(count);
        for (size_t i = 0; i < count; ++i) {
            const PollEntry& e = entries[i];
            fds[i] = {e.socket, static_cast<short>((e.wantRead ? POLLIN : 0) | (e.wantWrite ? POLLOUT : 0)), 0};
        }
        AddWake(fds);
        const int n = ::poll(fds.data(), fds.size(), milliseconds);
        if (n < 0 && errno != EINTR) {
            for (size_t i = 0; i < count; ++i) entries[i].result = Poll::Timeout;
            return -1;
        }
        int ready = 0;
        for (size_t i = 0; i < count; ++i) {
            entries[i].result = n > 0 ? Classify(entries[i], fds[i].revents) : Poll::Timeout;
            if (entries[i].result != Poll::Timeout) ++ready;
        }
        return ready;
    }

    // SIOCOUTQ: bytes written but not yet acknowledged by the peer.
    int UnsentBytes(Socket s) override {
        int unsent = 0;
        if (::ioctl(s, SIOCOUTQ, &unsent) < 0) return -1;
        return unsent;
    }
    int PendingBytes(Socket s) override {
        int pending = 0;
        if (::ioctl(s, FIONREAD, &pending) < 0) return Checked(-1);
        return pending;
    }
    void Abort(Socket s) override {
        if (s < 0) return;
        SetZeroLinger(s, true);
        ::close(s);
    }
    int SetResetOnClose(Socket s, bool on) override { return SetZeroLinger(s, on); }
    int ShutdownSending(Socket s) override { return ::shutdown(s, SHUT_WR); }

private:
    // An error or hang-up counts as ready for what was asked, as select()
    // reports it, so that the next call shows the error; poll() reports one
    // even when no event is asked for. For a connection in progress, which
    // Linux reports as writability with a pending socket error, never in an
    // exception set, that error tells stood from failed.
    static Poll Classify(const PollEntry& e, short revents) {
        if (revents & POLLNVAL) return Poll::Error;
        const bool asked = (e.wantRead && (revents & POLLIN)) || (e.wantWrite && (revents & POLLOUT));
        if (!asked && !(revents & (POLLERR | POLLHUP))) return Poll::Timeout;
        return e.connecting ? ConnectOutcome(e.socket) : Poll::Ready;
    }
    // A connection attempt the poll found finished: the pending socket
    // error tells stood (Ready) from failed.
    static Poll ConnectOutcome(Socket s) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return Poll::Error;
        return error == 0 ? Poll::Ready : Poll::Failed;
    }
};

class MonotonicClock final : public Clock {
public:
    MonotonicClock() : start_(ReadMs()) {}
    uint32_t NowMs() override { return static_cast<uint32_t>(ReadMs() - start_); }

private:
    static uint64_t ReadMs() {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    }
    uint64_t start_;
};

}  // namespace

std::unique_ptr<SystemSocketLayer> MakeSystemSocketLayer() { return std::make_unique<LinuxSocketLayer>(); }
std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<MonotonicClock>(); }

}  // namespace qmb::net
