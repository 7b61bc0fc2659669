# SPDX-License-Identifier: MIT
# The Ansible collection: its modules against a stand-in companion (no
# network), and its version against the project's. The run over SSH against
# simulated sites is a stage of scripts/test.sh (scripts/ansible-sites.sh).
find_program(QMB_ANSIBLE_PLAYBOOK ansible-playbook)
if(NOT QMB_ANSIBLE_PLAYBOOK)
  return()
endif()
# The Python that runs Ansible: the one its program names.
file(STRINGS ${QMB_ANSIBLE_PLAYBOOK} shebang LIMIT_COUNT 1)
string(REGEX REPLACE "^#! *([^ ]+).*" "\\1" ansible_python "${shebang}")

add_test(NAME AnsibleModules COMMAND ${ansible_python} ${CMAKE_CURRENT_SOURCE_DIR}/ansible/test_modules.py)

set(galaxy ${CMAKE_SOURCE_DIR}/ansible/ansible_collections/qmb520/device/galaxy.yml)
add_test(NAME Version.ansible-collection
  COMMAND sh -c "grep -x \"version: $1\" \"$2\"" sh ${PROJECT_VERSION} ${galaxy})
set_tests_properties(Version.ansible-collection PROPERTIES LABELS package)
