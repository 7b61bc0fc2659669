# SPDX-License-Identifier: MIT
# The Linux cross builds' packages (cmake/toolchains/linux-cross.cmake),
# the companion and the simulator only, both linked statically:
#   qmb520_<version>_<arch>.deb            from the install rules, as the
#                                          native package, with no window
#   qmb520-<version>-linux-<arch>.tar.gz   the two programs with their
#                                          manual pages, completion, readme
#                                          and licences
#
#   cmake --build BUILD_DIR --target package qmb520-linux-tarball
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion and simulator for QMB520 network device servers")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Finds the QMB520 device servers on the LAN and lists them with their name,"
  "position, ports, IP address, MAC address and firmware version; changes a"
  "box's IP address after proving its password; loads a new firmware image"
  "into a box. This build holds the command-line companion qmb520 for scripts"
  "and the box simulator qmb520-boxsim, both linked statically; the window"
  "program is built for amd64 only.")
# Static programs load no library: nothing to depend on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QMB_DEB_ARCH})

set(name qmb520-${PROJECT_VERSION}-linux-${QMB_DEB_ARCH})
set(stage ${CMAKE_BINARY_DIR}/linux-tarball/${name})
set(tarball ${CMAKE_BINARY_DIR}/${name}.tar.gz)
string(LENGTH "${QMB_DEB_ARCH}" length)
string(REPEAT "=" ${length} QMB_README_RULE)
set(QMB_PROCESSOR ${CMAKE_SYSTEM_PROCESSOR})
configure_file(${QMB_PACKAGING_DIR}/linux-static/README.in ${CMAKE_BINARY_DIR}/linux-tarball/README @ONLY)
add_custom_command(OUTPUT ${tarball}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/licenses
  COMMAND ${CMAKE_STRIP} --strip-all --remove-section=.comment --remove-section=.note
          -o ${stage}/qmb520 $<TARGET_FILE:qmb520>
  COMMAND ${CMAKE_STRIP} --strip-all --remove-section=.comment --remove-section=.note
          -o ${stage}/qmb520-boxsim $<TARGET_FILE:qmb520-boxsim>
  COMMAND ${CMAKE_COMMAND} -E copy ${QMB_PACKAGING_DIR}/man/qmb520.1 ${QMB_PACKAGING_DIR}/man/qmb520-boxsim.1
          ${CMAKE_BINARY_DIR}/linux-tarball/README ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy ${QMB_PACKAGING_DIR}/bash-completion/qmb520.bash ${stage}/qmb520.bash
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${stage}/LICENSE
  COMMAND bash -c "set -o pipefail; \"$0\" \"$@\" > \"${stage}/licenses/runtime.txt\""
          ${QMB_PACKAGING_DIR}/windows/runtime-licence.sh "qmb520 and qmb520-boxsim" ${CMAKE_CXX_COMPILER}
          libc.a libstdc++.a libgcc.a libgcc_eh.a
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/linux-tarball
          ${CMAKE_COMMAND} -E tar czf ${tarball} --format=gnutar ${name}
  DEPENDS qmb520 qmb520-boxsim ${QMB_PACKAGING_DIR}/linux-static/README.in ${QMB_PACKAGING_DIR}/man/qmb520.1
          ${QMB_PACKAGING_DIR}/man/qmb520-boxsim.1 ${QMB_PACKAGING_DIR}/bash-completion/qmb520.bash
          ${QMB_PACKAGING_DIR}/windows/runtime-licence.sh ${CMAKE_SOURCE_DIR}/LICENSE
  COMMENT "Packing ${name}.tar.gz"
  VERBATIM)
add_custom_target(qmb520-linux-tarball DEPENDS ${tarball})
