// SPDX-License-Identifier: MIT
// Simulated boxes on the virtual LAN: each datagram the program sends is
// handed to every box on the segment it went out on, and their replies
// arrive on that segment after their delay. Segment 0, where a box is put
// unless told otherwise, hears the plain sends; segment N the sends out of
// the adapter with index N.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "sim/box.h"
#include "tests/support/virtual_lan.h"

namespace qmb::test {

inline sim::BoxConfig MakeBox(const std::string& name, uint8_t macLast, const char* ip,
                              const std::string& password = "") {
    sim::BoxConfig c;
    c.serverName = name;
    c.serverPosition = "Rack " + name;
    c.ports = 4;
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, macLast};
    std::memcpy(c.mac, mac, 6);
    c.ip = net::ParseAddress(ip);
    c.firmwareVersion = "2.1";
    c.password = password;
    return c;
}

// Owns the boxes and answers for them on a VirtualLan.
class BoxLan {
public:
    explicit BoxLan(VirtualLan& lan) : lan_(lan) {
        lan.responder = [this](const VirtualLan::Datagram& d, VirtualLan& l) {
            for (size_t i = 0; i < boxes.size(); ++i) {
                if (segments[i] != d.adapterIndex) continue;
                boxes[i].OnTime(static_cast<int64_t>(l.NowUs() / 1000));  // a restart may have ended
                for (const sim::Reply& r : boxes[i].Handle(d.bytes.data(), static_cast<int>(d.bytes.size()), d.address))
                    l.Deliver(r.bytes, l.NowUs() + 1000 + uint64_t(r.delayMs) * 1000, segments[i]);
            }
        };
    }
    ~BoxLan() { lan_.responder = nullptr; }
    sim::Box& Add(sim::BoxConfig config, uint32_t segment = 0) {
        segments.push_back(segment);
        return boxes.emplace_back(std::move(config));
    }
    void Clear() {
        boxes.clear();
        segments.clear();
    }
    std::vector<sim::Box> boxes;
    std::vector<uint32_t> segments;  // each box's segment

private:
    VirtualLan& lan_;
};

}  // namespace qmb::test
