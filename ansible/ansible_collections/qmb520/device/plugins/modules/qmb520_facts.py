#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: qmb520_facts
short_description: Lists the QMB520 boxes on the LAN of the host
description:
  - Searches the host's LAN for QMB520 device servers with the installed
    C(qmb520) companion (C(qmb520 search --json)) and returns every box that
    answered as the fact C(qmb520_boxes).
  - The search is a broadcast on the host's network adapters; it changes
    nothing, so the module never reports a change.
author:
  - QMB520 utility developers (@qmb520)
options:
  interfaces:
    description:
      - Broadcast on these network adapters only (C(qmb520 interfaces) lists
        them). An unknown name fails the module with the names there are.
      - Empty, the search goes out on every adapter that can broadcast.
    type: list
    elements: str
    default: []
extends_documentation_fragment:
  - qmb520.device.companion
attributes:
  check_mode:
    description: The search runs in check mode as well, as it changes nothing.
    support: full
notes:
  - Needs the C(qmb520) companion (Debian package C(qmb520)) on the host.
seealso:
  - module: qmb520.device.qmb520_firmware
  - module: qmb520.device.qmb520_address
'''

EXAMPLES = r'''
- name: Search the device LAN
  qmb520.device.qmb520_facts:
    interfaces: [eth1]
    seconds: 10

- name: Show each box
  ansible.builtin.debug:
    msg: "{{ item.name }} {{ item.ip }} {{ item.mac }} firmware {{ item.firmware }}"
  loop: "{{ ansible_facts.qmb520_boxes }}"
'''

RETURN = r'''
ansible_facts:
  description: The facts found.
  returned: success
  type: dict
  contains:
    qmb520_boxes:
      description: Every box that answered the search.
      returned: success
      type: list
      elements: dict
      contains:
        name:
          description: Server name.
          type: str
          sample: Packing line
        position:
          description: Server position.
          type: str
          sample: Hall 2
        ports:
          description: Number of ports.
          type: int
          sample: 4
        ip:
          description: IP address.
          type: str
          sample: 198.18.111.130
        mac:
          description: MAC address.
          type: str
          sample: 00-1A-2B-01-00-01
        firmware:
          description: Firmware version.
          type: str
          sample: "2.1"
        password_protected:
          description: Whether the box has a password.
          type: bool
          sample: false
        adapter:
          description: The host's network adapter the box answered on (empty when not known).
          type: str
          sample: eth1
cmd:
  description: The companion's command line.
  returned: always
  type: list
  elements: str
  sample: [qmb520, search, --json, --seconds, "5"]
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

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.qmb520.device.plugins.module_utils.companion import (
    box_fact, check_seconds, companion_options, search)


def main():
    options = companion_options()
    options.update(interfaces=dict(type='list', elements='str', default=[]))
    module = AnsibleModule(argument_spec=options, supports_check_mode=True)
    check_seconds(module)
    rows, result = search(module, module.params['interfaces'])
    module.exit_json(changed=False, ansible_facts=dict(qmb520_boxes=[box_fact(row) for row in rows]), **result)


if __name__ == '__main__':
    main()
