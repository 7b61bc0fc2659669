# SPDX-License-Identifier: MIT
# The window in the Windows packages: qmb520-utility.exe with exactly what it
# loads beside it, so it starts from an unpacked ZIP on a machine without
# Qt: Qt's Core, Gui and Widgets DLLs, the windows platform plugin, the
# Windows Vista style, and the MinGW runtime DLLs that those and the window
# share; all stripped. licenses\ holds the licence texts of what they are.
install(TARGETS qmb520-utility RUNTIME DESTINATION .)

# Qt's imported targets are known where Qt was looked for: here too.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
include(${CMAKE_SOURCE_DIR}/cmake/mingw_runtime.cmake)
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
  ${QMB_MINGW_RUNTIME_DLLS} DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)

# install(TARGETS) strips the programs; the DLLs copied above are stripped here.
set(dlls $<TARGET_FILE_NAME:Qt6::Core> $<TARGET_FILE_NAME:Qt6::Gui> $<TARGET_FILE_NAME:Qt6::Widgets>
  platforms/$<TARGET_FILE_NAME:Qt6::QWindowsIntegrationPlugin>
  styles/$<TARGET_FILE_NAME:Qt6::QWindowsVistaStylePlugin>)
foreach(dll ${QMB_MINGW_RUNTIME_DLLS})
  get_filename_component(name ${dll} NAME)
  list(APPEND dlls ${name})
endforeach()
install(CODE "
  foreach(dll ${dlls})
    execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${dll}\"
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")

# Licence texts (the MinGW runtime's are written for qmb520.exe, which holds
# the same runtime inside): Qt's from the kit made by scripts/qt-kit-windows.sh, which keeps them, the
# copyright file of Debian's source package and a stamp naming that
# package's version and the build's options.
get_filename_component(QMB_QT_KIT_ROOT "${Qt6_DIR}/../../.." ABSOLUTE)
set(kit_stamp ${QMB_QT_KIT_ROOT}/qmb520-kit.stamp)
if(NOT EXISTS ${kit_stamp})
  message(WARNING "${QMB_QT_KIT_ROOT} is no kit made by scripts/qt-kit-windows.sh: "
    "the packages will lack Qt's licence texts")
  return()
endif()
file(STRINGS ${kit_stamp} stamp)
list(GET stamp 0 QMB_QT_SOURCE_PACKAGE)
list(GET stamp 1 QMB_QT_COMPILER)
list(GET stamp 2 QMB_QT_OPTIONS)
string(REPLACE "qt6-base " "" QMB_QT_DEBIAN_VERSION "${QMB_QT_SOURCE_PACKAGE}")
string(REPLACE " -D" "\n    -D" QMB_QT_OPTIONS "${QMB_QT_OPTIONS}")
configure_file(${QMB_PACKAGING_DIR}/windows/Qt-source.txt.in ${CMAKE_BINARY_DIR}/Qt-source.txt @ONLY NEWLINE_STYLE CRLF)

qmb_windows_text(Qt-source.txt ${CMAKE_BINARY_DIR}/Qt-source.txt licenses)
qmb_windows_text(Qt-LGPL-3.0.txt ${QMB_QT_KIT_ROOT}/licenses/LGPL-3.0-only.txt licenses)
qmb_windows_text(GPL-3.0.txt ${QMB_QT_KIT_ROOT}/licenses/GPL-3.0-only.txt licenses)
qmb_windows_text(Qt-copyright.txt ${QMB_QT_KIT_ROOT}/licenses/debian-copyright licenses)
