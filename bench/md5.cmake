# SPDX-License-Identifier: MIT
# Benchmark of the project's MD5 against the system's libcrypto (scripts/bench.sh
# md5). Built only where libcrypto is there to compare with.
find_package(OpenSSL COMPONENTS Crypto)
if(NOT OpenSSL_FOUND)
  message(STATUS "libcrypto not found: bench_md5 is not built")
  return()
endif()
find_package(benchmark REQUIRED)

add_executable(bench_md5 ${CMAKE_CURRENT_SOURCE_DIR}/md5_bench.cpp)
target_link_libraries(bench_md5 PRIVATE qmb_protocol OpenSSL::Crypto benchmark::benchmark)
