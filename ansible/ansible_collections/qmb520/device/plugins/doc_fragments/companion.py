# -*- coding: utf-8 -*-
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):
    # The options every module takes (module_utils.companion.companion_options).
    # A module that says more of its search gives seconds a description of
    # its own, which takes the place of this one.
    DOCUMENTATION = r'''
options:
  seconds:
    description:
      - Length of the search in seconds, 1 to 3600.
    type: int
    default: 5
  companion:
    description:
      - The companion program, a name looked up on the C(PATH) or a path.
    type: str
    default: qmb520
attributes:
  diff_mode:
    description: Nothing to show.
    support: none
'''

    # The options of the modules that change boxes: the passwords they log in
    # with and their time limit (module_utils.companion.time_limit_option).
    CHANGES = r'''
options:
  passwords:
    description:
      - Passwords of the boxes that have one, by IP or MAC address. They reach
        the companion on a pipe, never in a file nor on a command line.
      - Each password is text; a YAML value that is none (C(yes), C(0123)
        or C(1e3) unquoted) is refused, as the box would get C(True), C(83)
        or C(1000.0).
    type: dict
    default: {}
  timeout:
    description:
      - The longest the companion may run, in seconds from the module's
        start. When it runs out the companion stops as on SIGTERM (it resets
        a transfer under way, so that the box drops the part of the body it
        took) and the host fails with every box's outcome.
      - When not given, the task's C(timeout) keyword sets it, so that the
        companion ends with a task Ansible gives up. The companion ends as
        well when the module is sent SIGTERM, SIGINT or SIGHUP, and when
        nothing waits for the module's result any more.
    type: int
'''
