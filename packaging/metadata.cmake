# SPDX-License-Identifier: MIT
# What a distribution expects beside the programs: the copyright file in
# Debian's machine-readable format and the changelog under doc/, the bash
# completion of qmb520, the window's AppStream metadata and lintian's
# overrides. The changelog and the AppStream release notes are made from
# CHANGELOG.md, the licence text from LICENSE.
set(QMB_HOMEPAGE "" CACHE STRING
  "The project's web site, if it has one; the AppStream screenshots are then its screenshots/ folder (docs/screenshots published)")
# An AppStream ID never changes once released: the project's domain reversed.
set(QMB_APPSTREAM_ID org.example.qmb520.utility)
set(QMB_METADATA_DIR ${CMAKE_BINARY_DIR}/packaging)

# Strip as dh_strip does: the compiler's .comment and .note sections go too.
# (CPack strips; a plain "cmake --install" keeps the debugging symbols.)
foreach(program qmb520 qmb520-boxsim qmb520-utility)
  if(TARGET ${program})
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  endif()
endforeach()

# copyright: the LICENSE text as a "License: Expat" paragraph (Debian's name
# for the MIT licence), its holder from LICENSE's copyright line.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(Permission.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the permission text")
endif()
set(QMB_COPYRIGHT ${CMAKE_MATCH_1})
string(REPLACE "\n\n" "\n.\n" QMB_LICENSE_TEXT "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " QMB_LICENSE_TEXT " ${QMB_LICENSE_TEXT}")
set(QMB_COPYRIGHT_SOURCE)
if(QMB_HOMEPAGE)
  set(QMB_COPYRIGHT_SOURCE "\nSource: ${QMB_HOMEPAGE}")
endif()
configure_file(${QMB_PACKAGING_DIR}/copyright.in ${QMB_METADATA_DIR}/copyright @ONLY)
install(FILES ${QMB_METADATA_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# changelog.gz, written through a temporary file so a failure leaves none.
set(changelog ${QMB_METADATA_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND bash -c "set -o pipefail; \"$0\" debian \"$1\" \"$2\" \"$3\" | gzip -9n > \"$4.tmp\""
          ${QMB_PACKAGING_DIR}/changelog.sh ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION}
          ${QMB_PACKAGE_MAINTAINER} ${changelog}
  COMMAND ${CMAKE_COMMAND} -E rename ${changelog}.tmp ${changelog}
  DEPENDS ${QMB_PACKAGING_DIR}/changelog.sh ${CMAKE_SOURCE_DIR}/CHANGELOG.md
  VERBATIM)
add_custom_target(qmb520-changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(TARGET qmb520)
  install(FILES ${QMB_PACKAGING_DIR}/bash-completion/qmb520.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME qmb520)
endif()

if(TARGET qmb520-utility)
  # With a web site: its address and the screenshots with their captions and
  # sizes (read from each PNG's header), the first the one shown first.
  set(QMB_SCREENSHOTS)
  set(QMB_WEB_METADATA)
  if(QMB_HOMEPAGE)
    foreach(shot "main-window|The list of boxes after a search"
                 "search|A search under way"
                 "progress|A firmware upgrade under way")
      string(REPLACE "|" ";" shot "${shot}")
      list(GET shot 0 name)
      list(GET shot 1 caption)
      set(png ${CMAKE_SOURCE_DIR}/docs/screenshots/${name}.png)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${png})
      file(READ ${png} size OFFSET 16 LIMIT 8 HEX)
      string(SUBSTRING ${size} 0 8 width)
      string(SUBSTRING ${size} 8 8 height)
      math(EXPR width "0x${width}")
      math(EXPR height "0x${height}")
      if(QMB_SCREENSHOTS)
        string(APPEND QMB_SCREENSHOTS "\n    <screenshot>")
      else()
        set(QMB_SCREENSHOTS "    <screenshot type=\"default\">")
      endif()
      string(APPEND QMB_SCREENSHOTS "
        <caption>${caption}</caption>
        <image type=\"source\" width=\"${width}\" height=\"${height}\">${QMB_HOMEPAGE}/screenshots/${name}.png</image>
      </screenshot>")
    endforeach()
    set(QMB_WEB_METADATA "  <url type=\"homepage\">${QMB_HOMEPAGE}</url>
    <screenshots>
  ${QMB_SCREENSHOTS}
    </screenshots>")
  endif()
  configure_file(${QMB_PACKAGING_DIR}/qmb520-utility.metainfo.xml.in
    ${QMB_METADATA_DIR}/metainfo.xml.in @ONLY)
  set(metainfo ${QMB_METADATA_DIR}/${QMB_APPSTREAM_ID}.metainfo.xml)
  add_custom_command(OUTPUT ${metainfo}
    COMMAND bash -c "\"$0\" appstream \"$1\" \"$2\" \"$3\" > \"$4.tmp\""
            ${QMB_PACKAGING_DIR}/changelog.sh ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION}
            ${QMB_METADATA_DIR}/metainfo.xml.in ${metainfo}
    COMMAND ${CMAKE_COMMAND} -E rename ${metainfo}.tmp ${metainfo}
    DEPENDS ${QMB_PACKAGING_DIR}/changelog.sh ${CMAKE_SOURCE_DIR}/CHANGELOG.md
            ${QMB_METADATA_DIR}/metainfo.xml.in
    VERBATIM)
  add_custom_target(qmb520-metainfo ALL DEPENDS ${metainfo})
  install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# What lintian reports that is meant so, each with its reason.
if(QMB_DEB_ARCH AND QMB_STATIC_PIE)
  set(QMB_LINTIAN_OVERRIDES ${QMB_PACKAGING_DIR}/lintian-overrides-static-pie)
elseif(QMB_DEB_ARCH)
  set(QMB_LINTIAN_OVERRIDES ${QMB_PACKAGING_DIR}/lintian-overrides-static)
else()
  set(QMB_LINTIAN_OVERRIDES ${QMB_PACKAGING_DIR}/lintian-overrides)
endif()
install(FILES ${QMB_LINTIAN_OVERRIDES}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME qmb520)
