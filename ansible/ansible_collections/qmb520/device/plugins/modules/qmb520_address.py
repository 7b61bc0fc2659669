#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: qmb520_address
short_description: Gives QMB520 boxes the IP addresses of a plan
description:
  - Gives each box of I(plan), found on the host's LAN by its MAC address,
    its planned IP address until it restarts, with the installed C(qmb520)
    companion (C(qmb520 set-ip-many PLAN --json)), one box after another.
  - Boxes already at their planned address are left alone; the module
    reports a change only when a box took a new address.
  - A box that is not found, refuses, or has a password and was given none
    fails the host; the result lists every box's outcome all the same.
  - A plan the companion refuses (a new address another box holds, or one no
    box can hold) fails the host before any change, with a message that
    names the plan entry as written.
author:
  - QMB520 utility developers (@qmb520)
options:
  plan:
    description:
      - The new address of each box, by MAC address (such as
        00-1A-2B-3C-4D-5E; a colon in place of each hyphen is taken too).
    type: dict
    required: true
  seconds:
    description:
      - Length of the search that precedes the changes, in seconds, 1 to 3600.
extends_documentation_fragment:
  - qmb520.device.companion
  - qmb520.device.companion.changes
attributes:
  check_mode:
    description:
      - Runs the companion's dry run (C(qmb520 set-ip-many PLAN --dry-run)),
        which searches and makes every check of a real run, and reports
        which boxes would take a new address; sends the boxes nothing but
        the search.
      - What a real run refuses fails the host in check mode as well, such
        as a plan onto another box's address, two boxes onto one address, an
        address no box can hold, a box that has a password and was given
        none, or a box the search does not find.
    support: full
notes:
  - Needs the C(qmb520) companion (Debian package C(qmb520)) on the host.
  - A box keeps the new address until it restarts.
seealso:
  - module: qmb520.device.qmb520_facts
'''

EXAMPLES = r'''
- name: New addresses for two boxes
  qmb520.device.qmb520_address:
    plan:
      00-1A-2B-01-00-01: 198.18.111.200
      00-1A-2B-01-00-02: 198.18.111.201
    passwords:
      00-1A-2B-01-00-02: "{{ vault_gate_password }}"
'''

RETURN = r'''
boxes:
  description:
    - Each planned box's outcome. In check mode the status is C(up to date),
      C(would change), C(skipped) or C(failed); otherwise as the companion
      reports it, or C(up to date) for a box already at its address.
  returned: always
  type: list
  elements: dict
  contains:
    ip:
      description: The box's address now (the new one once changed).
      type: str
      sample: 198.18.111.200
    mac:
      description: The box's MAC address.
      type: str
      sample: 00-1A-2B-01-00-01
    name:
      description: Server name.
      type: str
      sample: Packing line
    status:
      description: C(done), C(up to date), C(failed), C(skipped), C(interrupted) or C(not started).
      type: str
      sample: done
    result:
      description: The change's own code, 1, 0 or -1; 0 as well when it did not run.
      type: int
      sample: 1
    message:
      description: The outcome in the companion's words.
      type: str
      sample: IP address changed successful!
    seconds:
      description: How long the change took.
      type: float
      sample: 0.02
changed_boxes:
  description: The MAC addresses of the boxes that took a new address (in check mode, that would).
  returned: always
  type: list
  elements: str
  sample: [00-1A-2B-01-00-01]
cmd:
  description: The companion's last command line (passwords are never on it).
  returned: always
  type: list
  elements: str
rc:
  description: The companion's exit code.
  returned: always
  type: int
  sample: 0
stdout:
  description: The companion's standard output.
  returned: always
  type: str
stderr:
  description: The companion's standard error.
  returned: always
  type: str
stopped:
  description:
    - Why the module ended the companion before it was done, as SIGTERM
      does (a transfer under way is reset).
  returned: when the module ended the companion
  type: str
  sample: the time limit ran out
