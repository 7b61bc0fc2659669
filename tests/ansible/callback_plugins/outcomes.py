# SPDX-License-Identifier: MIT
# For sites_test.py: each host's last task result, how long that task took
# on the host, and the recap of a playbook run, as JSON, in the file
# QMB_OUTCOMES_FILE names.
from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = '''
    name: outcomes
    type: aggregate
    short_description: each host's last result and the recap as JSON
    description:
      - Writes the file named by the environment variable QMB_OUTCOMES_FILE
        when the run ends.
'''

import json
import os
import time

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = 'aggregate'
    CALLBACK_NAME = 'outcomes'
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.results = {}
        self.seconds = {}
        self.task_started = time.monotonic()

    def v2_playbook_on_task_start(self, task, is_conditional):
        self.task_started = time.monotonic()

    # Callbacks get results without 'failed': it is put back.
    def keep(self, result, failed):
        self.results[result._host.get_name()] = dict(result._result, failed=failed)
        self.seconds[result._host.get_name()] = time.monotonic() - self.task_started

    def v2_runner_on_ok(self, result):
        self.keep(result, False)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self.keep(result, True)

    def v2_runner_on_unreachable(self, result):
        self.keep(result, False)

    def v2_playbook_on_stats(self, stats):
        recap = dict((host, stats.summarize(host)) for host in stats.processed)
        with open(os.environ['QMB_OUTCOMES_FILE'], 'w') as out:
            json.dump(dict(results=self.results, seconds=self.seconds, stats=recap), out, default=str)
