// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets: what the simulated box
// answers to the very requests the harnesses send (same virtual LAN, same
// clock, so the same Nonce), with its fault switches, and images from the
// image maker.
//
//   qmb_fuzz_seeds OUTDIR     writes OUTDIR/<target>/<seed>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_lan.h"
#include "protocol/device_api.h"
#include "protocol/device_table.h"
#include "protocol/login.h"
#include "protocol/wire.h"
#include "sim/box.h"
#include "sim/image_maker.h"

namespace {

using qmb::fuzz::Bytes;
namespace fs = std::filesystem;

fs::path outDir;

// Builds OUTDIR/target when it is missing, then writes the bytes as a binary file named `name`,
// replacing any file of that name; the stream is a temporary, so it is flushed and closed by the
// end of the statement.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path dir = outDir / target;
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
}

// Each simulated box has the harness's box MAC address except its last byte, so boxes stay apart
// in the device table; for example, macLast 0x20 gives the name "box-32". The default empty
// password is kept as given.
qmb::sim::BoxConfig Config(uint8_t macLast, const char* ip, const std::string& password = "") {
    qmb::sim::BoxConfig c;
    c.serverName = "box-" + std::to_string(macLast);
    c.serverPosition = "Rack A";
    c.ports = 4;
    std::memcpy(c.mac, qmb::fuzz::kBoxMac, 6);
    c.mac[5] = macLast;
    c.ip = qmb::net::ParseAddress(ip);
    c.firmwareVersion = "2.1";
    c.password = password;
    return c;
}

// Runs `operation` on the harness's LAN with boxes answering every request
// (the IP-change requests only when answerChange), and returns the
// datagrams the boxes sent in reply to the request of length `length`.
template <typename Operation>
std::vector<Bytes> Answers(std::vector<qmb::sim::Box> boxes, size_t length, Operation operation) {
    qmb::fuzz::FuzzLan fl;
    std::vector<Bytes> answers;
    bool answered = false;
    fl.lan.responder = [&](const qmb::test::VirtualLan::Datagram& sent, qmb::test::VirtualLan& lan) {
        const bool watched = sent.bytes.size() == length;
        // Only the first request of the watched length is answered and recorded. Repeats of it get
        // no reply, so a seed holds one round of answers, just as the harnesses' responders answer
        // once.
        if (watched && answered) return;
        for (qmb::sim::Box& box : boxes) {
            // Every box sees every request and decides for itself whether to reply. Replies to
            // requests of other lengths are delivered, so the operation can go on, but they are
            // not recorded.
            for (const qmb::sim::Reply& r : box.Handle(sent.bytes.data(), static_cast<int>(sent.bytes.size()), sent.address)) {
                // Replies arrive 1000 µs later on the virtual clock, the same delay the harnesses
                // use, so the seeds replay under the same timing.
                lan.Deliver(r.bytes, lan.NowUs() + 1000);
                if (watched) answers.push_back(r.bytes);
            }
        }
        // This is set after the loop over boxes, so every box gets to answer the watched request.
        answered |= watched;
    };
    operation();
    // Clears the device table so that records stored by this search don't carry over into the next
    // seed's search.
    ClearDeviceTable();
    return answers;
}

