# SPDX-License-Identifier: MIT
# -*- coding: utf-8 -*-
# What the modules share: running the qmb520 companion with --json, reading
# its output, and turning its exit codes, messages and per-box results into
# a module's result without losing any of them. The companion ends with the
# module: a signal that ends the module, a controller that stops waiting for
# it, or its time limit ends the companion as SIGTERM does (it resets the
# transfers under way and reports every box).

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import contextlib
import ipaddress
import json
import os
import re
import select
import signal
import sys
import tempfile
import threading
import time

from ansible.module_utils.six import string_types

# The companion's exit codes (qmb520 --help), for runs whose standard error
# says nothing.
EXIT_MEANINGS = {
    1: 'usage error',
    2: 'File does not exist!',
    3: 'Unknown File format!',
    4: 'Connect device error!',
    5: 'File tramsmit error or password error!',
    6: 'Device does not exist or power off!',
    7: 'Password error!',
    8: 'some boxes failed',
    9: 'standard output could not be written',
    11: 'the search request could not be sent on any adapter',
    130: 'interrupted by SIGINT',
    143: 'interrupted by SIGTERM',
}
SOME_FAILED = 8

# How the companion words a box it could not find.
NOT_FOUND = 'Device does not exist or power off!'

# A box's firmware field holds at most this many bytes.
FIRMWARE_TEXT_BYTES = 7

# The statuses that fail no host; check mode's would-be changes among them.
SETTLED = ('done', 'up to date', 'would upgrade', 'would change')

_MAC = re.compile(r'^[0-9A-F]{2}(-[0-9A-F]{2}){5}$')


def companion_options():
    """The options every module has."""
    return dict(
        companion=dict(type='str', default='qmb520'),
        seconds=dict(type='int', default=5),
    )


def mac_text(text):
    """A MAC address as the companion writes it (00-1A-2B-3C-4D-5E), or None."""
    mac = str(text).strip().upper().replace(':', '-')
    return mac if _MAC.match(mac) else None


def address_text(text):
    """A usable IPv4 address in plain dotted form, or None."""
    try:
        address = ipaddress.IPv4Address(str(text).strip())
    except ValueError:
        return None
    if int(address) in (0, 0xFFFFFFFF):
        return None
    return str(address)


def check_seconds(module):
    if not 1 <= module.params['seconds'] <= 3600:
        module.fail_json(msg='seconds must be from 1 to 3600, not %d' % module.params['seconds'])


# The signals that end the module; each is handed on to the companion.
ENDING_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)

# The module's start, which its time limit counts from.
MODULE_STARTED = time.monotonic()


class CompanionWatch(object):
    """While the companion runs: hands a signal that ends the module on to
    it, and sends it SIGTERM when nobody waits for the module's result any
    more (its standard output has lost its reader, as when the controller
    gives a task up) or at the time limit. The companion then resets its
    transfers and reports, and the module reports that."""

    def __init__(self, seconds):
        self.deadline = None if seconds is None else MODULE_STARTED + seconds
        self.why = None  # what ended the run early, for the message
        self._process = None
        self._asked = None  # a signal that came before the companion started
        self._over = threading.Event()
        self._thread = threading.Thread(target=self._watch)
        self._thread.daemon = True

    def __enter__(self):
        self._previous = dict((number, signal.signal(number, self._on_signal)) for number in ENDING_SIGNALS)
        return self

    def __exit__(self, *exc):
        self._over.set()
        if self._thread.is_alive():
            self._thread.join()
        for number, handler in self._previous.items():
            signal.signal(number, handler)
        # A signal that no companion took ends the module as it would have.
        if self._asked is not None and self.why is None:
            os.kill(os.getpid(), self._asked)
        return False

    def started(self, process):
        """run_command's before_communicate_callback."""
        self._process = process
        if self._asked is not None:
            self._end(self._asked, 'the module was asked to end')
        self._thread.start()

    def _on_signal(self, number, frame):
        self._asked = number
        if self._process is not None:
            self._end(number, 'the module was asked to end')

    def _end(self, number, why):
        if self._process.poll() is None:
            self._process.send_signal(number)
            self.why = self.why or why

    def _watch(self):
        output = select.poll()
        output.register(sys.stdout.fileno(), 0)
        while not self._over.is_set():
            if output.poll(250):
                return self._end(signal.SIGTERM, 'nobody waits for the result any more')
            if self.deadline is not None and time.monotonic() >= self.deadline:
                return self._end(signal.SIGTERM, 'the time limit ran out')


