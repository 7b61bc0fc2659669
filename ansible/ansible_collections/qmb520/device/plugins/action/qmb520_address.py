# SPDX-License-Identifier: MIT
# -*- coding: utf-8 -*-
# The task's timeout becomes the module's time limit (plugin_utils/task_time_limit.py).

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible_collections.qmb520.device.plugins.plugin_utils.task_time_limit import TaskTimeLimitAction


class ActionModule(TaskTimeLimitAction):
    pass
