// SPDX-License-Identifier: MIT
// Loading, verifying and descrambling firmware image files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>  // mkfifo
#endif
#include <unistd.h>  // getpid

#include "protocol/md5.h"
#include "sim/image_maker.h"
#include "upgrade/firmware_image.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qmb::sim::ImageDefect;
using qmb::sim::MakeImage;
using qmb::sim::MakeImageHeader;

// Header "VALMOR" + (i * 13 + 5) & 0xff for i = 6 .. 1023; body 0 .. 19.
// The stored body and the digest were computed with Python's hashlib.
const uint8_t kStoredBody[20] = {0x11, 0xc1, 0xac, 0xf0, 0xf5, 0x20, 0x54, 0xda, 0x9e, 0xf8,
                                 0xb0, 0x60, 0x75, 0x56, 0x26, 0x79, 0xc9, 0x29, 0xaa, 0xcc};
const uint8_t kStoredDigest[16] = {0xc9, 0xb7, 0x26, 0x01, 0x69, 0xde, 0x4a, 0x79,
                                   0x1d, 0x6b, 0xd2, 0x67, 0xcb, 0x57, 0xb8, 0x55};

Bytes PatternHeader() {
    Bytes h(1024);
    std::memcpy(h.data(), "VALMOR", 6);
    for (size_t i = 6; i < h.size(); ++i) h[i] = static_cast<uint8_t>(i * 13 + 5);
    return h;
}

Bytes Counting(size_t n, uint8_t start = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i);
    return b;
}

// Bytes that pass the magic and the digest test but are shorter than a
// header and a digest: "VALMOR", filler, then the MD5 of all before it.
Bytes SealedShort(size_t size) {
    Bytes b(size - 16, 0x41);
    std::memcpy(b.data(), "VALMOR", 6);
    Digest d = PlainDigest(b.data(), b.size());
    b.insert(b.end(), d.begin(), d.end());
    return b;
}

class FirmwareImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("qmb-image-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        ReleaseFirmwareImage(image);
        std::filesystem::remove_all(dir_);
    }
    std::string Write(const Bytes& bytes, const std::string& name = "image.hex") {
        // A fresh file each time: truncating a written one makes the file
        // system flush it to disk on close, which is slow.
        std::string path = (dir_ / name).string();
        std::filesystem::remove(path);
        EXPECT_TRUE(qmb::sim::WriteImageFile(path, bytes));
        return path;
    }
    UpgradeResult Load(const Bytes& bytes) {
        ReleaseFirmwareImage(image);
        return LoadFirmwareImage(Write(bytes).c_str(), image);
    }
    Bytes Body() const {
        return Bytes(image.buffer + 1024, image.buffer + image.size - 16);
    }
    void ExpectEmpty() const {
        EXPECT_EQ(image.buffer, nullptr);
        EXPECT_EQ(image.size, 0);
    }

    std::filesystem::path dir_;
    FirmwareImage image;
};

TEST_F(FirmwareImageTest, DescramblesA20ByteBodyWithTheHeaderChain) {
    Bytes file = PatternHeader();
    file.insert(file.end(), kStoredBody, kStoredBody + 20);
    file.insert(file.end(), kStoredDigest, kStoredDigest + 16);
    ASSERT_EQ(file.size(), 1060u);

    ASSERT_EQ(Load(file), UpgradeResult::Done);
    ASSERT_EQ(image.size, 1060);
    EXPECT_EQ(Body(), Counting(20));
    // Header and digest stay as read.
    EXPECT_EQ(0, std::memcmp(image.buffer, file.data(), 1024));
    EXPECT_EQ(0, std::memcmp(image.buffer + 1044, kStoredDigest, 16));
    // The maker produces the very same bytes.
    EXPECT_EQ(MakeImage(PatternHeader(), Counting(20)), file);
}

TEST_F(FirmwareImageTest, A1040ByteImageHasAnEmptyBodyAndStaysAsRead) {
    const Bytes file = MakeImage(PatternHeader(), {});
    ASSERT_EQ(file.size(), 1040u);
    ASSERT_EQ(Load(file), UpgradeResult::Done);
    ASSERT_EQ(image.size, 1040);
    EXPECT_EQ(Bytes(image.buffer, image.buffer + 1040), file);
}

