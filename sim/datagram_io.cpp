// SPDX-License-Identifier: MIT
#include "sim/datagram_io.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ipv4_socket_address.h"

namespace qmb::sim {
namespace {

// Room for the replies of a thousand boxes to one broadcast.
constexpr int kBufferBytes = 8 * 1024 * 1024;

void Enlarge(int fd, int option, int forceOption) {
    // The forcing variant passes the system's ceiling where that is allowed.
    if (setsockopt(fd, SOL_SOCKET, forceOption, &kBufferBytes, sizeof kBufferBytes) != 0)
        setsockopt(fd, SOL_SOCKET, option, &kBufferBytes, sizeof kBufferBytes);
}

}  // namespace

int OpenDatagramPort(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    sockaddr_in any = net::MakeAddress(htonl(INADDR_ANY), port);
    if (setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    Enlarge(fd, SO_RCVBUF, SO_RCVBUFFORCE);
    Enlarge(fd, SO_SNDBUF, SO_SNDBUFFORCE);
    return fd;
}

ReceivedDatagram ReceiveDatagram(int fd, uint8_t* buffer, size_t capacity) {
    ReceivedDatagram d;
    iovec iov{buffer, capacity};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr msg{};
    msg.msg_name = &d.from;
    msg.msg_namelen = sizeof d.from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &msg, 0);
    if (n < 0) {
        d.length = -1;
        return d;
    }
    d.length = static_cast<int>(n);
    d.truncated = (msg.msg_flags & MSG_TRUNC) != 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            d.destination = info.ipi_addr.s_addr;
        }
    }
    return d;
}

void SendFrom(int fd, const uint8_t* data, size_t length, uint32_t source, const sockaddr_in& to) {
    iovec iov{const_cast<uint8_t*>(data), length};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr msg{};
    msg.msg_name = const_cast<sockaddr_in*>(&to);
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // A broadcast leaves by the segment's adapter, from its address: a
    // source held on the loopback (the local range) would keep it inside.
    if (source != 0 && source != INADDR_BROADCAST && to.sin_addr.s_addr != INADDR_BROADCAST) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = source;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    if (sendmsg(fd, &msg, 0) < 0 && errno == EINVAL && msg.msg_control) {
        // The source is not one of this host's addresses (a box moved
        // outside the local range): the route picks one instead.
        msg.msg_control = nullptr;
        msg.msg_controllen = 0;
        sendmsg(fd, &msg, 0);
    }
}

}  // namespace qmb::sim
