// SPDX-License-Identifier: MIT
#include "sim/image_maker.h"

#include <algorithm>
#include <cstdio>

#include "protocol/md5.h"

namespace qmb::sim {
namespace {

// The first six bytes of every header; a Magic defect overwrites exactly these, so Fits demands
// six bytes.
constexpr std::string_view kMagic = "VALMOR";
constexpr size_t kDigestBytes = 16;

// XORs the body with the chain K0 = MD5(header), K(m+1) = MD5(Km).
void Scramble(uint8_t* body, size_t length, const uint8_t* header) {
    // Each 16-byte key block covers the next 16 body bytes: a 40-byte body uses K0, K1 and the
    // first 8 bytes of K2. XOR is its own inverse, so scrambling again restores the body.
    Digest key = PlainDigest(header, kImageHeaderBytes);
    for (size_t done = 0; done < length; done += key.size()) {
        const size_t n = std::min(key.size(), length - done);
        for (size_t i = 0; i < n; ++i) body[done + i] ^= key[i];
        key = PlainDigest(key.data(), key.size());
    }
}

// Offsets are checked against the finished image, digest included: with a 100-byte body the image
// is 1140 bytes, so FlippedBit and Short accept offsets 0 to 1139.
bool Fits(const ImageDefect& defect, size_t imageLength) {
    switch (defect.kind) {
        case ImageDefect::Kind::None: return true;
        case ImageDefect::Kind::Magic: return defect.magic.size() == kMagic.size();
        case ImageDefect::Kind::FlippedBit:
            return defect.offset < imageLength && defect.bit >= 0 && defect.bit < 8;
        case ImageDefect::Kind::Short: return defect.offset < imageLength;
    }
    return false;
}

}  // namespace

std::vector<uint8_t> MakeImageHeader(std::string_view label) {
    std::vector<uint8_t> header(kImageHeaderBytes, 0);
    std::copy(kMagic.begin(), kMagic.end(), header.begin());
    // A label of 1018 bytes or more fills the header, with no zero after it.
    label = label.substr(0, kImageHeaderBytes - kMagic.size());
    std::copy(label.begin(), label.end(), header.begin() + static_cast<ptrdiff_t>(kMagic.size()));
    return header;
}

std::vector<uint8_t> MakeImage(std::span<const uint8_t> header, std::span<const uint8_t> plainBody,
                               const ImageDefect& defect) {
    const size_t length = kImageHeaderBytes + plainBody.size() + kDigestBytes;
    if (header.size() != kImageHeaderBytes || !Fits(defect, length)) return {};

    std::vector<uint8_t> image(header.begin(), header.end());
    // The magic is replaced before scrambling and sealing, so the key and the digest are both
    // computed from the spoilt header.
    if (defect.kind == ImageDefect::Kind::Magic)
        std::copy(defect.magic.begin(), defect.magic.end(), image.begin());
    image.insert(image.end(), plainBody.begin(), plainBody.end());
    Scramble(image.data() + kImageHeaderBytes, plainBody.size(), image.data());
    const Digest digest = PlainDigest(image.data(), image.size());
    image.insert(image.end(), digest.begin(), digest.end());

    // Applied after the digest, so the digest no longer fits the image.
    if (defect.kind == ImageDefect::Kind::FlippedBit)
        image[defect.offset] ^= static_cast<uint8_t>(1u << defect.bit);
    if (defect.kind == ImageDefect::Kind::Short) image.resize(defect.offset);
    return image;
}

bool WriteImageFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // An empty file has no bytes to hand fwrite (an empty span's data() may be null).
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose is checked as well, because buffered bytes may fail to reach the file only then.
    return std::fclose(file) == 0 && written;
}

}  // namespace qmb::sim
