# SPDX-License-Identifier: MIT
# The Ansible collection qmb520.device (ansible/), built into the build
# folder beside the Debian package as qmb520-device-<version>.tar.gz:
#
#   cmake --build BUILD_DIR --target qmb520-ansible-collection
#   ansible-galaxy collection install BUILD_DIR/qmb520-device-<version>.tar.gz
#
# Built with everything else where Debian's ansible-core is installed.
find_program(QMB_ANSIBLE_GALAXY ansible-galaxy)
if(NOT QMB_ANSIBLE_GALAXY)
  message(STATUS "ansible-galaxy not found: the Ansible collection is not built")
  return()
endif()
set(collection ${CMAKE_SOURCE_DIR}/ansible/ansible_collections/qmb520/device)
file(GLOB_RECURSE collection_files CONFIGURE_DEPENDS ${collection}/*)
list(FILTER collection_files EXCLUDE REGEX "/(__pycache__|tests/output)/")
set(tarball ${CMAKE_BINARY_DIR}/qmb520-device-${PROJECT_VERSION}.tar.gz)
# ANSIBLE_HOME keeps ansible-galaxy's cache out of the builder's home.
add_custom_command(OUTPUT ${tarball}
  COMMAND ${CMAKE_COMMAND} -E env ANSIBLE_HOME=${CMAKE_BINARY_DIR}/ansible-home
          ${QMB_ANSIBLE_GALAXY} collection build --force --output-path ${CMAKE_BINARY_DIR} ${collection}
  DEPENDS ${collection_files}
  COMMENT "Building the Ansible collection qmb520.device"
  VERBATIM)
add_custom_target(qmb520-ansible-collection ALL DEPENDS ${tarball})
