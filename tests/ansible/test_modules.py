#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The collection's modules against a stand-in companion that answers each
command as a case says and records how it was called: exit codes and
messages become failed / changed / msg, passwords travel on a pipe only,
check mode runs no command that changes a box, and the companion ends with
the module.

Run with the Python that has Ansible (Debian's /usr/bin/python3):
    tests/ansible/test_modules.py
No network is used: the stand-in sends nothing.
"""

import importlib.util
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import yaml

sys.dont_write_bytecode = True  # the collection folder stays as committed

HERE = os.path.dirname(os.path.abspath(__file__))
COLLECTIONS = os.path.join(HERE, '..', '..', 'ansible')
MODULES = os.path.join(COLLECTIONS, 'ansible_collections', 'qmb520', 'device', 'plugins', 'modules')

# The stand-in: answers from the case's table by command, records its
# arguments, and the kind, mode and text of the passwords and plan files.
# An answer with 'hold' waits that many seconds first; SIGTERM meanwhile is
# recorded and answered with the answer's 'on_sigterm', as the companion
# answers it. "{plan}" in an answer's standard error stands for the plan
# file it was given.
STAND_IN = r'''#!/usr/bin/python3
import json, os, signal, stat, sys, time
args = sys.argv[1:]
entry = {'args': args, 'pid': os.getpid()}
if '--passwords' in args:
    path = args[args.index('--passwords') + 1]
    entry['passwords_path'] = path
    entry['passwords_mode'] = os.stat(path).st_mode & 0o777
    entry['passwords_is_a_pipe'] = stat.S_ISFIFO(os.stat(path).st_mode)
    entry['passwords'] = open(path).read()
if args[0] == 'set-ip-many':
    entry['plan'] = open(args[1]).read()
def note(entry):
    with open(os.environ['QMB_STAND_IN_LOG'], 'a') as log:
        log.write(json.dumps(entry) + '\n')
def answer_with(answer):
    out = answer.get('stdout', '')
    sys.stdout.write(out if isinstance(out, str) else json.dumps(out))
    sys.stderr.write(answer.get('stderr', '').replace('{plan}', args[1]))
    sys.exit(answer.get('rc', 0))
answer = json.load(open(os.environ['QMB_STAND_IN_CASE'])).get(args[0], {})
def ended(number, frame):
    note({'signal': number})
    answer_with(answer.get('on_sigterm', {'rc': 143}))
signal.signal(signal.SIGTERM, ended)
note(entry)
time.sleep(answer.get('hold', 0))
answer_with(answer)
'''


def row(name, ip, mac, firmware='2.1', password='N'):
    return {'serverName': name, 'serverPosition': 'Hall', 'ports': 4, 'ip': ip, 'mac': mac,
            'firmwareVersion': firmware, 'password': password, 'interface': 'lan'}


def report(name, ip, mac, status, result=0, message='', body=None):
    out = {'ip': ip, 'mac': mac, 'name': name, 'status': status, 'result': result, 'message': message,
           'seconds': 0.3}
    if body is not None:
        out['bodyBytes'] = body
    return out


A = ('Packing line', '198.18.1.10', '00-1A-2B-00-00-01')
B = ('Office', '198.18.1.11', '00-1A-2B-00-00-02')
GATE = ('Gate', '198.18.1.12', '00-1A-2B-00-00-03')
DONE = ('done', 1, 'Firmware upgrade successful!')
TRANSMIT = ('failed', -5, 'File tramsmit error or password error!')
NO_PASSWORD = ('skipped', 0, 'the box has a password and none was given')
SEARCH = {'stdout': [row(*A), row(*B, firmware='2.2'), row(*GATE, password='Y')]}


class ModuleCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='qmb-modules-')
        self.companion = os.path.join(self.dir, 'qmb520')
        with open(self.companion, 'w') as f:
            f.write(STAND_IN)
        os.chmod(self.companion, 0o755)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def start_module(self, name, args, answers, check_mode=False, keep_files=False):
        """The module under way, its arguments given."""
        case, self.log = os.path.join(self.dir, 'case.json'), os.path.join(self.dir, 'calls')
        with open(case, 'w') as f:
            json.dump(answers, f)
        if os.path.exists(self.log):
            os.remove(self.log)
        params = dict(args, companion=self.companion, _ansible_check_mode=check_mode,
                      _ansible_remote_tmp=os.path.join(self.dir, 'remote'), _ansible_keep_remote_files=keep_files)
        env = dict(os.environ, QMB_STAND_IN_CASE=case, QMB_STAND_IN_LOG=self.log, PYTHONPATH=COLLECTIONS,
                   PYTHONDONTWRITEBYTECODE='1')
        arguments = os.path.join(self.dir, 'arguments.json')
        with open(arguments, 'w') as f:
            json.dump({'ANSIBLE_MODULE_ARGS': params}, f)
        with open(arguments) as given:
            os.remove(arguments)
            return subprocess.Popen([sys.executable, os.path.join(MODULES, name + '.py')], stdin=given,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)

    def calls(self):
        """What the stand-in recorded: its calls, and the signals it got."""
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [json.loads(line) for line in f]

    def result_of(self, name, module):
        stdout, stderr = module.communicate(timeout=60)
        self.output = stdout
        try:
            return json.loads(stdout)
        except ValueError:
            self.fail('%s printed no result: %s %s' % (name, stdout, stderr))

    def run_module(self, name, args, answers, check_mode=False, keep_files=False):
        """The module's result and the stand-in's calls."""
        module = self.start_module(name, args, answers, check_mode, keep_files)
        return self.result_of(name, module), self.calls()

    def assertFailedWith(self, result, *texts):
        self.assertTrue(result.get('failed'), result)
        for text in texts:
            self.assertIn(text, result['msg'])


class Facts(ModuleCase):
    def test_boxes_become_facts(self):
        answers = {'search': {'stdout': [row('\u00dcbergabe', '198.18.1.10', '00-1A-2B-00-00-01',
                                             password='Y')]}}
        result, calls = self.run_module('qmb520_facts', {'interfaces': ['lan'], 'seconds': 2}, answers)
        self.assertFalse(result.get('failed'), result)
        self.assertFalse(result['changed'])
        self.assertEqual(calls[0]['args'], ['search', '--json', '--seconds', '2', '--interface', 'lan'])
        self.assertEqual(result['ansible_facts']['qmb520_boxes'], [{
            'name': '\u00dcbergabe', 'position': 'Hall', 'ports': 4, 'ip': '198.18.1.10',
            'mac': '00-1A-2B-00-00-01', 'firmware': '2.1', 'password_protected': True, 'adapter': 'lan'}])

    def test_box_texts_arrive_as_the_companion_wrote_them(self):
        # The companion escapes characters, not bytes: a name that looks like
        # UTF-8 read as Latin-1 is the box's own, and a byte that was no UTF-8
        # came as its Latin-1 letter.
        texts = ['M\u00c3\u00bcller', '\u53f0\u5317 \U0001f4e6', 'Caf\u00e9']
        rows = [dict(row(text, '198.18.1.1%d' % i, '00-1A-2B-00-00-0%d' % i), serverPosition=text,
                     firmwareVersion=text, interface=text) for i, text in enumerate(texts)]
        result, _ = self.run_module('qmb520_facts', {}, {'search': {'stdout': rows}})
        facts = result['ansible_facts']['qmb520_boxes']
        for field in ('name', 'position', 'firmware', 'adapter'):
            self.assertEqual([box[field] for box in facts], texts, field)

        reports = [report(text, '198.18.1.1%d' % i, '00-1A-2B-00-00-0%d' % i, *DONE) for i, text in enumerate(texts)]
        result, _ = self.run_module('qmb520_firmware', Firmware.ARGS, {'upgrade-many': {'stdout': reports}})
        self.assertEqual([box['name'] for box in result['boxes']], texts)

    def test_a_failed_or_unreadable_search_fails_with_its_words(self):
        cases = [
            ({'rc': 1, 'stderr': "qmb520 search: unknown adapter 'eth9'; there are: lan\n"},
             ["unknown adapter 'eth9'; there are: lan", 'exit code 1']),
            ({'rc': 0, 'stdout': 'Server Name  ...'}, ['not the JSON list', 'exit code 0']),
            ({'rc': 9, 'stderr': ''}, ['standard output could not be written', 'exit code 9']),
        ]
        for answer, texts in cases:
            with self.subTest(answer=answer):
                result, _ = self.run_module('qmb520_facts', {}, {'search': answer})
                self.assertFailedWith(result, *texts)
                self.assertEqual(result['rc'], answer['rc'])


class Firmware(ModuleCase):
    ARGS = {'image': '/srv/fw.hex', 'version': '2.2', 'seconds': 2}

    def test_exit_codes_and_boxes_map_onto_failed_changed_msg(self):
        cases = [
            ('some upgraded', {'rc': 0, 'stdout': [report(*A, *DONE, body=100), report(*B, 'up to date')]},
             dict(failed=False, changed=True, upgraded=[A[1]], msg=['1 done, 1 up to date'])),
            ('all up to date', {'rc': 0, 'stdout': [report(*B, 'up to date')]},
             dict(failed=False, changed=False, upgraded=[], msg=['1 up to date'])),
            ('no box found, as the companion used to end', {'rc': 0, 'stdout': [], 'stderr': 'No box to upgrade.\n'},
             dict(failed=False, changed=False, upgraded=[], msg=['No box to upgrade.'])),
            ('some failed', {'rc': 8, 'stdout': [report(*A, *DONE, body=100), report(*B, *TRANSMIT),
                                                  report(*GATE, *NO_PASSWORD)]},
             dict(failed=True, changed=True, upgraded=[A[1]],
                  msg=['2 of 3 boxes not upgraded',
                       'Office (198.18.1.11, 00-1A-2B-00-00-02): failed: File tramsmit error or password error! (-5)',
                       'Gate (198.18.1.12, 00-1A-2B-00-00-03): skipped: the box has a password and none was given'])),
            ('image missing', {'rc': 2, 'stderr': 'File does not exist!\n'},
             dict(failed=True, changed=False, upgraded=[],
                  msg=['qmb520 upgrade-many: File does not exist! (exit code 2)'])),
            ('bad image', {'rc': 3, 'stderr': 'Unknown File format!\n'},
             dict(failed=True, changed=False, upgraded=[], msg=['Unknown File format! (exit code 3)'])),
            ('no box at all', {'rc': 6, 'stderr': 'Device does not exist or power off!\n'},
             dict(failed=True, changed=False, upgraded=[], msg=['Device does not exist or power off! (exit code 6)'])),
            ('interrupted', {'rc': 143, 'stdout': [report(*A, *DONE, body=100),
                                                   report(*B, 'interrupted', 0, 'stopped by a signal')],
                             'stderr': 'Interrupted: running transfers were reset.\n'},
             dict(failed=True, changed=True, upgraded=[A[1]], msg=['Interrupted: running transfers were reset',
                                                                   'exit code 143'])),
            ('silent signal', {'rc': 130}, dict(failed=True, changed=False, upgraded=[],
                                                msg=['interrupted by SIGINT (exit code 130)'])),
            ('unreadable output', {'rc': 0, 'stdout': '198.18.1.10  Packing line  done\n'},
             dict(failed=True, upgraded=None, msg=['not the JSON list'])),
        ]
        for name, answer, want in cases:
            with self.subTest(name):
                result, calls = self.run_module('qmb520_firmware', self.ARGS, {'upgrade-many': answer})
                self.assertEqual(bool(result.get('failed')), want['failed'], result)
                for text in want['msg']:
                    self.assertIn(text, result['msg'])
                if want['upgraded'] is not None:
                    self.assertEqual(result['changed'], want['changed'])
                    self.assertEqual(result['upgraded'], want['upgraded'])
                    self.assertEqual(len(result['boxes']), len(answer.get('stdout', [])))
                self.assertEqual(result['rc'], answer.get('rc', 0))
                self.assertEqual(calls[0]['args'], ['upgrade-many', '/srv/fw.hex', 'all', '--skip-firmware', '2.2',
                                                    '--parallel', '8', '--seconds', '2', '--json', '--confirm', '2.2',
                                                    '--confirm-seconds', '120'])

    def test_boxes_are_confirmed_and_only_changed_boxes_change_the_host(self):
        def confirmed(box, status, message, before, after, ok, result=1):
            out = report(*box, status, result, message, body=100)
            out.update(firmwareBefore=before, firmwareAfter=after, confirmed=ok)
            return out
        took = confirmed(A, 'done', 'confirmed 2.2', '2.1', '2.2', True)
        rejected = confirmed(B, 'failed', 'not confirmed: still 2.1', '2.1', '2.1', False)
        gone = confirmed(GATE, 'failed', 'did not come back', '2.1', None, False)
        kept = confirmed(GATE, 'not started', 'a canary box failed', '2.1', None, False, result=0)
        cases = [
            ('confirmed', [took], False, True, [A[1]]),
            ('rejected: the box is as it was', [rejected, kept], True, False, []),
            ('gone: the box is not as it was', [gone], True, True, []),
        ]
        for name, reports, failed, changed, upgraded in cases:
            with self.subTest(name):
                result, calls = self.run_module(
                    'qmb520_firmware', dict(self.ARGS, canary=1, max_failures=2, confirm_seconds=30),
                    {'upgrade-many': {'rc': 8 if failed else 0, 'stdout': reports}})
                self.assertEqual(calls[0]['args'][-8:], ['--confirm', '2.2', '--confirm-seconds', '30', '--canary',
                                                         '1', '--max-failures', '2'])
                self.assertEqual(bool(result.get('failed')), failed, result)
                self.assertEqual(result['changed'], changed)
                self.assertEqual(result['upgraded'], upgraded)
                for box, sent in zip(result['boxes'], reports):
                    self.assertEqual((box['firmware_before'], box['firmware_after'], box['confirmed']),
                                     (sent['firmwareBefore'], sent['firmwareAfter'], sent['confirmed']))
        result, _ = self.run_module('qmb520_firmware', self.ARGS,
                                    {'upgrade-many': {'rc': 8, 'stdout': [rejected, kept]}})
        self.assertIn('Office (198.18.1.11, 00-1A-2B-00-00-02): failed: not confirmed: still 2.1;', result['msg'])
        self.assertIn('Gate (198.18.1.12, 00-1A-2B-00-00-03): not started: a canary box failed', result['msg'])

    def test_confirm_false_asks_for_no_confirmation(self):
        result, calls = self.run_module('qmb520_firmware', dict(self.ARGS, confirm=False),
                                        {'upgrade-many': {'rc': 0, 'stdout': [report(*A, *DONE, body=100)]}})
        self.assertFalse(result.get('failed'), result)
        self.assertNotIn('--confirm', calls[0]['args'])
        self.assertNotIn('confirmed', result['boxes'][0])

    def test_passwords_travel_on_a_pipe_only(self):
        passwords = {'198.18.1.12': 'gate-secret', '00:1a:2b:00:00:02': 'office secret'}
        answer = {'rc': 0, 'stdout': [report(*GATE, *DONE, body=100)]}
        # Even where Ansible keeps its temporary files for a look afterwards.
        result, calls = self.run_module('qmb520_firmware', dict(self.ARGS, passwords=passwords),
                                        {'upgrade-many': answer}, keep_files=True)
        self.assertFalse(result.get('failed'), result)
        call = calls[0]
        self.assertEqual(call['args'][-2:], ['--passwords', '/dev/stdin'])
        self.assertTrue(call['passwords_is_a_pipe'])
        self.assertEqual(call['passwords_mode'], 0o600)
        self.assertEqual(call['passwords'], '00-1A-2B-00-00-02 office secret\n198.18.1.12 gate-secret\n')
        secrets = ('gate-secret', 'office secret')
        for folder, _, names in os.walk(self.dir):
            for name in names:
                path = os.path.join(folder, name)
                if path != self.log:
                    with open(path, errors='replace') as f:
                        text = f.read()
                    self.assertFalse([secret for secret in secrets if secret in text], 'a password in ' + path)
        for secret in secrets:
            self.assertNotIn(secret, ' '.join(call['args']))
            self.assertNotIn(secret, self.output)

    def test_passwords_that_are_no_text_are_refused_by_their_key_alone(self):
        for value in (True, 1234, 12.5, ['gate-list'], {'gate': 'dict'}):
            with self.subTest(value=value):
                result, calls = self.run_module('qmb520_firmware', dict(self.ARGS, passwords={GATE[1]: value}), {})
                self.assertFailedWith(result, 'passwords: the password for 198.18.1.12 is no text; quote it')
                self.assertEqual(calls, [])
                for shown in (str(value), 'gate-list', 'dict'):
                    self.assertNotIn(shown, self.output)

    def test_the_companion_ends_with_the_module(self):
        """A signal to the module, its time limit, or nobody left to read its
        result: the companion gets SIGTERM (and resets its transfers)."""
        interrupted = {'rc': 143, 'stdout': [report(*A, 'interrupted', 0, 'stopped by a signal')],
                       'stderr': 'Interrupted: running transfers were reset.\n'}
        slow = {'upgrade-many': {'hold': 30, 'on_sigterm': interrupted}}
        cases = [
            ('SIGTERM to the module', {}, 'signal', 'stopped as the module was asked to end'),
            ('its time limit', {'timeout': 1}, None, 'stopped as the time limit ran out'),
            ('nobody reads its result', {}, 'close', None),
        ]
        for name, args, act, why in cases:
            with self.subTest(name):
                module = self.start_module('qmb520_firmware', dict(self.ARGS, passwords={GATE[1]: 'gate'}, **args),
                                           slow)
                deadline = time.monotonic() + 20
                while not self.calls() and time.monotonic() < deadline:
                    time.sleep(0.05)
                companion = self.calls()[0]['pid']
                if act == 'signal':
                    module.send_signal(signal.SIGTERM)
                elif act == 'close':
                    module.stdout.close()
                module.wait(timeout=20)
                self.assertIn({'signal': signal.SIGTERM}, self.calls())
                self.assertFalse(os.path.exists('/proc/%d' % companion), 'the companion runs on')
                if why is None:
                    module.stderr.close()
                    continue
                result = self.result_of('qmb520_firmware', module)
                self.assertFailedWith(result, 'qmb520 upgrade-many: ' + why, 'Interrupted: running transfers were reset',
                                      'exit code 143')
                self.assertEqual([box['status'] for box in result['boxes']], ['interrupted'])

    def test_passwords_a_file_line_cannot_hold_are_refused_unseen(self):
        for password in ('two\nlines', ' leading blank', ''):
            with self.subTest(password=password):
                result, calls = self.run_module('qmb520_firmware', dict(self.ARGS, passwords={GATE[1]: password}),
                                                {})
                self.assertFailedWith(result, 'the password for 198.18.1.12 is empty, starts with a blank')
                self.assertEqual(calls, [])
                if password:
                    self.assertNotIn(password.strip(), self.output)

    # Check mode is the companion's dry run: the same command as a real run
    # with --dry-run, whose every check (two boxes at one address among
    # them) fails the host as the run would.
    def test_check_mode_is_the_companions_dry_run(self):
        would = ('would upgrade', 0, 'firmware 2.1')
        shared = ('failed', 0, '00-1A-2B-00-00-09 answers at this address too: give one of them another address '
                  'first')
        cases = [
            ('all would', {'rc': 0, 'stdout': [report(*A, *would, body=0), report(*B, 'up to date', 0, '', body=0)]},
             False, [A[1]]),
            ('one shares its address', {'rc': 8, 'stdout': [report(*A, *would, body=0), report(*GATE, *shared,
                                                                                               body=0)]},
             True, [A[1]]),
        ]
        for name, answer, failed, upgraded in cases:
            with self.subTest(name):
                result, calls = self.run_module('qmb520_firmware', self.ARGS, {'upgrade-many': answer},
                                                check_mode=True)
                self.assertEqual(len(calls), 1)
                self.assertEqual(calls[0]['args'][:3], ['upgrade-many', '/srv/fw.hex', 'all'])
                self.assertIn('--dry-run', calls[0]['args'])
                self.assertEqual(bool(result.get('failed')), failed, result)
                self.assertTrue(result['changed'])
                self.assertEqual(result['upgraded'], upgraded)
                if failed:
                    self.assertIn('1 of 2 boxes not upgradable: Gate (198.18.1.12, 00-1A-2B-00-00-03): failed: '
                                  '00-1A-2B-00-00-09 answers at this address too', result['msg'])

    def test_check_mode_fails_on_an_image_that_does_not_load(self):
        result, calls = self.run_module('qmb520_firmware', self.ARGS,
                                        {'upgrade-many': {'rc': 3, 'stderr': 'Unknown File format!\n'}},
                                        check_mode=True)
        self.assertFailedWith(result, 'qmb520 upgrade-many: Unknown File format! (exit code 3)')
        self.assertEqual(len(calls), 1)

    def test_boxes_by_mac_are_looked_up_and_a_missing_one_fails_the_host(self):
        answer = {'rc': 0, 'stdout': [report(*A, *DONE, body=100)]}
        result, calls = self.run_module(
            'qmb520_firmware', dict(self.ARGS, boxes=['00:1a:2b:00:00:01', '00-1A-2B-00-00-09']),
            {'search': SEARCH, 'upgrade-many': answer})
        self.assertEqual(calls[1]['args'][:3], ['upgrade-many', '/srv/fw.hex', A[1]])
        self.assertFailedWith(result, '1 of 2 boxes not upgraded',
                              '- (-, 00-1A-2B-00-00-09): failed: Device does not exist or power off!')
        self.assertTrue(result['changed'])

    def test_options_no_box_can_match_are_refused(self):
        for args, text in [({'version': '2.2.10-rc1'}, 'cannot be what a box reports'),
                           ({'boxes': ['gate']}, "'gate' is neither all"),
                           ({'parallel': 0}, 'parallel must be from 1 to 256'),
                           ({'confirm_seconds': 0}, 'confirm_seconds must be from 1 to 3600'),
                           ({'canary': -1}, 'canary must be from 0 to 65535'),
                           ({'max_failures': 70000}, 'max_failures must be from 0 to 65535')]:
            with self.subTest(args=args):
                result, calls = self.run_module('qmb520_firmware', dict(self.ARGS, **args), {})
                self.assertFailedWith(result, text)
                self.assertEqual(calls, [])


class Address(ModuleCase):
    PLAN = {A[2]: A[1], B[2].lower(): '198.18.1.200'}

    def test_only_boxes_away_from_their_address_are_changed(self):
        answer = {'rc': 0, 'stdout': [report('Office', '198.18.1.200', B[2], 'done', 1,
                                             'IP address changed successful!')]}
        result, calls = self.run_module('qmb520_address', {'plan': self.PLAN, 'seconds': 2},
                                        {'search': SEARCH, 'set-ip-many': answer})
        self.assertFalse(result.get('failed'), result)
        self.assertTrue(result['changed'])
        self.assertEqual(result['changed_boxes'], [B[2]])
        self.assertEqual(calls[1]['plan'], '00-1A-2B-00-00-02 198.18.1.200\n')
        self.assertEqual(calls[1]['args'][2:], ['--seconds', '2', '--json'])
        self.assertEqual([b['status'] for b in result['boxes']], ['up to date', 'done'])

    def test_nothing_to_change_runs_no_change(self):
        result, calls = self.run_module('qmb520_address', {'plan': {A[2]: A[1]}}, {'search': SEARCH})
        self.assertFalse(result.get('failed'), result)
        self.assertFalse(result['changed'])
        self.assertEqual([c['args'][0] for c in calls], ['search'])

    def test_check_mode_reports_and_changes_nothing(self):
        answer = {'rc': 0, 'stdout': [report(*B, 'would change', 0, 'to 198.18.1.200')]}
        result, calls = self.run_module('qmb520_address', {'plan': self.PLAN},
                                        {'search': SEARCH, 'set-ip-many': answer}, check_mode=True)
        self.assertFalse(result.get('failed'), result)
        self.assertTrue(result['changed'])
        self.assertEqual(result['changed_boxes'], [B[2]])
        self.assertEqual([c['args'][0] for c in calls], ['search', 'set-ip-many'])
        self.assertEqual(calls[1]['args'][2:], ['--seconds', '5', '--json', '--dry-run'])

    # What the companion refuses, check mode refuses alike: the message names
    # the plan entry as the task wrote it, not the line of the file the
    # module handed over, and the command once.
    def test_a_refused_plan_names_its_entry_as_written(self):
        usage = "qmb520 set-ip-many: {plan}, line 2: %s\nTry 'qmb520 set-ip-many --help'.\n"
        cases = [
            ({'00:1a:2b:00:00:01': '198.18.1.201', GATE[2].lower(): '127.0.0.1'},
             '127.0.0.1 is a loopback address, which no box can hold',
             'plan entry 00-1a-2b-00-00-03: 127.0.0.1: 127.0.0.1 is a loopback address, which no box can hold'),
            ({'00:1a:2b:00:00:01': '198.18.1.201', GATE[2].lower(): '198.18.1.201'},
             '198.18.1.201 is planned on line 1 already',
             'plan entry 00-1a-2b-00-00-03: 198.18.1.201: 198.18.1.201 is planned for 00:1a:2b:00:00:01 already'),
        ]
        for plan, said, message in cases:
            for check_mode in (True, False):
                with self.subTest(said=said, check_mode=check_mode):
                    refused = {'rc': 1, 'stderr': usage % said}
                    result, calls = self.run_module('qmb520_address', {'plan': plan},
                                                    {'search': SEARCH, 'set-ip-many': refused}, check_mode=check_mode)
                    self.assertEqual(result['msg'], 'qmb520 set-ip-many: %s (exit code 1)' % message)
                    self.assertTrue(result.get('failed'))
                    self.assertEqual(calls[1]['args'][-1] == '--dry-run', check_mode)

    def test_a_refused_or_missing_box_fails_the_host_by_name(self):
        answer = {'rc': 8, 'stdout': [report('Office', B[1], B[2], 'failed', -1, 'Password error!')]}
        plan = dict(self.PLAN, **{'00-1A-2B-00-00-09': '198.18.1.201'})
        result, _ = self.run_module('qmb520_address', {'plan': plan}, {'search': SEARCH, 'set-ip-many': answer})
        self.assertFailedWith(result, '2 of 3 boxes not at their planned address',
                              'Office (198.18.1.11, 00-1A-2B-00-00-02): failed: Password error! (-1)',
                              '- (-, 00-1A-2B-00-00-09): failed: Device does not exist or power off!')
        self.assertEqual(result['rc'], 8)

    def test_a_plan_the_companion_cannot_take_is_refused_first(self):
        for plan, text in [({'00-1A-2B': '198.18.1.5'}, 'is not a MAC address'),
                           ({A[2]: '198.18.1.010'}, 'is not a usable IP address'),
                           ({A[2]: '198.18.1.5', A[2].replace('-', ':'): '198.18.1.6'}, 'planned twice')]:
            with self.subTest(plan=plan):
                result, calls = self.run_module('qmb520_address', {'plan': plan}, {'search': SEARCH})
                self.assertFailedWith(result, text)
                self.assertEqual(calls, [])


class Taken(Exception):
    """Carries the arguments a module gives AnsibleModule."""


def arguments_taken(name):
    """What a module gives AnsibleModule (its argument_spec among them) and
    the module, without running it."""
    sys.path.insert(0, COLLECTIONS)
    try:
        load = importlib.util.spec_from_file_location(name, os.path.join(MODULES, name + '.py'))
        module = importlib.util.module_from_spec(load)
        load.loader.exec_module(module)
    finally:
        sys.path.remove(COLLECTIONS)

    def take(**kwargs):
        raise Taken(kwargs)
    module.AnsibleModule = take
    try:
        module.main()
    except Taken as taken:
        return taken.args[0], module
    raise AssertionError(name + ' made no AnsibleModule')


def shown_documentation(names):
    """What ansible-doc shows of the modules, by name: each module's
    documentation with the doc fragments it extends merged in."""
    home = tempfile.mkdtemp()
    try:
        env = dict(os.environ, ANSIBLE_COLLECTIONS_PATH=COLLECTIONS, ANSIBLE_HOME=home)
        shown = subprocess.run([sys.executable, '-m', 'ansible.cli.doc', '--json', '-t', 'module']
                               + ['qmb520.device.' + name for name in names],
                               env=env, check=True, stdout=subprocess.PIPE).stdout
    finally:
        shutil.rmtree(home)
    return dict((name.split('.')[-1], entry['doc']) for name, entry in json.loads(shown).items())


class Documentation(unittest.TestCase):
    """What ansible-doc shows agrees with what each module takes (the
    check ansible-test's validate-modules makes, which needs packages from
    PyPI)."""

    def test_each_option_is_documented_as_it_is_taken(self):
        names = ('qmb520_facts', 'qmb520_firmware', 'qmb520_address')
        docs = shown_documentation(names)
        for name in names:
            with self.subTest(name):
                taken, module = arguments_taken(name)
                self.assertTrue(taken['supports_check_mode'])
                doc = docs[name]
                self.assertEqual(doc['module'], name)
                self.assertEqual(doc['attributes']['check_mode']['support'], 'full')
                rules, options = taken['argument_spec'], doc['options']
                self.assertEqual(sorted(rules), sorted(options))
                for option, rule in rules.items():
                    shown = options[option]
                    self.assertEqual(shown['type'], rule['type'], option)
                    self.assertEqual(shown.get('required', False), rule.get('required', False), option)
                    self.assertEqual(shown.get('default'), rule.get('default'), option)
                    self.assertEqual(shown.get('elements'), rule.get('elements'), option)
                self.assertEqual(sorted(o for o, rule in rules.items() if rule.get('no_log')),
                                 ['passwords'] if 'passwords' in rules else [])
                self.assertIsInstance(yaml.safe_load(module.EXAMPLES), list)
                self.assertIsInstance(yaml.safe_load(module.RETURN), dict)


if __name__ == '__main__':
    unittest.main()
