// SPDX-License-Identifier: MIT
// Windows Sockets implementation of the socket layer and the millisecond
// clock. It keeps the contract the Linux layer keeps; where Windows Sockets
// behaves otherwise the difference is absorbed here, call by call.
#include "platform/ipv4_socket_address.h"
#include "platform/system_socket_layer.h"
#include "platform/win_adapters.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <windows.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace qmb::net {
namespace {

SOCKET Handle(Socket s) { return static_cast<SOCKET>(s); }

// The call's outcome with its own error, read at once: WSAGetLastError is
// the calling thread's, and nothing else is kept between calls.
IoResult Outcome(int result) {
    if (result != SOCKET_ERROR) return {result, IoError::None};
    const int error = WSAGetLastError();
    return {-1, error == WSAEWOULDBLOCK ? IoError::WouldBlock : IoError::Failed, error};
}

// 0 or -1, for the calls whose error nobody asks for.
int Checked(int result) { return result == SOCKET_ERROR ? -1 : 0; }

Socket Opened(SOCKET s) { return s == INVALID_SOCKET ? kInvalidSocket : static_cast<Socket>(s); }

// select() for readability of one socket. Windows ignores the first
// argument and its fd_set is a list of handles, so any handle value fits.
Poll SelectReadable(Socket s, long microseconds) {
    if (s == kInvalidSocket) return Poll::Error;
    fd_set rs;
    FD_ZERO(&rs);
    FD_SET(Handle(s), &rs);
    timeval tv{microseconds / 1000000, microseconds % 1000000};
    const int n = ::select(0, &rs, nullptr, nullptr, &tv);
    if (n == SOCKET_ERROR) return Poll::Error;
    if (n == 0) return Poll::Timeout;
    return FD_ISSET(Handle(s), &rs) ? Poll::Ready : Poll::Timeout;
}

// An fd_set of any size: Windows' fd_set is a count followed by that many
// handles, and select() reads as many as the count says, so a set larger
// than FD_SETSIZE (64) is laid out the same way in storage of its own.
class SocketSet {
public:
    explicit SocketSet(size_t capacity) : storage_(capacity + 1) {}
    void Add(Socket s) { storage_[1 + Count()++] = Handle(s); }
    bool Has(Socket s) { return !empty() && ::__WSAFDIsSet(Handle(s), get()) != 0; }
    bool empty() { return Count() == 0; }
    fd_set* get() { return Count() == 0 ? nullptr : reinterpret_cast<fd_set*>(storage_.data()); }

private:
    u_int& Count() { return *reinterpret_cast<u_int*>(storage_.data()); }
    std::vector<SOCKET> storage_;  // [0]: the count; then the handles
};

// Lengths beyond INT_MAX cannot be passed to Windows Sockets in one call;
// the protocol never sends that much at once.
int Length(size_t length) {
    return length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
}

class WinSocketLayer final : public SystemSocketLayer {
public:
    // From whichever thread asks first (the transfer engine's own, say);
    // asked again after a failed start.
    void Startup() override {
        const std::lock_guard<std::mutex> lock(startup_);
        if (started_) return;
        WSADATA data;
        started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }

    // Windows reports an ICMP "port unreachable" for an earlier datagram as
    // WSAECONNRESET on the next recvfrom; POSIX keeps such errors off an
    // unconnected socket, and the protocol simply waits for replies.
    Socket OpenDatagram() override {
        const Socket s = Opened(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        if (s != kInvalidSocket) {
            BOOL report = FALSE;
            DWORD returned = 0;
            ::WSAIoctl(Handle(s), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0,
                       &returned, nullptr, nullptr);
        }
        return s;
    }
    Socket OpenStream() override { return Opened(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)); }
    void Close(Socket s) override {
        if (s == kInvalidSocket) return;
        ::closesocket(Handle(s));
    }
    int BindAny(Socket s) override {
        sockaddr_in sa = MakeAddress(htonl(INADDR_ANY), 0);
        return Checked(::bind(Handle(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    }
    int SetNonBlocking(Socket s) override {
        u_long on = 1;
        return Checked(::ioctlsocket(Handle(s), FIONBIO, &on));
    }
    int SetBroadcast(Socket s) override {
        BOOL on = TRUE;
        return Checked(::setsockopt(Handle(s), SOL_SOCKET, SO_BROADCAST,
                                    reinterpret_cast<const char*>(&on), sizeof on));
    }
    // Windows takes any size it can hold; there is no system cap to force past.
    int SetReceiveBuffer(Socket s, int bytes) override {
        return Checked(::setsockopt(Handle(s), SOL_SOCKET, SO_RCVBUF,
                                    reinterpret_cast<const char*>(&bytes), sizeof bytes));
    }
    // Windows Sockets gives a stream 8 KB unless asked otherwise; this sets
    // what the transfer wants either way.
    int SetSendBuffer(Socket s, int bytes) override {
        return Checked(::setsockopt(Handle(s), SOL_SOCKET, SO_SNDBUF,
                                    reinterpret_cast<const char*>(&bytes), sizeof bytes));
    }
    // No SIGPIPE exists here, so no flag is needed against one.
    IoResult SendTo(Socket s, const uint8_t* data, size_t length, uint32_t address,
                    uint16_t port) override {
        sockaddr_in sa = MakeAddress(address, port);
        return Outcome(::sendto(Handle(s), reinterpret_cast<const char*>(data), Length(length), 0,
                                reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    }
    // A datagram longer than the buffer fails with WSAEMSGSIZE after filling
    // it; POSIX returns the truncated length, and so does this layer.
    IoResult ReceiveFrom(Socket s, uint8_t* buffer, size_t capacity) override {
        sockaddr_in from{};
        int fromLength = sizeof from;
        const int n = ::recvfrom(Handle(s), reinterpret_cast<char*>(buffer), Length(capacity), 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE) return {Length(capacity), IoError::None};
        return Outcome(n);
    }
    std::vector<Adapter> ListAdapters() override { return ListWinAdapters(); }
    // IP_UNICAST_IF picks the adapter a datagram leaves by, a limited
    // broadcast included, for the sends made while it is set; the source
    // address is then that adapter's own.
    IoResult SendToVia(Socket s, const uint8_t* data, size_t length, uint32_t address, uint16_t port,
                       const Adapter& via) override {
        SetUnicastInterface(s, via.index);
        const IoResult result = SendTo(s, data, length, address, port);
        SetUnicastInterface(s, 0);
        return result;
    }
    int ReportArrivalAdapter(Socket s) override {
        DWORD on = 1;
        return Checked(::setsockopt(Handle(s), IPPROTO_IP, IP_PKTINFO, reinterpret_cast<const char*>(&on), sizeof on));
    }
    // WSARecvMsg is an extension of the provider, looked up through the
    // socket; like recvfrom it fails with WSAEMSGSIZE on a long datagram.
    IoResult ReceiveFromVia(Socket s, uint8_t* buffer, size_t capacity, Arrival& arrival) override {
        arrival = {};
        if (!receiveMessage_ && !LookUpReceiveMessage(s)) return ReceiveFrom(s, buffer, capacity);
        sockaddr_in from{};
        WSABUF data{static_cast<ULONG>(Length(capacity)), reinterpret_cast<char*>(buffer)};
        alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
        WSAMSG msg{};
        msg.name = reinterpret_cast<sockaddr*>(&from);
        msg.namelen = sizeof from;
        msg.lpBuffers = &data;
        msg.dwBufferCount = 1;
        msg.Control = {sizeof control, control};
        DWORD received = 0;
        int n = 0;
        if (receiveMessage_(Handle(s), &msg, &received, nullptr, nullptr) == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEMSGSIZE) return Outcome(SOCKET_ERROR);
            n = Length(capacity);
        } else {
            n = static_cast<int>(received);
        }
        arrival.source = from.sin_addr.s_addr;
        arrival.sourcePort = ntohs(from.sin_port);
        for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&msg); c; c = WSA_CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
            IN_PKTINFO info;
            std::memcpy(&info, WSA_CMSG_DATA(c), sizeof info);
            arrival.adapterIndex = info.ipi_ifindex;
        }
        return {n, IoError::None};
    }
    // A non-blocking connect under way fails with WSAEWOULDBLOCK.
    IoResult Connect(Socket s, uint32_t address, uint16_t port) override {
        sockaddr_in sa = MakeAddress(address, port);
        return Outcome(::connect(Handle(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    }
    int SetNoDelay(Socket s) override {
        BOOL on = TRUE;
        return Checked(::setsockopt(Handle(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on));
    }
    // Windows Sockets has no MSG_MORE: each part goes out as it is sent.
    IoResult SendPart(Socket s, const uint8_t* data, size_t length, bool) override {
        return Outcome(::send(Handle(s), reinterpret_cast<const char*>(data), Length(length), 0));
    }
    IoResult Receive(Socket s, uint8_t* buffer, size_t capacity) override {
        return Outcome(::recv(Handle(s), reinterpret_cast<char*>(buffer), Length(capacity), 0));
    }
    std::string ErrorText(const IoResult& failed) override {
        return "Windows Sockets error " + std::to_string(failed.systemError);
    }
    Poll PollReadable(Socket s, long microseconds) override { return SelectReadable(s, microseconds); }
    // One select over every socket. A failed connection attempt shows in the
    // exception set: that is how Windows Sockets tells one. An invalid
    // socket is an error of its own entry, as poll() reports it, and stays
    // out of the call.
    int PollMany(PollEntry* entries, size_t count, int milliseconds) override {
        SocketSet reads(count), writes(count), failures(count);
        for (size_t i = 0; i < count; ++i) {
            PollEntry& e = entries[i];
            e.result = Poll::Timeout;
            if (e.socket == kInvalidSocket) continue;
            if (e.wantRead) reads.Add(e.socket);
            if (e.wantWrite || e.connecting) writes.Add(e.socket);
            if (e.connecting) failures.Add(e.socket);
        }
        int ready = 0;
        for (size_t i = 0; i < count; ++i)
            if (entries[i].socket == kInvalidSocket) entries[i].result = Poll::Error, ++ready;
        if (reads.empty() && writes.empty()) {
            // select() refuses empty sets; with nothing to wait on the wait
            // is the time-out alone.
            if (ready == 0 && milliseconds > 0) ::Sleep(static_cast<DWORD>(milliseconds));
            return ready;
        }
        timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
        const int n = ::select(0, reads.get(), writes.get(), failures.get(), milliseconds < 0 ? nullptr : &tv);
        if (n == SOCKET_ERROR) {
            for (size_t i = 0; i < count; ++i) entries[i].result = Poll::Timeout;
            return -1;
        }
        for (size_t i = 0; i < count; ++i) {
            PollEntry& e = entries[i];
            if (e.socket == kInvalidSocket) continue;
            if (e.connecting && failures.Has(e.socket)) e.result = Poll::Failed;
            else if ((e.wantRead && reads.Has(e.socket)) || ((e.wantWrite || e.connecting) && writes.Has(e.socket)))
                e.result = Poll::Ready;
            if (e.result != Poll::Timeout) ++ready;
        }
        return ready;
    }
    // Windows Sockets does not say how much of a stream the peer has yet
    // to acknowledge; the small send buffer bounds it instead.
    int UnsentBytes(Socket) override { return 0; }
    int PendingBytes(Socket s) override {
        u_long pending = 0;
        if (::ioctlsocket(Handle(s), FIONREAD, &pending) == SOCKET_ERROR) return -1;
        return static_cast<int>(pending);
    }
    void Abort(Socket s) override {
        if (s == kInvalidSocket) return;
        SetResetOnClose(s, true);
        ::closesocket(Handle(s));
    }
    // A zero linger time makes closesocket send a reset and drop what is
    // queued, as on POSIX; Windows closes a process's sockets the same way
    // when it ends.
    int SetResetOnClose(Socket s, bool on) override {
        const linger l{static_cast<u_short>(on ? 1 : 0), 0};
        return Checked(::setsockopt(Handle(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l));
    }
    int ShutdownSending(Socket s) override { return Checked(::shutdown(Handle(s), SD_SEND)); }

private:
    // The adapter index in network order; 0 lets the routes choose again.
    static void SetUnicastInterface(Socket s, uint32_t index) {
        const DWORD value = htonl(index);
        ::setsockopt(Handle(s), IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<const char*>(&value), sizeof value);
    }

    bool LookUpReceiveMessage(Socket s) {
        GUID id = WSAID_WSARECVMSG;
        DWORD returned = 0;
        return ::WSAIoctl(Handle(s), SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &receiveMessage_,
                          sizeof receiveMessage_, &returned, nullptr, nullptr) == 0 &&
               receiveMessage_;
    }

    std::mutex startup_;
    bool started_ = false;
    LPFN_WSARECVMSG receiveMessage_ = nullptr;
};

// GetTickCount counts milliseconds since boot in 32 bits and wraps every
// 49.7 days; taken from the start of the process, it wraps the same way.
class TickCountClock final : public Clock {
public:
    TickCountClock() : start_(::GetTickCount()) {}
    uint32_t NowMs() override { return static_cast<uint32_t>(::GetTickCount() - start_); }

private:
    DWORD start_;
};

}  // namespace

std::unique_ptr<SystemSocketLayer> MakeSystemSocketLayer() { return std::make_unique<WinSocketLayer>(); }
std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<TickCountClock>(); }

}  // namespace qmb::net
