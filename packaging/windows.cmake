# SPDX-License-Identifier: MIT
# The Windows build's packages, both from the same install rules:
#   qmb520-<version>-win64.zip        qmb520.exe (the C++ runtime inside), its
#                                     manual as text, a readme and the
#                                     licences; with the window,
#                                     qmb520-utility.exe beside it with what
#                                     it loads (windows-qt.cmake);
#   qmb520-<version>-win64-setup.exe  with the window and Debian's nsis: an
#                                     installer of the same files
#                                     (windows-installer.cmake).
# Texts get Windows line ends.
#
#   cmake --build build-win64 --target package
install(TARGETS qmb520 RUNTIME DESTINATION .)

# qmb_windows_text(NAME SOURCE DESTINATION [RENDER]): SOURCE, passed through
# the shell command RENDER ("$0" is the file; a plain copy by default),
# installed as DESTINATION/NAME with Windows line ends.
set(QMB_WINDOWS_TEXTS)
function(qmb_windows_text name source destination)
  set(render "cat \"$0\"")
  if(ARGC GREATER 3)
    set(render "${ARGV3}")
  endif()
  set(path ${CMAKE_BINARY_DIR}/windows/${destination}/${name})
  get_filename_component(folder ${path} DIRECTORY)
  add_custom_command(OUTPUT ${path}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND sh -c "${render} | sed 's/\\r*$/\\r/' > \"$1\"" ${source} ${path}
    DEPENDS ${source}
    VERBATIM)
  install(FILES ${path} DESTINATION ${destination})
  set(QMB_WINDOWS_TEXTS ${QMB_WINDOWS_TEXTS} ${path} PARENT_SCOPE)
endfunction()

# The manual page set as plain text: no bold or underline by overstrike.
qmb_windows_text(qmb520.txt ${QMB_PACKAGING_DIR}/man/qmb520.1 . "groff -man -Tutf8 -P-cbou \"$0\"")
qmb_windows_text(LICENSE.txt ${CMAKE_SOURCE_DIR}/LICENSE .)
if(TARGET qmb520-utility)
  # The readme opens with the window and names its files too.
  qmb_windows_text(README.txt ${QMB_PACKAGING_DIR}/windows/README.txt .
    "cat \"${QMB_PACKAGING_DIR}/windows/README-window.txt\" \"$0\"")
  include(${QMB_PACKAGING_DIR}/windows-qt.cmake)
else()
  qmb_windows_text(README.txt ${QMB_PACKAGING_DIR}/windows/README.txt .)
endif()
add_custom_target(qmb520-windows-texts ALL DEPENDS ${QMB_WINDOWS_TEXTS})

# The licences of the runtime pieces linked into qmb520.exe (GCC's libstdc++
# and libgcc; MinGW-w64's start-up code, C runtime and winpthreads): the
# copyright files of the Debian packages they come from, with their versions.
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
add_custom_target(qmb520-windows-licenses ALL DEPENDS ${QMB_RUNTIME_LICENSES})
install(FILES ${QMB_RUNTIME_LICENSES} DESTINATION licenses)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME qmb520)
set(CPACK_PACKAGE_VENDOR qmb520)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME qmb520-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
if(TARGET qmb520-utility)
  include(${QMB_PACKAGING_DIR}/windows-installer.cmake)
endif()
include(CPack)
