#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: qmb520_firmware
short_description: Brings the firmware of QMB520 boxes to a version
description:
  - Makes the firmware of the chosen boxes on the host's LAN read I(version)
    by loading I(image) into every chosen box whose firmware reads otherwise,
    many at once, with the installed C(qmb520) companion
    (C(qmb520 upgrade-many IMAGE TARGET... --skip-firmware VERSION --json)).
  - Boxes already at I(version) are left alone; the module reports a change
    only when a box was upgraded.
  - Each upgraded box is confirmed, unless I(confirm) is false. The box
    restarts after its body, and is found again by its MAC (wherever it
    comes back) until it reports I(version); one that comes back with its
    old version, or not at all, fails the host
    (C(qmb520 upgrade-many ... --confirm VERSION)).
  - A box that fails, or that has a password and was given none, fails the
    host; the result lists every box's outcome all the same.
author:
  - QMB520 utility developers (@qmb520)
options:
  image:
    description:
      - The firmware image file on the host.
    type: path
    required: true
  version:
    description:
      - The firmware version a box reports once it runs I(image); boxes whose
        firmware reads this already are not upgraded. At most 7 bytes, as a
        box reports no more.
    type: str
    required: true
  boxes:
    description:
      - The boxes to bring to I(version), each C(all) (every box the search
        finds), an IP address or a MAC address (such as 00-1A-2B-3C-4D-5E).
      - A MAC address that the search does not find fails the host, after the
        other boxes are done.
    type: list
    elements: str
    default: [all]
  parallel:
    description:
      - Transfers at once, 1 to 256.
    type: int
    default: 8
  confirm:
    description:
      - Confirm that each upgraded box came back with I(version).
    type: bool
    default: true
  confirm_seconds:
    description:
      - How long to wait for a box to come back with I(version), in seconds,
        1 to 3600.
    type: int
    default: 120
  canary:
    description:
      - The first this many boxes (in the order of I(boxes); those of C(all)
        by ascending address) are upgraded, and confirmed, before any other
        starts; when one of them fails, no other box starts. 0 for none.
    type: int
    default: 0
  max_failures:
    description:
      - Once this many boxes have failed (a box not confirmed counts), no new
        upgrade starts; the boxes then go in batches of I(parallel). 0 never
        stops.
    type: int
    default: 0
  seconds:
    description:
      - Length of the search that precedes the upgrade, in seconds, 1 to 3600.
extends_documentation_fragment:
  - qmb520.device.companion
  - qmb520.device.companion.changes
attributes:
  check_mode:
    description:
      - Runs the companion's dry run (C(qmb520 upgrade-many ... --dry-run)),
        which loads and verifies the image, searches and makes every check
        of a real run, and reports which boxes would be upgraded; sends the
        boxes nothing but the search.
      - What a real run fails fails the host in check mode as well, such as
        a box that has a password and was given none, two boxes at one
        address, or a box the search does not find.
    support: full
notes:
  - Needs the C(qmb520) companion (Debian package C(qmb520)) on the host and
    the image file there (M(ansible.builtin.copy) puts it there).
seealso:
  - module: qmb520.device.qmb520_facts
'''

EXAMPLES = r'''
- name: Copy the image to the site host
  ansible.builtin.copy:
    src: firmware/qmb520-2.2.hex
    dest: /var/tmp/qmb520-2.2.hex
    mode: "0644"

- name: Every box of the site at firmware 2.2
  qmb520.device.qmb520_firmware:
    image: /var/tmp/qmb520-2.2.hex
    version: "2.2"
    passwords: "{{ vault_box_passwords }}"
  register: firmware

- name: Two boxes, one named by its MAC address
  qmb520.device.qmb520_firmware:
    image: /var/tmp/qmb520-2.2.hex
    version: "2.2"
    boxes: [198.18.111.130, 00-1A-2B-01-00-02]
