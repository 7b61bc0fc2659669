# SPDX-License-Identifier: MIT
# The Windows build's package: a ZIP holding qmb520.exe, its manual as
# text, a readme and the licences, all with Windows line ends.
#
#   cmake --build build-win64 --target package   (qmb520-<version>-win64.zip)
install(TARGETS qmb520 RUNTIME DESTINATION .)

set(QMB_WINDOWS_TEXTS)
foreach(text qmb520.txt README.txt)
  set(out ${CMAKE_BINARY_DIR}/windows/${text})
  if(text STREQUAL qmb520.txt)
    # The manual page set as plain text: no bold or underline by overstrike.
    set(source ${QMB_PACKAGING_DIR}/man/qmb520.1)
    set(render "groff -man -Tutf8 -P-cbou \"$0\"")
  else()
    set(source ${QMB_PACKAGING_DIR}/windows/${text})
    set(render "cat \"$0\"")
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/windows
    COMMAND sh -c "${render} | sed 's/$/\\r/' > \"$1\"" ${source} ${out}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND QMB_WINDOWS_TEXTS ${out})
endforeach()
add_custom_target(qmb520-windows-texts ALL DEPENDS ${QMB_WINDOWS_TEXTS})
install(FILES ${QMB_WINDOWS_TEXTS} DESTINATION .)

# The licences, with Windows line ends too: the project's own as
# LICENSE.txt, and for the runtime pieces linked into qmb520.exe (GCC's
# libstdc++ and libgcc; MinGW-w64's start-up code, C runtime and
# winpthreads) the copyright files of the Debian packages they come from.
set(license ${CMAKE_BINARY_DIR}/windows/LICENSE.txt)
add_custom_command(OUTPUT ${license}
  COMMAND sh -c "sed 's/$/\\r/' \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/LICENSE ${license}
  DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE
  VERBATIM)
install(FILES ${license} DESTINATION .)
set(QMB_RUNTIME_LICENSES)
foreach(entry "gcc-runtime|libstdc++.a libgcc.a"
              "mingw-w64-runtime|crt2.o libmingw32.a libmingwex.a libmsvcrt.a libwinpthread.a")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 libraries)
  separate_arguments(libraries)
  set(out ${CMAKE_BINARY_DIR}/windows/licenses/${name}.txt)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/windows/licenses
    COMMAND bash -c "set -o pipefail; \"$0\" qmb520.exe \"$@\" | sed 's/$/\\r/' > \"${out}.tmp\""
            ${QMB_PACKAGING_DIR}/windows/runtime-licence.sh ${CMAKE_CXX_COMPILER} ${libraries}
    COMMAND ${CMAKE_COMMAND} -E rename ${out}.tmp ${out}
    DEPENDS ${QMB_PACKAGING_DIR}/windows/runtime-licence.sh
    VERBATIM)
  list(APPEND QMB_RUNTIME_LICENSES ${out})
endforeach()
add_custom_target(qmb520-windows-licenses ALL DEPENDS ${license} ${QMB_RUNTIME_LICENSES})
install(FILES ${QMB_RUNTIME_LICENSES} DESTINATION licenses)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME qmb520)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME qmb520-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
