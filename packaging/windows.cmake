# The Windows build's packages, both from the same install rules:
#   qmb520-<version>-win64.zip        qmb520.exe (the C++ runtime inside), its
#                                     manual as text and a short readme; with
#                                     the window, qmb520-utility.exe beside it
#                                     with what it loads (windows-qt.cmake);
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
qmb_windows_text(README.txt ${QMB_PACKAGING_DIR}/windows/README.txt .)

if(TARGET qmb520-utility)
  include(${QMB_PACKAGING_DIR}/windows-qt.cmake)
endif()
add_custom_target(qmb520-windows-texts ALL DEPENDS ${QMB_WINDOWS_TEXTS})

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
