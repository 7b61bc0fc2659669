# SPDX-License-Identifier: MIT
# Installation and the Debian package: the three programs, their manual
# pages, and the utility's icon and desktop entry; metadata.cmake adds the
# copyright file, the changelog, the completion and the AppStream metadata.
#
#   cmake --install BUILD_DIR --prefix /usr/local
#   cmake --build BUILD_DIR --target package      (qmb520_<version>_<arch>.deb)
set(QMB_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
if(WIN32)
  include(${QMB_PACKAGING_DIR}/windows.cmake)
  return()
endif()
include(GNUInstallDirs)
include(${QMB_PACKAGING_DIR}/ansible_collection.cmake)

foreach(program qmb520 qmb520-boxsim qmb520-utility)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Manual pages, compressed as Debian keeps them.
set(QMB_MAN_PAGES)
foreach(program qmb520 qmb520-boxsim qmb520-utility)
  if(TARGET ${program})
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${QMB_PACKAGING_DIR}/man/${program}.1 ${page}
      DEPENDS ${QMB_PACKAGING_DIR}/man/${program}.1
      VERBATIM)
    list(APPEND QMB_MAN_PAGES ${page})
  endif()
endforeach()
add_custom_target(qmb520-man-pages ALL DEPENDS ${QMB_MAN_PAGES})
install(FILES ${QMB_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The icon theme gets the utility's own 32-pixel picture, and the larger
# sizes drawn from the same drawing by the picture tool.
if(TARGET qmb520-utility)
  set(icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${CMAKE_SOURCE_DIR}/ui/pictures/app_icon.png
    DESTINATION ${icon_dir}/32x32/apps RENAME qmb520-utility.png)
  set(QMB_ICONS)
  foreach(size 48 64 128 256)
    set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/qmb520-utility.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              $<TARGET_FILE:qmb520-make-pictures> --icon ${size} ${icon}
      DEPENDS qmb520-make-pictures
      VERBATIM)
    list(APPEND QMB_ICONS ${icon})
    install(FILES ${icon} DESTINATION ${icon_dir}/${size}x${size}/apps)
  endforeach()
  add_custom_target(qmb520-icons ALL DEPENDS ${QMB_ICONS})
  install(FILES ${QMB_PACKAGING_DIR}/qmb520-utility.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

# The Debian package. dpkg-shlibdeps (dpkg-dev) finds the runtime libraries
# the programs link: Qt 6 Widgets, Gui and Core, the C and C++ libraries.
set(QMB_PACKAGE_MAINTAINER "QMB520 utility developers <qmb520-dev@example.org>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qmb520)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "utility for QMB520 network device servers")
# Debian wants the long description in short lines.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Finds the QMB520 device servers on the LAN and lists them with their name,"
  "position, ports, IP address, MAC address and firmware version; changes a"
  "box's IP address after proving its password; loads a new firmware image"
  "into a box. The window program qmb520-utility comes with the command-line"
  "companion qmb520 for scripts and the box simulator qmb520-boxsim for"
  "trying everything without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QMB_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(${QMB_PACKAGING_DIR}/metadata.cmake)
if(QMB_DEB_ARCH)
  include(${QMB_PACKAGING_DIR}/linux-static.cmake)
endif()
if(QMB_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QMB_HOMEPAGE})
endif()
include(CPack)
