# SPDX-License-Identifier: MIT
# The Windows installer, qmb520-<version>-win64-setup.exe, made by CPack's
# NSIS generator with Debian's nsis (makensis): the ZIP's files under
# Program Files\QMB520, a Start-menu entry for the window (with the
# program's own icon), qmb520.exe on the PATH if the user chooses so, and an
# uninstaller listed among the installed programs.
find_program(QMB_MAKENSIS makensis)
if(NOT QMB_MAKENSIS)
  message(STATUS "makensis not found: no Windows installer")
  return()
endif()
list(APPEND CPACK_GENERATOR NSIS)

set(CPACK_PACKAGE_INSTALL_DIRECTORY QMB520)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY QMB520)
set(CPACK_NSIS_PACKAGE_NAME "QMB520 Device Utility")
set(CPACK_NSIS_DISPLAY_NAME "QMB520 Device Utility ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_PACKAGE_EXECUTABLES qmb520-utility "QMB520 Device Utility")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME qmb520-utility.exe)
set(CPACK_NSIS_MUI_ICON ${CMAKE_BINARY_DIR}/ui/app_icon.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_BINARY_DIR}/ui/app_icon.ico)
set(CPACK_NSIS_MODIFY_PATH ON)
# The installer's licence page shows what the package ships under which
# licence, and where Qt's source is.
if(EXISTS ${CMAKE_BINARY_DIR}/Qt-source.txt)
  set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_BINARY_DIR}/Qt-source.txt)
endif()
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# Debian's nsis makes a 32-bit installer by default; a 64-bit one installs
# a 64-bit program where Windows expects it, and runs under a Wine without
# its 32-bit half.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")

# CPack's script adds $INSTDIR\bin to the PATH; qmb520.exe lies in $INSTDIR
# itself, as in the ZIP.
file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in template)
string(REPLACE "Push $INSTDIR\\bin" "Push $INSTDIR" template_flat "${template}")
if(template_flat STREQUAL template)
  message(FATAL_ERROR "CPack's NSIS script no longer adds $INSTDIR\\bin to the PATH: revisit this change")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/nsis/NSIS.template.in "${template_flat}")
set(CPACK_MODULE_PATH ${CMAKE_BINARY_DIR}/nsis ${CMAKE_MODULE_PATH})

set(CPACK_PROJECT_CONFIG_FILE ${QMB_PACKAGING_DIR}/windows/cpack-per-generator.cmake)
