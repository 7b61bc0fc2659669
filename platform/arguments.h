// SPDX-License-Identifier: MIT
// The program's arguments as UTF-8, whatever the system's code page.
#pragma once

#include <string>
#include <vector>

namespace qmb::platform {

// The words after the program's name. POSIX hands them over as bytes, taken
// as they are; Windows hands main() the ANSI code page's rendering, which
// loses letters outside it, so there they are read again as UTF-16.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace qmb::platform
