# SPDX-License-Identifier: MIT
# -*- coding: utf-8 -*-
# The action of the modules whose companion may run long: the task's timeout
# becomes the module's own time limit. Ansible's timeout only stops waiting
# for a module on the host; the module, told the limit, ends the companion
# when it runs out, and the companion resets the transfers under way.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible.plugins.action import ActionBase
from ansible.utils.vars import merge_hash


class TaskTimeLimitAction(ActionBase):

    def run(self, tmp=None, task_vars=None):
        self._supports_check_mode = True
        self._supports_async = True
        result = super(TaskTimeLimitAction, self).run(tmp, task_vars)
        del tmp
        args = dict(self._task.args)
        if self._task.timeout and args.get('timeout') is None:
            args['timeout'] = self._task.timeout
        wrap_async = self._task.async_val and not self._connection.has_native_async
        result = merge_hash(result, self._execute_module(module_args=args, task_vars=task_vars,
                                                         wrap_async=wrap_async))
        if not wrap_async:
            self._remove_tmp_path(self._connection._shell.tmpdir)
        return result
