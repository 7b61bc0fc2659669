// SPDX-License-Identifier: MIT
#include "platform/arguments.h"

namespace qmb::platform {

// argv[0], the program's own name, is left out; an argc of 0 or 1 gives none.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

}  // namespace qmb::platform
