# SPDX-License-Identifier: MIT
# The manual pages against --help: every command, option, configuration key
# and exit code in one is in the other.
set(check ${CMAKE_SOURCE_DIR}/packaging/check-manpage.sh)
foreach(program qmb520 qmb520-boxsim)
  if(TARGET ${program})
    add_test(NAME ManPage.${program}
      COMMAND ${check} ${CMAKE_SOURCE_DIR}/packaging/man/${program}.1 $<TARGET_FILE:${program}>)
    set_tests_properties(ManPage.${program} PROPERTIES LABELS package)
  endif()
endforeach()

# The check sees drift both ways: a page that lost an option, gained one,
# or lost an exit code.
if(TARGET qmb520)
  foreach(case
      "lost-option|/password\\\\-stdin/d|option --password-stdin is in --help, not in the manual page"
      "extra-option|$a \\\\-\\\\-colour|option --colour is in the manual page, not in --help"
      "lost-exit-code|/^\\.B 7$/,+1d|exit code 7 is in --help, not in the manual page")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 edit)
    list(GET parts 2 message)
    add_test(NAME ManPageCheckSeesDrift.${name}
      COMMAND sh -c "sed \"$1\" \"$2\" | \"$3\" - \"$4\"" sh
              ${edit} ${CMAKE_SOURCE_DIR}/packaging/man/qmb520.1 ${check} $<TARGET_FILE:qmb520>)
    set_tests_properties(ManPageCheckSeesDrift.${name} PROPERTIES
      LABELS package PASS_REGULAR_EXPRESSION "${message}")
  endforeach()
endif()

# --version on every program: the project's version, and the licence on the
# last line, with no display at all (the utility answers before it opens one).
foreach(program qmb520 qmb520-boxsim qmb520-utility)
  if(TARGET ${program})
    add_test(NAME Version.${program}
      COMMAND sh -c "out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \"$1\" --version) && echo \"$out\" && test \"$out\" = \"$(printf '%s\nLicense: %s' \"$2\" \"$3\")\""
              sh $<TARGET_FILE:${program}> "${program} ${PROJECT_VERSION}" ${QMB_LICENSE})
    set_tests_properties(Version.${program} PROPERTIES LABELS package)
  endif()
endforeach()

# qmb520's bash completion, driven as bash drives it on Tab.
if(TARGET qmb520)
  add_test(NAME BashCompletion.qmb520
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/completion_test.sh
            ${CMAKE_SOURCE_DIR}/packaging/bash-completion/qmb520.bash $<TARGET_FILE:qmb520>)
  set_tests_properties(BashCompletion.qmb520 PROPERTIES LABELS package)
endif()

# The licence-line script on a work tree of its own.
add_test(NAME SpdxScript COMMAND bash ${CMAKE_SOURCE_DIR}/tests/spdx_test.sh ${CMAKE_SOURCE_DIR}/scripts/spdx.sh)
set_tests_properties(SpdxScript PROPERTIES LABELS package)

# CHANGELOG.md as the Debian changelog and the AppStream releases.
add_test(NAME Changelog
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/changelog_test.sh ${CMAKE_SOURCE_DIR}/packaging/changelog.sh
          ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION})
set_tests_properties(Changelog PROPERTIES LABELS package)
