// SPDX-License-Identifier: MIT
// qmb520 image: loads and verifies an image file.
#include <cstdint>
#include <cstdio>

#include "cli/command_kit.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "protocol/md5.h"
#include "upgrade/firmware_image.h"

namespace {

// Runs the image command. It loads a firmware image file and maps a load failure to an exit code
// through its upgrade result. On success it prints the image size, the body length and the MD5 of
// the body in lower-case hex.
const char* const kHelp =
    "Usage: qmb520 image FILE\n"
    "Loads and verifies a firmware image; prints its size, the length of its\n"
    "body and the MD5 of the plain body.\n";

}  // namespace

int ImageCommand(const Args& args) {
    CommandLine cl("image", args, {}, {});
    if (cl.help()) return PrintHelp(kHelp);
    if (!cl.ok()) return cl.UsageError(cl.error());
    if (cl.positional().size() != 1) return cl.UsageError("expects one image file");
    FirmwareImage image{};
    const UpgradeResult loaded = LoadFirmwareImage(cl.positional()[0].c_str(), image);
    // A failed load returns at once with the exit code ReportUpgradeResult gives, and prints
    // nothing to standard output here.
    if (loaded != UpgradeResult::Done) return ReportUpgradeResult(loaded);
    // The body is the bytes between the header and the trailing digest, so its length is the size
    // minus both of their lengths.
    const int32_t bodyLength = image.size - kImageHeaderLength - kImageDigestLength;
    // The digest covers only the body, starting right after the header.
    const Digest body = PlainDigest(image.buffer + kImageHeaderLength, static_cast<size_t>(bodyLength));
    std::printf("size: %d bytes\nbody: %d bytes\nbody md5: ", image.size, bodyLength);
    for (uint8_t b : body) std::printf("%02x", b);
    std::puts("");
    ReleaseFirmwareImage(image);
    return kExitOk;
}
