// SPDX-License-Identifier: MIT
#include "cli/adapter_listing.h"

#include <algorithm>

#include "cli/address_text.h"
#include "cli/device_listing.h"
#include "cli/json_text.h"
#include "platform/socket_layer.h"

namespace {

std::string WithPrefix(const qmb::net::Adapter& a) {
    return AddressText(a.address) + "/" + std::to_string(a.prefixLength);
}

}  // namespace

// Each column starts as wide as its heading, so an empty list still prints the heading line alone.
// The address column is measured on the same WithPrefix text that is printed, so the widths match
// the cells.
std::string FormatAdapterTable(const std::vector<qmb::net::Adapter>& adapters) {
    size_t nameWidth = std::string("Interface").size();
    size_t addressWidth = std::string("Address").size();
    for (const qmb::net::Adapter& a : adapters) {
        nameWidth = std::max(nameWidth, a.name.size());
        addressWidth = std::max(addressWidth, WithPrefix(a).size());
    }
    auto line = [&](const std::string& name, const std::string& address, const std::string& broadcast) {
        // The widths are maxima over every row, so the subtraction cannot underflow. Each padded
        // column gets two spaces past its widest cell: with nameWidth 9 ("Interface"), "eth0" is
        // followed by 9 - 4 + 2 = 7 spaces. Broadcast is last and is not padded.
        return name + std::string(nameWidth - name.size() + 2, ' ') + address +
               std::string(addressWidth - address.size() + 2, ' ') + broadcast + "\n";
    };
    std::string out = line("Interface", "Address", "Broadcast");
    for (const qmb::net::Adapter& a : adapters) out += line(a.name, WithPrefix(a), AddressText(a.broadcast));
    return out;
}

// Strings go through JsonString and prefixLength is written as a bare number. No adapters gives
// JsonArray of an empty vector.
std::string FormatAdapterJson(const std::vector<qmb::net::Adapter>& adapters) {
    std::vector<std::string> objects;
    for (const qmb::net::Adapter& a : adapters) {
        objects.push_back("{\"name\": " + JsonString(a.name) +
                          ", \"address\": " + JsonString(AddressText(a.address)) +
                          ", \"prefixLength\": " + std::to_string(a.prefixLength) +
                          ", \"broadcast\": " + JsonString(AddressText(a.broadcast)) + "}");
    }
    return JsonArray(objects);
}
