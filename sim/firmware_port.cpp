// SPDX-License-Identifier: MIT
#include "sim/firmware_port.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/ipv4_socket_address.h"
#include "platform/ipv4_text.h"
#include "protocol/channel.h"
#include "sim/image_maker.h"
#include "sim/sim_clock.h"

namespace qmb::sim {
namespace {

constexpr int kSmallReceiveBuffer = 4096;  // keeps a slow or resetting box from swallowing the body
constexpr int kBacklog = 64;
// Bounds one wakeup's accepting, so a burst of connections cannot hold up the rest of the loop;
// connections still queued leave the listener readable, so the next poll takes them.
constexpr int kMostAcceptsPerWakeup = 64;

// Binds to address on DevicePort and listens; on failure the socket is closed and -1 returned with
// the errno of the failing bind or listen, which Sync puts into its error text.
int OpenListener(uint32_t address, bool smallBuffer) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A box may move to an address this host does not hold; its listener
    // waits there all the same.
    setsockopt(fd, IPPROTO_IP, IP_FREEBIND, &on, sizeof on);
    // Accepted connections inherit the buffer size.
    if (smallBuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSmallReceiveBuffer, sizeof kSmallReceiveBuffer);
    sockaddr_in sa = net::MakeAddress(address, DevicePort);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, kBacklog) != 0) {
        // Saved because close may overwrite errno before Sync reads it.
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace

// Keeps a reference to boxes, so the vector must outlive the port; every Sync, Accept and Take
// reads the boxes' addresses, faults and down state from it afresh.
FirmwarePort::FirmwarePort(std::vector<Box>& boxes, std::string receiveDir)
    : boxes_(boxes), receiveDir_(std::move(receiveDir)), random_(std::random_device{}()) {}

FirmwarePort::~FirmwarePort() {
    for (const auto& [address, listener] : listeners_) close(listener.fd);
}

std::string FirmwarePort::Sync() {
    // The first box holding an address decides how its listener is set up.
    std::map<uint32_t, bool> wanted;
    // Example: two boxes at one address, the first a slowReader and the second plain, give one
    // listener with the small buffer; a refusing or down box adds nothing, so the system refuses
    // connections to its address.
    for (const Box& box : boxes_) {
        const BoxFaults& f = box.config().faults;
        if (!f.refuseConnection && !box.down()) wanted.emplace(box.config().ip, f.slowReader || f.resetMidBody);
    }
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        const auto w = wanted.find(it->first);
        // A listener survives only while its address is still wanted with the same buffer choice;
        // a changed choice closes and reopens it, as the buffer is set on the listener before
        // listen. Open connections are left as they are.
        if (w != wanted.end() && w->second == it->second.smallBuffer) {
            ++it;
            continue;
        }
        close(it->second.fd);
        it = listeners_.erase(it);
    }
    // Failures are joined with "; " and the other addresses still get their listeners; an address
    // that failed is tried again on the next Sync.
    std::string errors;
    for (const auto& [address, smallBuffer] : wanted) {
        if (listeners_.count(address)) continue;
        const int fd = OpenListener(address, smallBuffer);
        if (fd < 0) {
            errors += (errors.empty() ? "" : "; ") + std::string("cannot listen on ") + net::FormatIpv4(address) +
                      ":900: " + std::strerror(errno);
            continue;
        }
        listeners_[address] = {fd, smallBuffer};
    }
    return errors;
}

// Listeners in address order, then connections in vector order; OnPoll walks fds in that same
// order, so nothing may be added to or removed from either between the two calls.
void FirmwarePort::AddPollFds(std::vector<pollfd>& fds) const {
    for (const auto& [address, listener] : listeners_) fds.push_back({listener.fd, POLLIN, 0});
    for (const auto& c : connections_) fds.push_back({c->fd(), c->Events(), 0});
}

