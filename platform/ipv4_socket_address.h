// SPDX-License-Identifier: MIT
// The IPv4 socket address the socket calls of Linux and of Windows Sockets
// take alike.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <cstdint>

namespace qmb::net {

// address in network order, port in host order.
inline sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    return sa;
}

}  // namespace qmb::net
