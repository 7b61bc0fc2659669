# SPDX-License-Identifier: MIT
# Hardening as Debian builds its own packages (dpkg-buildflags with
# hardening=+all): libc's fortified calls where the compiler optimises, and
# a relocation table made read-only once bound at start. Builds with
# sanitizers or the fuzzer go without: their run-time checks take the place
# of the fortified calls.
if(NOT WIN32 AND NOT QMB_BUILD_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