def run(module, args, password_lines=None):
    """Runs the companion with args, and with the passwords of
    password_lines (see password_lines) on a pipe, never in a file; the run
    as a module result shows it."""
    cmd = [module.params['companion']] + args
    data = None
    if password_lines:
        cmd += ['--passwords', '/dev/stdin']
        data = ''.join(line + '\n' for line in password_lines)
    with CompanionWatch(module.params.get('timeout')) as watch:
        rc, stdout, stderr = module.run_command(cmd, environ_update={'LC_ALL': 'C'}, data=data, binary_data=True,
                                                before_communicate_callback=watch.started)
    result = dict(cmd=cmd, rc=rc, stdout=stdout, stderr=stderr)
    if watch.why:
        result['stopped'] = watch.why
    return result


def companion_said(result):
    """What the companion said on standard error, without the "qmb520
    COMMAND: " its usage errors start with (the module's message names the
    command once) and the hint at its --help, which names no option the
    module's user wrote."""
    said = result['stderr'].strip()
    prefix = 'qmb520 %s: ' % result['cmd'][1]
    if said.startswith(prefix):
        said = said[len(prefix):]
        said = re.sub(r"\nTry 'qmb520 [a-z-]+ --help'\.$", '', said)
    return said


def run_message(result, said=None):
    """How a run ended, in the companion's own words where it gave any
    (said: those words as the module puts them)."""
    said = (companion_said(result) if said is None else said) or EXIT_MEANINGS.get(result['rc'], 'failed')
    if result.get('stopped'):
        said = 'stopped as %s: %s' % (result['stopped'], said)
    return 'qmb520 %s: %s (exit code %d)' % (result['cmd'][1], said, result['rc'])


def json_list(module, result):
    """The JSON list the companion printed; the module fails if there is none."""
    try:
        value = json.loads(result['stdout'])
    except ValueError:
        value = None
    if not isinstance(value, list) or not all(isinstance(item, dict) for item in value):
        module.fail_json(msg=run_message(result) + '; its output is not the JSON list it prints', **result)
    return value


def search(module, interfaces=()):
    """The boxes a search finds, as the companion lists them; fails the module
    when the search does."""
    args = ['search', '--json', '--seconds', str(module.params['seconds'])]
    for name in interfaces:
        args += ['--interface', name]
    result = run(module, args)
    if result['rc'] != 0:
        module.fail_json(msg=run_message(result), **result)
    return json_list(module, result), result


def box_fact(row):
    """One row of a search as facts. The companion's JSON holds a box's texts
    as their characters (UTF-8 read as such, any other byte as its Latin-1
    letter), so they are taken as they are."""
    return dict(
        name=row.get('serverName', ''),
        position=row.get('serverPosition', ''),
        ports=row.get('ports', 0),
        ip=row.get('ip', ''),
        mac=row.get('mac', ''),
        firmware=row.get('firmwareVersion', ''),
        password_protected=row.get('password') == 'Y',
        adapter=row.get('interface', ''),
    )


def box_result(report):
    """One box's outcome from the companion's JSON, with snake_case keys."""
    result = dict(
        ip=report.get('ip', ''),
        mac=report.get('mac', ''),
        name=report.get('name', ''),
        status=report.get('status', ''),
        result=report.get('result', 0),
        message=report.get('message', ''),
        seconds=report.get('seconds', 0),
    )
    if 'bodyBytes' in report:
        result['body_bytes'] = report['bodyBytes']
    # A run that confirmed each box's version says what it read before and
    # after (None: it never answered) and whether it was confirmed.
    if 'confirmed' in report:
        result['firmware_before'] = report.get('firmwareBefore')
        result['firmware_after'] = report.get('firmwareAfter')
        result['confirmed'] = report['confirmed']
    return result