void FirmwarePort::OnPoll(const pollfd* fds, int64_t now) {
    std::vector<int> ready;
    for (const auto& [address, listener] : listeners_) {
        if (fds->revents & POLLIN) ready.push_back(listener.fd);
        ++fds;
    }
    for (const auto& c : connections_) {
        if (fds->revents) c->OnEvents(fds->revents, now);
        ++fds;
    }
    // Accepting waits until every connection has had its entry, because new connections are
    // appended and have no entry in fds; finished ones are dropped only after both steps.
    for (int listener : ready) Accept(listener, now);
    std::erase_if(connections_, [](const auto& c) { return c->finished(); });
}

void FirmwarePort::OnTime(int64_t now) {
    for (const auto& c : connections_) c->OnTime(now);
    std::erase_if(connections_, [](const auto& c) { return c->finished(); });
}

int64_t FirmwarePort::NextDue() const {
    int64_t due = kNever;
    for (const auto& c : connections_) due = std::min(due, c->NextDue());
    return due;
}

void FirmwarePort::Accept(int listener, int64_t now) {
    for (int n = 0; n < kMostAcceptsPerWakeup; ++n) {
        // The socket is non-blocking: once its queue is empty accept4 fails and the loop ends.
        const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        // Each listener is bound to one address, so the local address names the box the peer
        // dialled.
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        // Looked up again because the box may have moved, gone down or been told to refuse since
        // the last Sync.
        const auto box = std::find_if(boxes_.begin(), boxes_.end(), [&](const Box& b) {
            return b.config().ip == local.sin_addr.s_addr && !b.config().faults.refuseConnection && !b.down();
        });
        if (box == boxes_.end()) {  // the box has moved away meanwhile
            close(fd);
            continue;
        }
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // pieces of the challenge stay apart
        TransferReceiver::Challenge challenge;
        // A fresh random challenge and set of extra bytes for every connection, drawn whether or
        // not the box's faults use them.
        for (uint8_t& b : challenge) b = static_cast<uint8_t>(random_());
        std::vector<uint8_t> extra(TransferConnection::kExtraChallengeBytes);
        for (uint8_t& b : extra) b = static_cast<uint8_t>(random_());
        connections_.push_back(std::make_unique<TransferConnection>(
            fd, local.sin_addr.s_addr, box->config(), challenge, extra,
            [this](uint32_t address, const std::vector<uint8_t>& body, int64_t at) { Take(address, body, at); }, now));
    }
}

// A whole body has arrived: the box that took it takes its new firmware
// (and may restart), and the body is kept.
void FirmwarePort::Take(uint32_t address, const std::vector<uint8_t>& body, int64_t now) {
    // Matched again when the body completes; when no box takes connections at that address any
    // more, no box takes the firmware, but the body is still kept.
    const auto box = std::find_if(boxes_.begin(), boxes_.end(), [&](const Box& b) {
        return b.config().ip == address && !b.config().faults.refuseConnection && !b.down();
    });
    if (box != boxes_.end()) {
        box->TakeFirmware(now);
        // Reported through TakeBoxesChanged, so the caller knows a Sync is due.
        boxesChanged_ = true;
    }
    Keep(address, body);
}

// Returns the flag and clears it, so each change is reported once.
bool FirmwarePort::TakeBoxesChanged() { return std::exchange(boxesChanged_, false); }

// Written under a temporary name and renamed, so a reader never sees half
// a body.
void FirmwarePort::Keep(uint32_t address, const std::vector<uint8_t>& body) const {
    if (receiveDir_.empty()) return;
    const std::string name = net::FormatIpv4(address) + ".bin";
    const std::string path = receiveDir_ + "/" + name;
    // The temporary name is a dot-file in the same directory, so the rename stays within one file
    // system.
    const std::string temporary = receiveDir_ + "/." + name + ".part";
    // A later body for the same address replaces the earlier file; on failure the errno of the
    // failing step is printed and the partial file removed.
    if (!WriteImageFile(temporary, body) || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "qmb520-boxsim: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        std::remove(temporary.c_str());
    }
}

}  // namespace qmb::sim
