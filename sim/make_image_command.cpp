// SPDX-License-Identifier: MIT
#include "sim/make_image_command.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

namespace qmb::sim {

// Returns 0 once the image is written; each failure prints one line to standard error and returns
// 1.
int MakeImageCommand(const ImageOptions& o) {
    std::vector<uint8_t> body;
    // A body file is read whole; otherwise a positive random size fills the body, and with neither
    // the body stays empty.
    if (!o.bodyPath.empty()) {
        std::ifstream in(o.bodyPath, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "qmb520-boxsim: cannot read %s\n", o.bodyPath.c_str());
            return 1;
        }
        body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else if (o.randomBodyBytes > 0) {
        // A fixed seed gives the same bytes on each run; each byte keeps the low 8 bits of one
        // draw.
        std::mt19937 random(o.seed);
        body.resize(static_cast<size_t>(o.randomBodyBytes));
        for (uint8_t& b : body) b = static_cast<uint8_t>(random());
    }
    const std::vector<uint8_t> image = MakeImage(MakeImageHeader(o.label), body, o.defect);
    // The code reads an empty result as a defect placed beyond the image's end.
    if (image.empty()) {
        std::fprintf(stderr, "qmb520-boxsim: the defect lies outside the image\n");
        return 1;
    }
    if (!WriteImageFile(o.outPath, image)) {
        std::fprintf(stderr, "qmb520-boxsim: cannot write %s\n", o.outPath.c_str());
        return 1;
    }
    return 0;
}

}  // namespace qmb::sim