'''

RETURN = r'''
boxes:
  description:
    - Each chosen box's outcome. In check mode the status is C(up to date),
      C(would upgrade), C(skipped) or C(failed); otherwise as the companion
      reports it.
  returned: always
  type: list
  elements: dict
  contains:
    ip:
      description: The box's address.
      type: str
      sample: 198.18.111.130
    mac:
      description: The box's MAC address (empty for an address the search did not find).
      type: str
      sample: 00-1A-2B-01-00-01
    name:
      description: Server name.
      type: str
      sample: Packing line
    status:
      description:
        - C(done), C(up to date), C(failed), C(skipped), C(interrupted) or
          C(not started) (kept back by I(canary) or I(max_failures)).
        - With I(confirm), C(done) means the box came back with I(version); one
          that did not is C(failed).
      type: str
      sample: done
    result:
      description: The transfer's own code, 1, -4 or -5; 0 when it did not run to its end.
      type: int
      sample: 1
    message:
      description: The outcome in the companion's words.
      type: str
      sample: Firmware upgrade successful!
    body_bytes:
      description: Body bytes sent (not in check mode).
      type: int
      sample: 1048576
    seconds:
      description: How long the transfer took.
      type: float
      sample: 0.31
    firmware_before:
      description: The version the box reported before (None for a box the search did not find).
      returned: with I(confirm), not in check mode
      type: str
      sample: "2.1"
    firmware_after:
      description: The version the box came back with; None when it never answered.
      returned: with I(confirm), not in check mode
      type: str
      sample: "2.2"
    confirmed:
      description: Whether the box came back with I(version).
      returned: with I(confirm), not in check mode
      type: bool
      sample: true
upgraded:
  description:
    - The addresses of the boxes upgraded (in check mode, that would be);
      with I(confirm), of those confirmed.
  returned: always
  type: list
  elements: str
  sample: [198.18.111.130]
cmd:
  description: The companion's last command line (passwords are never on it).
  returned: when the companion ran
  type: list
  elements: str
rc:
  description: The companion's exit code.
  returned: when the companion ran
  type: int
  sample: 8
stdout:
  description: The companion's standard output.
  returned: when the companion ran
  type: str
stderr:
  description: The companion's standard error.
  returned: when the companion ran
  type: str
stopped:
  description:
    - Why the module ended the companion before it was done, as SIGTERM
      does (a transfer under way is reset).
  returned: when the module ended the companion
  type: str
  sample: the time limit ran out
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.qmb520.device.plugins.module_utils.companion import (
    FIRMWARE_TEXT_BYTES, NOT_FOUND, SOME_FAILED, address_text, changing_options, check_seconds, check_time_limit,
    companion_options, failure_message, mac_text, password_keys, password_lines, planned_result, reported_boxes, run,
    run_message, search, summary, unsettled)


def read_targets(module):
    """all, addresses and MAC addresses of the boxes option."""
    every, addresses, macs = False, [], []
    for target in module.params['boxes']:
        if target.strip().lower() == 'all':
            every = True
        elif mac_text(target):
            macs.append(mac_text(target))
        elif address_text(target):
            addresses.append(address_text(target))
        else:
            module.fail_json(msg="boxes: '%s' is neither all, an IP address nor a MAC address" % target)
    return every, addresses, macs


def chosen_rows(rows, every, addresses, macs):
    """The search's rows the targets name, each once, and the targets it did
    not find."""
    chosen = [row for row in rows if every or row['ip'] in addresses or row['mac'] in macs]
    if every:
        return chosen, []
    found_ips = set(row['ip'] for row in rows)
    found_macs = set(row['mac'] for row in rows)
    missing = [planned_result('', mac, '', 'failed', NOT_FOUND) for mac in macs if mac not in found_macs]
    missing += [planned_result(ip, '', '', 'failed', NOT_FOUND) for ip in addresses if ip not in found_ips]
    return chosen, missing