void SearchSeeds() {
    using B = qmb::sim::Box;
    auto broadcast = [] { SearchAllDevices(5, nullptr); };
    auto one = [] { SearchDevice(qmb::fuzz::kBoxIp); };
    // The first argument of Join is the harness's mode byte. Here 0 means a plain broadcast
    // search, 8 means kOneAddress (SearchDevice) and 16 means kPreload, all read against the
    // search harness's Mode enum. 36 is the length of the search request its responder waits for.
    Write("search_reply_fuzzer", "three_boxes",
          qmb::fuzz::Join(0, Answers({B(Config(1, "198.18.1.10")), B(Config(2, "198.18.1.11", "pw")),
                                      B(Config(3, "198.18.1.12"))}, 36, broadcast)));
    Write("search_reply_fuzzer", "one_address",
          qmb::fuzz::Join(8, Answers({B(Config(0x20, qmb::fuzz::kBoxIp))}, 36, one)));
    Write("search_reply_fuzzer", "preloaded_table",
          qmb::fuzz::Join(16, Answers({B(Config(4, "198.18.1.13"))}, 36, broadcast)));

    // Three boxes with fault switches sit beside one healthy box, so the seed mixes rejected
    // replies with an accepted one.
    qmb::sim::BoxConfig faulty = Config(5, "198.18.1.14");
    faulty.faults.wrongNonce = true;
    qmb::sim::BoxConfig badTrailer = Config(6, "198.18.1.15");
    badTrailer.faults.badTrailer = true;
    qmb::sim::BoxConfig longer = Config(7, "198.18.1.16");
    longer.faults.wrongLength = true;
    Write("search_reply_fuzzer", "faulty_boxes",
          qmb::fuzz::Join(0, Answers({B(faulty), B(badTrailer), B(longer), B(Config(8, "198.18.1.17"))}, 36, broadcast)));

    // A plain record the harness scrambles, stamps and seals.
    Bytes plain(152, 0);
    // 152 bytes is the search reply length, with the plain record encoded from byte 4. Mode
    // 1|2|4|8 makes the harness stamp the Nonce at 72, scramble bytes 4..71 and seal the datagram,
    // then search by address.
    plain[1] = cmdSearchReply;
    DeviceRecord r{};
    std::memcpy(r.serverName, "plain", 5);
    r.ports = 16;
    std::memcpy(r.mac, qmb::fuzz::kBoxMac, 6);
    r.ip = qmb::net::ParseAddress(qmb::fuzz::kBoxIp);
    std::memcpy(r.firmwareVersion, "9.9", 3);
    EncodeRecordBlock(r, plain.data() + 4);
    Write("search_reply_fuzzer", "plain_record", qmb::fuzz::Join(1 | 2 | 4 | 8, {plain}));
}

void LoginSeeds() {
    using B = qmb::sim::Box;
    const uint32_t ip = qmb::net::ParseAddress(qmb::fuzz::kBoxIp);
    // Builds one login operation per way of addressing the box. The token it fills is thrown away;
    // only the replies matter.
    auto login = [ip](bool broadcast) {
        return [ip, broadcast] {
            uint8_t token[kLoginTokenLength];
            LoginDevice(ip, qmb::fuzz::kBoxMac, qmb::fuzz::kPassword, token, 5, broadcast);
        };
    };
    // 64 is the login request's length. Mode 0 logs in by address, and mode 8 (kBroadcast) logs in
    // by broadcast.
    Write("login_reply_fuzzer", "accepted",
          qmb::fuzz::Join(0, Answers({B(Config(0x20, qmb::fuzz::kBoxIp, "pw"))}, 64, login(false))));
    Write("login_reply_fuzzer", "accepted_by_broadcast",
          qmb::fuzz::Join(8, Answers({B(Config(0x20, qmb::fuzz::kBoxIp, "pw"))}, 64, login(true))));
    Write("login_reply_fuzzer", "refused",
          qmb::fuzz::Join(0, Answers({B(Config(0x20, qmb::fuzz::kBoxIp, "other"))}, 64, login(false))));
    // Mode 1|2|4 fixes the Nonce, trailer and identity of both datagrams. The refusal comes first,
    // so the harness's Expected takes it as decisive and the login must end with -1.
    Bytes templ(64, 0);
    templ[1] = cmdLoginReply;
    Bytes refusal(48, 0);
    refusal[1] = cmdRefused;
    Write("login_reply_fuzzer", "fixed_up", qmb::fuzz::Join(1 | 2 | 4, {refusal, templ}));
}

void IpChangeSeeds() {
    using B = qmb::sim::Box;
    auto change = [] {
        ChangeDeviceIp(qmb::fuzz::kBoxMac, qmb::fuzz::kBoxIp, qmb::fuzz::kNewIp, qmb::fuzz::kPassword);
    };
    qmb::sim::BoxConfig good = Config(0x20, qmb::fuzz::kBoxIp, "pw");
    // 84 is the length of the IP-change request whose replies are recorded.
    Write("ip_change_reply_fuzzer", "confirmed", qmb::fuzz::Join(8, Answers({B(good)}, 84, change)));
    qmb::sim::BoxConfig refusing = good;
    refusing.faults.refuseChange = true;
    Write("ip_change_reply_fuzzer", "refused", qmb::fuzz::Join(8, Answers({B(refusing)}, 84, change)));
    qmb::sim::BoxConfig foreign = good;
    foreign.faults.foreignMacAnswer = true;
    Write("ip_change_reply_fuzzer", "foreign_mac", qmb::fuzz::Join(0, Answers({B(foreign)}, 84, change)));
    Bytes done(48, 0);
    done[1] = cmdSetIpDone;
    Write("ip_change_reply_fuzzer", "fixed_up_by_broadcast", qmb::fuzz::Join(1 | 2 | 4 | 8 | 16, {done}));
}

