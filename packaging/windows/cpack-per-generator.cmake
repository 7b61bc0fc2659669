# SPDX-License-Identifier: MIT
# Read by cpack for each generator: the installer is named apart from the ZIP.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()