TEST_F(FirmwareImageTest, MadeImagesLoadBackToTheirBodies) {
    for (size_t length : {0u, 1u, 15u, 16u, 17u, 1000u, 4099u}) {
        SCOPED_TRACE(length);
        const Bytes body = Counting(length, 7);
        const Bytes file = MakeImage(MakeImageHeader("build 42"), body);
        ASSERT_EQ(file.size(), 1040 + length);
        ASSERT_EQ(Load(file), UpgradeResult::Done);
        EXPECT_EQ(image.size, static_cast<int32_t>(file.size()));
        EXPECT_EQ(Body(), body);
        if (length >= 16) {
            EXPECT_NE(Bytes(file.begin() + 1024, file.end() - 16), body) << "body stored unscrambled";
        }
    }
}

TEST_F(FirmwareImageTest, OneFlippedBitAnywhereIsRejected) {
    // Every bit of a 1060-byte image, the digest included.
    const Bytes body = Counting(20, 3);
    const size_t size = 1060;
    for (size_t offset = 0; offset < size; ++offset) {
        for (int bit = 0; bit < 8; ++bit) {
            ImageDefect flip{ImageDefect::Kind::FlippedBit, "", offset, bit};
            const Bytes file = MakeImage(PatternHeader(), body, flip);
            ASSERT_EQ(file.size(), size);
            ASSERT_EQ(Load(file), UpgradeResult::BadImage) << "byte " << offset << " bit " << bit;
            ExpectEmpty();
        }
    }
}

TEST_F(FirmwareImageTest, MagicIsComparedByteForByte) {
    struct Case {
        const char* magic;
        UpgradeResult expected;
    };
    using enum UpgradeResult;
    const Case cases[] = {
        {"VALMOR", Done},  {"valmor", BadImage}, {"Valmor", BadImage}, {"VALMOr", BadImage},
        {"vALMOR", BadImage}, {"VALM0R", BadImage}, {"XALMOR", BadImage}, {"VALMO ", BadImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        // The digest is right for the bytes as written: only the magic differs.
        const Bytes file = MakeImage(PatternHeader(), Counting(40),
                                     ImageDefect{ImageDefect::Kind::Magic, c.magic});
        ASSERT_EQ(file.size(), 1080u);
        EXPECT_EQ(Load(file), c.expected);
    }
}

TEST_F(FirmwareImageTest, TheByteAfterTheMagicIsNotExamined) {
    for (uint8_t seventh : {0x00, 0x20, 0x7F, 0xFF}) {
        Bytes header = PatternHeader();
        header[6] = seventh;
        EXPECT_EQ(Load(MakeImage(header, Counting(5))), UpgradeResult::Done);
        EXPECT_EQ(Body(), Counting(5));
    }
}

TEST_F(FirmwareImageTest, FilesShorterThanHeaderAndDigestAreRejected) {
    const Bytes valid = MakeImage(PatternHeader(), Counting(100));
    struct Case {
        const char* label;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {'V'}},
        {"the magic alone", Bytes(valid.begin(), valid.begin() + 6)},
        {"1039 bytes of a valid image", Bytes(valid.begin(), valid.begin() + 1039)},
        // These pass the magic and the digest test.
        {"sealed 22 bytes", SealedShort(22)},
        {"sealed 100 bytes", SealedShort(100)},
        {"sealed 1024 bytes", SealedShort(1024)},
        {"sealed 1039 bytes", SealedShort(1039)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Load(c.bytes), UpgradeResult::BadImage);
        ExpectEmpty();
    }
    // The maker's short files as well.
    const Bytes cut = MakeImage(PatternHeader(), Counting(100), {ImageDefect::Kind::Short, "", 1039});
    ASSERT_EQ(cut.size(), 1039u);
    EXPECT_EQ(Load(cut), UpgradeResult::BadImage);
}

TEST_F(FirmwareImageTest, TheBodyLengthComesFromTheFileSize) {
    // A longer image whose tail is cut off at a block edge is not an image
    // with a shorter body: the digest no longer stands at the end.
    const Bytes file = MakeImage(PatternHeader(), Counting(64));
    Bytes cut(file.begin(), file.end() - 16);
    EXPECT_EQ(Load(cut), UpgradeResult::BadImage);
    Bytes padded = file;
    padded.push_back(0);
    EXPECT_EQ(Load(padded), UpgradeResult::BadImage);
}

