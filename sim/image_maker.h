// SPDX-License-Identifier: MIT
// Makes firmware image files: a 1024-byte header and a plain body in, the
// bytes of a valid image out (the body scrambled with the keystream seeded
// from the header, then the MD5 of all of it), or of a deliberately bad one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qmb::sim {

inline constexpr size_t kImageHeaderBytes = 1024;

// A header: "VALMOR", then label, then zeros up to 1024 bytes (a label
// longer than 1018 bytes is cut).
std::vector<uint8_t> MakeImageHeader(std::string_view label);

// What is wrong with an image.
struct ImageDefect {
    enum class Kind {
        None,
        Magic,       // the first six bytes are magic instead; the digest fits them
        FlippedBit,  // bit `bit` of byte `offset` is inverted after sealing
        Short,       // only the first `offset` bytes are kept
    };
    Kind kind = Kind::None;
    std::string magic = "valmor";
    size_t offset = 0;
    int bit = 0;
};

// The image of header (exactly 1024 bytes) and plainBody, spoilt as defect
// says. Empty when header is not 1024 bytes long, when a Magic defect is
// not six bytes, or when a FlippedBit or Short defect lies outside the image.
std::vector<uint8_t> MakeImage(std::span<const uint8_t> header, std::span<const uint8_t> plainBody,
                               const ImageDefect& defect = {});

// Writes bytes to path, replacing the file; false on any failure.
bool WriteImageFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace qmb::sim
