# The Windows build's package: a ZIP holding qmb520.exe, its manual as
# text and a short readme, all with Windows line ends.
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

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME qmb520)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME qmb520-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