'''

import re

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.qmb520.device.plugins.module_utils.companion import (
    NOT_FOUND, SOME_FAILED, address_text, changing_options, check_seconds, check_time_limit, companion_options,
    companion_said, failure_message, mac_text, password_keys, password_lines, planned_result, private_lines,
    reported_boxes, run, run_message, search, summary, unsettled)


def read_plan(module):
    """The plan with its MAC addresses as the companion writes them, and
    each entry as the task wrote it, by the same MAC."""
    plan, written = {}, {}
    for key, value in module.params['plan'].items():
        mac, ip = mac_text(key), address_text(value)
        if mac is None:
            module.fail_json(msg="plan: '%s' is not a MAC address such as 00-1A-2B-3C-4D-5E" % key)
        if ip is None:
            module.fail_json(msg="plan: '%s' for %s is not a usable IP address" % (value, mac))
        if mac in plan:
            module.fail_json(msg='plan: %s is planned twice' % mac)
        plan[mac] = ip
        written[mac] = (key, value)
    return plan, written


def plan_entry_message(said, plan_path, lines, written):
    """The companion's words with the lines of the plan file it was given
    (a temporary file the user never saw) replaced by the plan entries as
    written."""
    def entry(number):
        return written[lines[int(number) - 1][0]] if 1 <= int(number) <= len(lines) else None

    match = re.match(re.escape(plan_path) + r', line (\d+): ', said)
    if not match or entry(match.group(1)) is None:
        return said
    rest = said[match.end():]
    # "198.18.1.5 is planned on line 1 already": two entries, one address.
    other = re.search(r' is planned on line (\d+) already', rest)
    if other and entry(other.group(1)) is not None:
        rest = rest[:other.start()] + ' is planned for %s already' % entry(other.group(1))[0] + rest[other.end():]
    return 'plan entry %s: %s: %s' % (entry(match.group(1)) + (rest,))


def settle(rows, plan):
    """The boxes the search settles (up to date, not found) and the plan
    that is left for the companion."""
    by_mac = dict((row['mac'], row) for row in rows)
    settled, left = [], {}
    for mac, ip in sorted(plan.items()):
        row = by_mac.get(mac)
        if row is None:
            settled.append(planned_result('', mac, '', 'failed', NOT_FOUND))
            continue
        name = row['serverName']
        if row['ip'] == ip:
            settled.append(planned_result(ip, mac, name, 'up to date', 'already at ' + ip))
        else:
            left[mac] = ip
    return settled, left


def main():
    options = companion_options()
    options.update(changing_options())
    options.update(plan=dict(type='dict', required=True))
    module = AnsibleModule(argument_spec=options, supports_check_mode=True)
    check_seconds(module)
    check_time_limit(module)
    plan, written = read_plan(module)
    passwords = password_keys(module)
    rows, result = search(module)
    boxes, left = settle(rows, plan)

    said = None
    if left:
        # Check mode runs every check of a real run, the companion's own.
        dry_run = ['--dry-run'] if module.check_mode else []
        lines = sorted(left.items())
        with private_lines(module, 'plan', ['%s %s' % item for item in lines]) as plan_path:
            result = run(module, ['set-ip-many', plan_path, '--seconds', str(module.params['seconds']), '--json']
                         + dry_run, password_lines(passwords))
        said = plan_entry_message(companion_said(result), plan_path, lines, written)
        boxes += reported_boxes(module, result)

    changing = 'would change' if module.check_mode else 'done'
    changed_boxes = [box['mac'] for box in boxes if box['status'] == changing]
    outcome = dict(changed=bool(changed_boxes), boxes=boxes, changed_boxes=changed_boxes)
    outcome.update(result)
    if result['rc'] not in (0, SOME_FAILED):
        module.fail_json(msg=run_message(result, said), **outcome)
    if unsettled(boxes):
        module.fail_json(msg=failure_message(boxes, 'at their planned address'), **outcome)
    module.exit_json(msg=summary(boxes, result), **outcome)


if __name__ == '__main__':
    main()