def staging_options(module):
    """The companion's options for confirming boxes and staging the run."""
    words = []
    if module.params['confirm']:
        words += ['--confirm', module.params['version'], '--confirm-seconds', str(module.params['confirm_seconds'])]
    for option in ('canary', 'max_failures'):
        if module.params[option]:
            words += ['--' + option.replace('_', '-'), str(module.params[option])]
    return words


def altered(box):
    """A box that took its whole body and was not confirmed has changed all
    the same unless it came back with the firmware it had: it came back with
    another, or not at all."""
    if 'confirmed' not in box or box['confirmed'] or box['result'] != 1:
        return False
    return box['firmware_after'] != box['firmware_before']


def main():
    options = companion_options()
    options.update(
        image=dict(type='path', required=True),
        version=dict(type='str', required=True),
        boxes=dict(type='list', elements='str', default=['all']),
        parallel=dict(type='int', default=8),
        confirm=dict(type='bool', default=True),
        confirm_seconds=dict(type='int', default=120),
        canary=dict(type='int', default=0),
        max_failures=dict(type='int', default=0),
    )
    options.update(changing_options())
    module = AnsibleModule(argument_spec=options, supports_check_mode=True)
    check_seconds(module)
    check_time_limit(module)
    version = module.params['version']
    if not version or len(version.encode('utf-8')) > FIRMWARE_TEXT_BYTES:
        module.fail_json(msg="version '%s' cannot be what a box reports: 1 to %d bytes"
                         % (version, FIRMWARE_TEXT_BYTES))
    if not 1 <= module.params['parallel'] <= 256:
        module.fail_json(msg='parallel must be from 1 to 256, not %d' % module.params['parallel'])
    if not 1 <= module.params['confirm_seconds'] <= 3600:
        module.fail_json(msg='confirm_seconds must be from 1 to 3600, not %d' % module.params['confirm_seconds'])
    for option in ('canary', 'max_failures'):
        if not 0 <= module.params[option] <= 65535:
            module.fail_json(msg='%s must be from 0 to 65535, not %d' % (option, module.params[option]))
    passwords = password_keys(module)
    every, addresses, macs = read_targets(module)
    # The companion takes addresses: MAC addresses are looked up first.
    targets, missing = ['all'] if every else addresses, []
    if macs and not every:
        rows = search(module)[0]
        chosen, missing = chosen_rows(rows, False, [], macs)
        targets = addresses + [row['ip'] for row in chosen if row['ip'] not in addresses]
    # Check mode is the companion's dry run: every check of a real run, no transfer.
    verb, done = ('upgradable', 'would upgrade') if module.check_mode else ('upgraded', 'done')
    if not targets and missing:
        module.fail_json(msg=failure_message(missing, verb), boxes=missing, upgraded=[])
    if not targets:
        module.exit_json(msg='no box chosen', changed=False, boxes=[], upgraded=[])

    result = run(module, ['upgrade-many', module.params['image']] + targets +
                 ['--skip-firmware', version, '--parallel', str(module.params['parallel']),
                  '--seconds', str(module.params['seconds']), '--json'] + staging_options(module) +
                 (['--dry-run'] if module.check_mode else []),
                 password_lines(passwords))
    boxes = reported_boxes(module, result) + missing
    upgraded = [box['ip'] for box in boxes if box['status'] == done]
    changed = bool(upgraded) or any(altered(box) for box in boxes)
    if result['rc'] == SOME_FAILED or (result['rc'] == 0 and missing):
        module.fail_json(msg=failure_message(boxes, verb), changed=changed, boxes=boxes,
                         upgraded=upgraded, **result)
    if result['rc'] != 0:
        module.fail_json(msg=run_message(result), changed=changed, boxes=boxes, upgraded=upgraded, **result)
    module.exit_json(msg=summary(boxes, result), changed=changed, boxes=boxes, upgraded=upgraded, **result)

if __name__ == '__main__':
    main()