def reported_boxes(module, result):
    """Each box's outcome as the companion printed it: always when it ends
    with 0 or 8, and after a signal when it printed its list."""
    if result['rc'] not in (0, SOME_FAILED) and not result['stdout'].lstrip().startswith('['):
        return []
    return [box_result(report) for report in json_list(module, result)]


def planned_result(ip, mac, name, status, message):
    """The outcome of a box the module settled without the companion."""
    return dict(ip=ip, mac=mac, name=name, status=status, result=0, message=message, seconds=0)


def describe(box):
    """'Gate (198.18.113.131, 00-1A-2B-03-00-03): skipped: ...'"""
    text = '%s (%s, %s): %s' % (box['name'] or '-', box['ip'] or '-', box['mac'] or '-', box['status'])
    if box['message']:
        text += ': ' + box['message']
    # A failure with the code of a whole transfer is a box not confirmed: its
    # message says it all.
    if box['status'] == 'failed' and box['result'] not in (0, 1):
        text += ' (%d)' % box['result']
    return text


def unsettled(boxes):
    return [box for box in boxes if box['status'] not in SETTLED]


def failure_message(boxes, verb):
    """'1 of 4 boxes not upgraded: ...', naming each."""
    bad = unsettled(boxes)
    return '%d of %d boxes not %s: %s' % (len(bad), len(boxes), verb, '; '.join(describe(box) for box in bad))


def summary(boxes, result):
    """'2 done, 1 up to date', and what the companion said besides."""
    counts = {}
    for box in boxes:
        counts[box['status']] = counts.get(box['status'], 0) + 1
    text = ', '.join('%d %s' % (n, status) for status, n in sorted(counts.items())) or 'no box'
    said = companion_said(result)
    return text + ('; ' + said if said else '')


def password_keys(module):
    """The passwords option with its keys as the companion writes them."""
    passwords = {}
    for key, password in (module.params['passwords'] or {}).items():
        normal = mac_text(key) or address_text(key)
        if normal is None:
            module.fail_json(msg="passwords: '%s' is neither an IP nor a MAC address" % key)
        password = '' if password is None else password
        # YAML reads yes, 0123 or 1e3 unquoted as no text: the box would get
        # "True", "83" or "1000.0".
        if not isinstance(password, string_types):
            module.fail_json(msg='passwords: the password for %s is no text; quote it' % key)
        # One 'key password' line per box: the line cannot hold a line
        # break, and the blanks that part key and password are not kept.
        if not password or password[0] in ' \t' or '\n' in password or '\r' in password:
            module.fail_json(msg='passwords: the password for %s is empty, starts with a blank or holds a line break'
                             % key)
        if normal in passwords:
            module.fail_json(msg='passwords: %s is given twice' % normal)
        passwords[normal] = password
    return passwords


def has_password(passwords, mac, ip):
    return mac in passwords or ip in passwords


def password_lines(passwords):
    """The lines of a passwords file for --passwords."""
    return ['%s %s' % item for item in sorted(passwords.items())]


def changing_options():
    """The options of the modules that change boxes: the passwords they log
    in with, and the time limit of their companion, which may run long."""
    return dict(
        passwords=dict(type='dict', default={}, no_log=True),
        timeout=dict(type='int'),
    )


def check_time_limit(module):
    if module.params['timeout'] is not None and module.params['timeout'] < 1:
        module.fail_json(msg='timeout must be 1 or more seconds, not %d' % module.params['timeout'])


@contextlib.contextmanager
def private_lines(module, name, lines):
    """The lines in a file only the remote user may read, in the module's
    private temporary folder, removed on leaving even where Ansible keeps
    that folder; no file (None) for no lines."""
    if not lines:
        yield None
        return
    fd, path = tempfile.mkstemp(prefix='qmb520-%s-' % name, dir=module.tmpdir)
    try:
        with os.fdopen(fd, 'w') as out:
            out.writelines(line + '\n' for line in lines)
        yield path
    finally:
        os.unlink(path)