TEST_F(FirmwareImageTest, FilesThatCannotBeOpenedGiveMinus2) {
    EXPECT_EQ(LoadFirmwareImage((dir_ / "no such file.hex").string().c_str(), image), UpgradeResult::FileMissing);
    ExpectEmpty();
    EXPECT_EQ(LoadFirmwareImage((dir_ / "missing" / "image.hex").string().c_str(), image),
              UpgradeResult::FileMissing);
    const std::string file = Write(MakeImage(PatternHeader(), Counting(10)));
    EXPECT_EQ(LoadFirmwareImage((file + "/image.hex").c_str(), image), UpgradeResult::FileMissing);
    EXPECT_EQ(LoadFirmwareImage("", image), UpgradeResult::FileMissing);
    EXPECT_EQ(LoadFirmwareImage(nullptr, image), UpgradeResult::FileMissing);
    ExpectEmpty();
}

// Neither opens as a file: a folder has nothing to read, and opening a
// named pipe would wait for a writer for ever.
TEST_F(FirmwareImageTest, FoldersAndNamedPipesGiveMinus2) {
    EXPECT_EQ(LoadFirmwareImage(dir_.string().c_str(), image), UpgradeResult::FileMissing);
#ifdef _WIN32
    EXPECT_EQ(LoadFirmwareImage("CON", image), UpgradeResult::FileMissing);
#else
    const std::string pipe = (dir_ / "pipe.hex").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(LoadFirmwareImage(pipe.c_str(), image), UpgradeResult::FileMissing);
#endif
    ExpectEmpty();
}

// Names are UTF-8 whatever the system's code page: on Windows a name
// outside the ANSI code page is lost unless it goes to the wide calls.
TEST_F(FirmwareImageTest, NamesWithLettersOfAnyScriptLoad) {
    const Bytes body = Counting(40, 0x31);
    for (const char* name : {"прошивка.hex", "固件-ファーム.hex", "Ünïcødé ä.hex"}) {
        SCOPED_TRACE(name);
        const std::u8string utf8(reinterpret_cast<const char8_t*>(name));
        const std::filesystem::path path = dir_ / std::filesystem::path(utf8);
        const Bytes file = MakeImage(PatternHeader(), body);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                     static_cast<std::streamsize>(file.size()));
        const std::u8string full = path.u8string();
        ReleaseFirmwareImage(image);
        ASSERT_EQ(LoadFirmwareImage(reinterpret_cast<const char*>(full.c_str()), image), UpgradeResult::Done);
        EXPECT_EQ(Body(), body);
    }
}

TEST_F(FirmwareImageTest, SameStoredBodyUnderTwoHeadersGivesTwoPlainBodies) {
    // Two headers differing only after the magic; the same stored body
    // sealed under each.
    const Bytes stored = Counting(48, 0x90);
    Bytes first = MakeImageHeader("release A");
    Bytes second = MakeImageHeader("release B");
    Bytes plain[2];
    int index = 0;
    for (const Bytes& header : {first, second}) {
        Bytes file = header;
        file.insert(file.end(), stored.begin(), stored.end());
        Digest d = PlainDigest(file.data(), file.size());
        file.insert(file.end(), d.begin(), d.end());
        ASSERT_EQ(Load(file), UpgradeResult::Done);
        plain[index] = Body();
        // Block by block: stored XOR K, K0 = MD5(header), K(m+1) = MD5(Km).
        Digest k = PlainDigest(header.data(), header.size());
        for (size_t j = 0; j < stored.size(); ++j) {
            if (j > 0 && j % 16 == 0) k = PlainDigest(k.data(), k.size());
            ASSERT_EQ(plain[index][j], stored[j] ^ k[j % 16]) << "byte " << j;
        }
        ++index;
    }
    EXPECT_NE(plain[0], plain[1]);
}

TEST_F(FirmwareImageTest, ArbitraryFilesNeverLoad) {
    std::mt19937 random(2024);
    for (int round = 0; round < 300; ++round) {
        const size_t size = random() % 3000;
        Bytes bytes(size);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        if (size >= 6 && round % 2) std::memcpy(bytes.data(), "VALMOR", 6);
        ASSERT_EQ(Load(bytes), UpgradeResult::BadImage) << "size " << size;
        ExpectEmpty();
    }
}

int idleCalls = 0;
void CountIdle() { ++idleCalls; }