// Transfer input: mode, allowances, then pieces of (delay/8 ms, length, bytes).
Bytes Transfer(uint8_t mode, const Bytes& allowances, std::initializer_list<std::pair<uint8_t, size_t>> pieces,
               size_t extra = 0) {
    Bytes in{mode, static_cast<uint8_t>(allowances.size())};
    in.insert(in.end(), allowances.begin(), allowances.end());
    uint8_t next = 1;
    for (const auto& [delay, length] : pieces) {
        in.push_back(delay);
        in.push_back(static_cast<uint8_t>(length));
        for (size_t i = 0; i < length; ++i) in.push_back(static_cast<uint8_t>(next++ * 7));
    }
    if (extra) {
        in.push_back(0);
        in.push_back(static_cast<uint8_t>(extra));
        for (size_t i = 0; i < extra; ++i) in.push_back(0xEE);
    }
    return in;
}

void TransferSeeds() {
    const std::string t = "transfer_stream_fuzzer";
    // Mode 2 is kSignals. 200 + 56 bytes make exactly the 256-byte challenge.
    Write(t, "signalled", Transfer(2, {}, {{0, 200}, {0, 56}}));
    // The challenge arrives in four 64-byte pieces, each 5 × 8 = 40 ms after the one before.
    Write(t, "challenge_in_pieces", Transfer(2, {}, {{0, 64}, {5, 64}, {5, 64}, {5, 64}}));
    // Only 200 bytes arrive, so the challenge never completes and the harness expects -5 with
    // nothing sent.
    Write(t, "short_challenge", Transfer(2, {}, {{0, 200}}));
    // The 12 bytes after the challenge make the box talk after the challenge, so success is no
    // longer required.
    Write(t, "extra_bytes", Transfer(0, {}, {{0, 200}, {0, 56}}, 12));
    Write(t, "no_completion", Transfer(0, {}, {{0, 200}, {0, 56}}));
    Write(t, "closes", Transfer(1, {}, {{0, 200}, {0, 56}}));
    Bytes reset = Transfer(2 | 4, {}, {{0, 200}, {0, 56}});
    // Index 2 follows the zero allowance count, which is where the harness reads the reset's byte
    // count when mode 4 is set.
    reset.insert(reset.begin() + 2, 60);  // fail once the box has taken 60 bytes
    Write(t, "reset_mid_body", reset);
    // The harness reads 7 allowances. 255 means the send would block. The first allowance, 16,
    // lets the whole response through in one send.
    Write(t, "slow_reader", Transfer(2, {16, 255, 3, 0, 255, 5, 1}, {{0, 200}, {0, 56}}));
    Write(t, "refused", Transfer(8, {}, {}));
    Write(t, "unreachable", Transfer(16, {}, {}));
    Bytes unacknowledged = Transfer(2 | 32, {}, {{0, 200}, {0, 56}});
    // Index 2 is again the first byte after the count, read here as the acknowledgement limit for
    // mode 32.
    unacknowledged.insert(unacknowledged.begin() + 2, 90);  // acknowledged up to 90 bytes
    Write(t, "unacknowledged", unacknowledged);
}

void ImageSeeds() {
    const Bytes header = qmb::sim::MakeImageHeader("seed");
    Bytes body(40);
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i);
    auto seed = [](uint8_t mode, Bytes image) {
        // The harness's mode byte is prepended to each image.
        image.insert(image.begin(), mode);
        return image;
    };
    using D = qmb::sim::ImageDefect;
    Write("image_file_fuzzer", "valid", seed(0, qmb::sim::MakeImage(header, body)));
    Write("image_file_fuzzer", "empty_body", seed(0, qmb::sim::MakeImage(header, {})));
    Write("image_file_fuzzer", "lower_case_magic", seed(0, qmb::sim::MakeImage(header, body, {D::Kind::Magic})));
    Write("image_file_fuzzer", "flipped_bit",
          seed(0, qmb::sim::MakeImage(header, body, {D::Kind::FlippedBit, "valmor", 1030, 3})));
    Write("image_file_fuzzer", "short", seed(0, qmb::sim::MakeImage(header, body, {D::Kind::Short, "valmor", 1000})));
    Write("image_file_fuzzer", "sealed_by_harness", seed(1 | 2, Bytes(1050, 0x41)));
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the output directory, is accepted.
    if (argc != 2) {
        std::fprintf(stderr, "usage: qmb_fuzz_seeds OUTDIR\n");
        return 1;
    }
    outDir = argv[1];
    SearchSeeds();
    LoginSeeds();
    IpChangeSeeds();
    TransferSeeds();
    ImageSeeds();
    return 0;
}