// With an idle callback the file is read, digested and descrambled in parts
// with the callback after each: the image comes out the same, and so does
// the verdict on a bad one.
TEST_F(FirmwareImageTest, AnIdleCallbackRunsAfterEachPartOfTheLoadAndChangesNothing) {
    // Three parts and a little more of body, so that each pass ends with a
    // short part: the file of 3 parts + 1045 bytes is read in 4, its 3 parts
    // + 1029 digested bytes in 4, the body of 3 parts + 5 descrambled in 4.
    Bytes body(3 * kImageLoadPart + 5);
    std::mt19937 random(7);
    for (uint8_t& b : body) b = static_cast<uint8_t>(random());
    const std::string path = Write(MakeImage(MakeImageHeader("parts"), body));
    ASSERT_EQ(LoadFirmwareImage(path.c_str(), image), UpgradeResult::Done);
    const Bytes inOnePiece(image.buffer, image.buffer + image.size);
    ReleaseFirmwareImage(image);

    idleCalls = 0;
    ASSERT_EQ(LoadFirmwareImage(path.c_str(), image, CountIdle), UpgradeResult::Done);
    EXPECT_EQ(idleCalls, 12);
    EXPECT_EQ(Bytes(image.buffer, image.buffer + image.size), inOnePiece);
    EXPECT_EQ(Body(), body);

    // A bit flipped in the last body byte fails the digest after every part
    // was read and digested, and the wrong magic before any digest.
    struct Case {
        const char* label;
        ImageDefect defect;
        int idleCalls;
    };
    const Case cases[] = {
        {"flipped bit", {ImageDefect::Kind::FlippedBit, "", 1024 + body.size() - 1, 0}, 8},
        {"wrong magic", {ImageDefect::Kind::Magic, "VALMOr"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ReleaseFirmwareImage(image);
        const std::string bad = Write(MakeImage(MakeImageHeader("parts"), body, c.defect));
        idleCalls = 0;
        EXPECT_EQ(LoadFirmwareImage(bad.c_str(), image, CountIdle), UpgradeResult::BadImage);
        EXPECT_EQ(idleCalls, c.idleCalls);
        ExpectEmpty();
        EXPECT_EQ(LoadFirmwareImage(bad.c_str(), image), UpgradeResult::BadImage);
        ExpectEmpty();
    }
}

TEST_F(FirmwareImageTest, ReleaseEmptiesTheImageAndMayBeRepeated) {
    ASSERT_EQ(Load(MakeImage(PatternHeader(), Counting(30))), UpgradeResult::Done);
    ReleaseFirmwareImage(image);
    ExpectEmpty();
    ReleaseFirmwareImage(image);
    ExpectEmpty();
}

TEST(ImageMakerTest, RefusesDefectsThatDoNotFit) {
    const Bytes header = MakeImageHeader("x");
    EXPECT_TRUE(MakeImage(Bytes(1023, 0), {}).empty());
    EXPECT_TRUE(MakeImage(header, {}, {ImageDefect::Kind::Magic, "VALMO"}).empty());
    EXPECT_TRUE(MakeImage(header, {}, {ImageDefect::Kind::FlippedBit, "", 1040, 0}).empty());
    EXPECT_TRUE(MakeImage(header, {}, {ImageDefect::Kind::FlippedBit, "", 0, 8}).empty());
    EXPECT_TRUE(MakeImage(header, {}, {ImageDefect::Kind::Short, "", 1040}).empty());
    const Bytes flipped = MakeImage(header, Counting(4), {ImageDefect::Kind::FlippedBit, "", 1030, 5});
    const Bytes good = MakeImage(header, Counting(4));
    ASSERT_EQ(flipped.size(), good.size());
    for (size_t i = 0; i < good.size(); ++i)
        EXPECT_EQ(flipped[i] ^ good[i], i == 1030 ? 0x20 : 0) << "byte " << i;
}

TEST(ImageMakerTest, HeaderStartsWithTheMagicAndCarriesTheLabel) {
    const Bytes header = MakeImageHeader("v2.1");
    ASSERT_EQ(header.size(), 1024u);
    EXPECT_EQ(0, std::memcmp(header.data(), "VALMORv2.1", 10));
    EXPECT_EQ(header[10], 0);
    EXPECT_EQ(MakeImageHeader(std::string(2000, 'z')).size(), 1024u);
}

}  // namespace
