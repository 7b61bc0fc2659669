#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The collection qmb520.device over SSH against three plants.

Each site host has an SSH server of its own and, behind it, a LAN of
simulated boxes; the control room runs the playbook sites.yml with three
forks, as an operator would. Runs inside `scripts/sandbox.sh --sites 3`
(scripts/ansible-sites.sh starts it), with the collection installed:

    sites_test.py --build BUILD --tmp DIR --collections DIR

Every step says what it checks; the first check that fails ends the run
(exit status 1), after every process started here has been stopped.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PLAYBOOK = os.path.join(HERE, 'sites.yml')
SITES = (1, 2, 3)
# The site whose host runs the arm64 companion, under qemu-user: its
# namespace may have no binfmt_misc, so the role names qemu as the runner.
ARM64_SITE = 2
VERSION = '2.2'
GATE_PASSWORD = 'gate-3-secret'
BODY_BYTES = 1 << 20
NO_PASSWORD = 'skipped: the box has a password and none was given'

# Records each call and what hands the passwords over (a pipe?) and its
# mode, never their text, then runs the companion.
COMPANION_WRAPPER = r'''#!/usr/bin/python3
import json, os, stat, sys
args = sys.argv[1:]
entry = {'args': args}
if '--passwords' in args:
    mode = os.stat(args[args.index('--passwords') + 1]).st_mode
    entry['passwords_mode'] = mode & 0o777
    entry['passwords_on_a_pipe'] = stat.S_ISFIFO(mode)
with open(%(log)r, 'a') as log:
    log.write(json.dumps(entry) + '\n')
os.execv(%(real)r, [%(real)r] + args)
'''


class CheckFailed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


def step(text):
    print('ansible-sites: ' + text, flush=True)


def wait_for_line(path, text, process, what):
    """Waits up to 10 s for text in the log a process writes."""
    for _ in range(100):
        with open(path, errors='replace') as log:
            if text in log.read():
                return
        expect(process.poll() is None, '%s ended at start: %s' % (what, open(path, errors='replace').read()))
        time.sleep(0.1)
    raise CheckFailed('%s did not start: %s' % (what, open(path, errors='replace').read()))


def stop(process):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def site_boxes(k):
    """A plant's boxes: one to upgrade, one already at VERSION, and one more
    to upgrade, which at the third plant has a password."""
    lan = '198.18.11%d' % k
    boxes = [dict(name='Line %d' % k, ip=lan + '.130', mac='00-1A-2B-0%d-00-01' % k, firmware='2.1', password=''),
             dict(name='Store %d' % k, ip=lan + '.131', mac='00-1A-2B-0%d-00-02' % k, firmware=VERSION, password='')]
    if k == 3:
        boxes.append(dict(name='Gate', ip=lan + '.132', mac='00-1A-2B-03-00-03', firmware='2.1',
                          password=GATE_PASSWORD))
    else:
        boxes.append(dict(name='Dock %d' % k, ip=lan + '.132', mac='00-1A-2B-0%d-00-03' % k, firmware='1.0',
                          password=''))
    return boxes


class Site(object):
    def __init__(self, k, host_pid, box_pid, tmp, build, arm64_packages):
        self.k, self.name = k, 'site%d' % k
        self.address = '198.18.10%d.2' % k
        self.host_net = '--net=/proc/%s/ns/net' % host_pid
        self.box_net = '--net=/proc/%s/ns/net' % box_pid
        self.boxsim = os.path.join(build, 'bin', 'qmb520-boxsim')
        self.dir = os.path.join(tmp, self.name)
        self.received_dir = os.path.join(self.dir, 'received')
        self.calls_log = os.path.join(self.dir, 'calls')
        self.boxes = site_boxes(k)
        self.sim = self.sshd = None
        os.makedirs(self.dir)

        self.companion = os.path.join(self.dir, 'qmb520')
        self.arm64_packages = arm64_packages if k == ARM64_SITE else None
        # The arm64 site's companion is the one the collection's role installs.
        self.installed = os.path.join(self.dir, 'companion')
        real = os.path.join(self.installed, 'qmb520') if self.arm64_packages else os.path.join(build, 'bin', 'qmb520')
        with open(self.companion, 'w') as wrapper:
            wrapper.write(COMPANION_WRAPPER % dict(log=self.calls_log, real=real))
        os.chmod(self.companion, 0o755)

        key = os.path.join(self.dir, 'host_key')
        subprocess.run(['ssh-keygen', '-q', '-t', 'ed25519', '-N', '', '-f', key], check=True)
        with open(key + '.pub') as public:
            self.host_key = public.read().split()[:2]
        self.sshd_config = os.path.join(self.dir, 'sshd_config')
        with open(self.sshd_config, 'w') as config:
            config.write('\n'.join([
                'ListenAddress ' + self.address,
                'HostKey ' + key,
                'PidFile ' + os.path.join(self.dir, 'sshd.pid'),
                'AuthorizedKeysFile ' + os.path.join(tmp, 'ssh', 'authorized_keys'),
                'PermitRootLogin prohibit-password',
                'PasswordAuthentication no',
                'KbdInteractiveAuthentication no',
                'UsePAM no',
                # The keys live in a temporary folder under /tmp.
                'StrictModes no',
                'Subsystem sftp internal-sftp',
                '']))

    def start_boxes(self, slow=(), rejects=()):
        """Boxes as configured (as after a restart), nothing received yet;
        those at the addresses slow take about 50 KB a second, those at the
        addresses rejects come back from an upgrade with their old firmware."""
        self.stop_boxes()
        shutil.rmtree(self.received_dir, ignore_errors=True)
        os.makedirs(self.received_dir)
        with open(os.path.join(self.dir, 'boxes.conf'), 'w') as conf:
            for b in self.boxes:
                conf.write('[box]\nname = %(name)s\nposition = Plant %(k)d\nports = 4\nmac = %(mac)s\nip = %(ip)s\n'
                           'firmware = %(firmware)s\nfirmware-after-upgrade = %(after)s\npassword = %(password)s\n'
                           'slow-reader = %(slow)s\n' % dict(b, k=self.k,
                                                             after=b['firmware'] if b['ip'] in rejects else VERSION,
                                                             slow='yes' if b['ip'] in slow else 'no'))
        log_path = os.path.join(self.dir, 'boxsim.log')
        with open(log_path, 'w') as log:
            self.sim = subprocess.Popen(['nsenter', self.box_net, self.boxsim, '--config',
                                         os.path.join(self.dir, 'boxes.conf'), '--receive-dir', self.received_dir],
                                        stdout=log, stderr=subprocess.STDOUT)
        wait_for_line(log_path, 'ready', self.sim, 'the boxes of ' + self.name)

    def stop_boxes(self):
        stop(self.sim)

    def start_ssh(self):
        log_path = os.path.join(self.dir, 'sshd.log')
        open(log_path, 'w').close()
        self.sshd = subprocess.Popen(['nsenter', self.host_net, '/usr/sbin/sshd', '-D', '-f', self.sshd_config,
                                      '-E', log_path])
        wait_for_line(log_path, 'Server listening on', self.sshd, 'the SSH server of ' + self.name)

    def stop_ssh(self):
        stop(self.sshd)

    def received(self):
        """The bodies the boxes took: {address: (bytes, modification time)}."""
        bodies = {}
        for name in os.listdir(self.received_dir):
            path = os.path.join(self.received_dir, name)
            with open(path, 'rb') as body:
                bodies[name[:-len('.bin')]] = (body.read(), os.stat(path).st_mtime_ns)
        return bodies

    def take_calls(self):
        """The companion's calls since the last look."""
        if not os.path.exists(self.calls_log):
            return []
        with open(self.calls_log) as log:
            calls = [json.loads(line) for line in log]
        os.remove(self.calls_log)
        return calls

    def to_upgrade(self):
        return sorted(b['ip'] for b in self.boxes if b['firmware'] != VERSION)

    def inventory(self):
        host = dict(ansible_host=self.address, site_dir=self.dir, qmb520_companion=self.companion,
                    address_plan={self.boxes[0]['mac']: '198.18.11%d.140' % self.k})
        if self.arm64_packages:
            host.update(install_companion=True, qmb520_companion_packages=self.arm64_packages, qmb520_companion_machine='aarch64',
                        qmb520_companion_static=True, qmb520_companion_dir=self.installed,
                        qmb520_companion_runner=shutil.which('qemu-aarch64-static') or shutil.which('qemu-aarch64'))
        if self.k == 3:
            host['box_passwords'] = {self.boxes[2]['ip']: GATE_PASSWORD}
            host['address_plan'][self.boxes[2]['mac']] = '198.18.113.141'
        return host


class Run(object):
    """One ansible-playbook run: its exit code, wall time, what it printed,
    and each host's last result and recap (callback_plugins/outcomes.py)."""

    def __init__(self, done, seconds, outcomes):
        self.rc, self.seconds, self.text = done.returncode, seconds, done.stdout + done.stderr
        try:
            with open(outcomes) as out:
                found = json.load(out)
        except (IOError, ValueError):
            raise CheckFailed('ansible-playbook (exit %d) left no outcomes:\n%s' % (self.rc, self.text[-4000:]))
        self.results, self.stats = found['results'], found['stats']
        # How long the last task took, until the last host's result.
        self.last_task_seconds = max(found['seconds'].values()) if found['seconds'] else 0
        self.text += json.dumps(found)

    def result(self, site):
        result = self.results.get(site.name)
        expect(result is not None, '%s: no result: %s' % (site.name, self.text[-3000:]))
        return result


class Fleet(object):
    def __init__(self, args):
        self.tmp = args.tmp
        self.everything_said = []
        host_pids = os.environ['QMB_SITE_PIDS'].split()
        box_pids = os.environ['QMB_SITE_BOX_PIDS'].split()
        expect(len(host_pids) == len(SITES), 'the sandbox made %d sites, not %d' % (len(host_pids), len(SITES)))

        ssh_dir = os.path.join(self.tmp, 'ssh')
        os.makedirs(ssh_dir)
        client_key = os.path.join(ssh_dir, 'client')
        subprocess.run(['ssh-keygen', '-q', '-t', 'ed25519', '-N', '', '-f', client_key], check=True)
        shutil.copy(client_key + '.pub', os.path.join(ssh_dir, 'authorized_keys'))
        self.sites = [Site(k, host_pids[k - 1], box_pids[k - 1], self.tmp, args.build, args.arm64_packages)
                      for k in SITES]
        with open(os.path.join(ssh_dir, 'known_hosts'), 'w') as known:
            for site in self.sites:
                known.write('%s %s\n' % (site.address, ' '.join(site.host_key)))

        # The image every box gets, from a body whose bytes are known.
        self.body = os.urandom(BODY_BYTES)
        with open(os.path.join(self.tmp, 'body.bin'), 'wb') as body:
            body.write(self.body)
        self.image = os.path.join(self.tmp, 'firmware.hex')
        subprocess.run([os.path.join(args.build, 'bin', 'qmb520-boxsim'), 'make-image', self.image,
                        '--body', os.path.join(self.tmp, 'body.bin'), '--label', 'firmware ' + VERSION], check=True,
                       stdout=subprocess.DEVNULL)

        inventory = os.path.join(self.tmp, 'inventory.json')
        with open(inventory, 'w') as out:
            json.dump({'sites': {'hosts': dict((s.name, s.inventory()) for s in self.sites),
                                 'vars': {'ansible_user': 'root'}}}, out, indent=2)
        config = os.path.join(self.tmp, 'ansible.cfg')
        with open(config, 'w') as out:
            out.write('\n'.join([
                '[defaults]',
                'inventory = ' + inventory,
                'forks = 3',
                'timeout = 10',
                'private_key_file = ' + client_key,
                'remote_tmp = ' + os.path.join(self.tmp, 'remote-tmp'),
                'local_tmp = ' + os.path.join(self.tmp, 'local-tmp'),
                'interpreter_python = /usr/bin/python3',
                'retry_files_enabled = False',
                '[ssh_connection]',
                # A connection per task: a site whose server stops is
                # unreachable at once, not reached through a kept master.
                'ssh_args = -F /dev/null -o ControlMaster=no -o ControlPath=none -o IdentitiesOnly=yes '
                '-o StrictHostKeyChecking=yes -o UserKnownHostsFile=' + os.path.join(ssh_dir, 'known_hosts'),
                'pipelining = True',
                '']))
        self.outcomes = os.path.join(self.tmp, 'outcomes.json')
        self.env = dict(os.environ, HOME=os.path.join(self.tmp, 'home'), ANSIBLE_CONFIG=config,
                        ANSIBLE_COLLECTIONS_PATH=args.collections, ANSIBLE_CALLBACKS_ENABLED='outcomes',
                        ANSIBLE_CALLBACK_PLUGINS=os.path.join(HERE, 'callback_plugins'),
                        QMB_OUTCOMES_FILE=self.outcomes, ANSIBLE_NOCOLOR='1')

    def start(self):
        for site in self.sites:
            site.start_boxes()
            site.start_ssh()

    def stop(self):
        for site in self.sites:
            site.stop_ssh()
            site.stop_boxes()

    def fresh_boxes(self):
        for site in self.sites:
            site.start_boxes()
            site.take_calls()

    def play(self, tags, check=False, limit=None, extra=None):
        variables = dict(image=self.image, version=VERSION)
        variables.update(extra or {})
        command = ['ansible-playbook', PLAYBOOK, '--tags', tags, '-e', json.dumps(variables)]
        command += ['--check'] if check else []
        command += ['--limit', limit] if limit else []
        if os.path.exists(self.outcomes):
            os.remove(self.outcomes)
        start = time.monotonic()
        try:
            done = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=300)
        except subprocess.TimeoutExpired:
            raise CheckFailed('ansible-playbook --tags %s still ran after 300 s' % tags)
        run = Run(done, time.monotonic() - start, self.outcomes)
        self.everything_said.append(run.text)
        return run

    def expect_bodies(self, site, addresses):
        """Exactly these boxes took the image's body, bit for bit."""
        bodies = site.received()
        expect(sorted(bodies) == sorted(addresses), '%s: bodies at %s, expected at %s'
               % (site.name, sorted(bodies), sorted(addresses)))
        for address, (body, _) in bodies.items():
            expect(body == self.body, '%s: the body %s took differs from the image (%d bytes, not %d)'
                   % (site.name, address, len(body), len(self.body)))


def expect_exit(run, code, what):
    expect(run.rc == code, '%s: ansible-playbook exit %d, expected %d:\n%s' % (what, run.rc, code, run.text[-4000:]))


def expect_upgraded(run, site, addresses):
    result = run.result(site)
    expect(not result.get('failed'), '%s failed: %s' % (site.name, result.get('msg')))
    expect(result['changed'] == bool(addresses), '%s: changed is %s' % (site.name, result['changed']))
    expect(sorted(result['upgraded']) == sorted(addresses), '%s: upgraded %s, expected %s'
           % (site.name, result['upgraded'], addresses))


def arm64_companion_installed(fleet):
    step('the role installs the arm64 companion at site %d, run under qemu' % ARM64_SITE)
    run = fleet.play('companion')
    expect_exit(run, 0, 'the companion role')
    site = fleet.sites[ARM64_SITE - 1]
    expect(run.result(site).get('ansible_facts', {}).get('qmb520_companion_path') ==
           os.path.join(site.installed, 'qmb520'), 'site%d: the role named another companion' % ARM64_SITE)
    unpacked = [name for name in os.listdir(site.installed) if name.endswith('-linux-arm64')]
    expect(len(unpacked) == 1, 'site%d: unpacked %s' % (ARM64_SITE, os.listdir(site.installed)))
    with open(os.path.join(site.installed, unpacked[0], 'qmb520'), 'rb') as program:
        header = program.read(20)
    expect(header[:4] == b'\x7fELF' and header[18:20] == b'\xb7\x00', 'site%d: the companion is no arm64 program'
           % ARM64_SITE)
    for other in fleet.sites:
        expect(other is site or not os.path.exists(other.installed), '%s: the role ran there' % other.name)


def facts_from_every_site(fleet):
    step('facts from every site')
    run = fleet.play('facts')
    expect_exit(run, 0, 'facts')
    for site in fleet.sites:
        result = run.result(site)
        expect(result['changed'] is False, '%s: a search reported a change' % site.name)
        found = sorted((b['name'], b['ip'], b['mac'], b['firmware'], b['password_protected'], b['ports'],
                        b['position'], b['adapter']) for b in result['ansible_facts']['qmb520_boxes'])
        wanted = sorted((b['name'], b['ip'], b['mac'], b['firmware'], bool(b['password']), 4, 'Plant %d' % site.k,
                         'lan') for b in site.boxes)
        expect(found == wanted, '%s: facts %s, expected %s' % (site.name, found, wanted))
        commands = [call['args'][0] for call in site.take_calls()]
        expect(commands == ['search'], '%s: facts ran %s' % (site.name, commands))


def check_mode_sends_nothing(fleet):
    step('check mode reports the boxes to upgrade and sends nothing')
    run = fleet.play('firmware', check=True)
    expect_exit(run, 0, 'check mode')
    for site in fleet.sites:
        expect_upgraded(run, site, site.to_upgrade())
        calls = site.take_calls()
        commands = [call['args'][0] for call in calls]
        expect(commands == ['upgrade-many'] and all('--dry-run' in call['args'] for call in calls),
               '%s: check mode ran %s' % (site.name, calls))
        fleet.expect_bodies(site, [])


def firmware_to_every_box(fleet):
    step('firmware to every box of every site')
    run = fleet.play('firmware')
    expect_exit(run, 0, 'firmware')
    for site in fleet.sites:
        expect_upgraded(run, site, site.to_upgrade())
        fleet.expect_bodies(site, site.to_upgrade())
        calls = site.take_calls()
        expect([call['args'][0] for call in calls] == ['upgrade-many'], '%s: ran %s' % (site.name, calls))
        expect(GATE_PASSWORD not in json.dumps(calls), '%s: a password on the command line' % site.name)
        if site.k == 3:
            expect(calls[0].get('passwords_on_a_pipe') and calls[0].get('passwords_mode') == 0o600,
                   'the passwords came not on a private pipe: %s' % calls[0])
    return run


def second_run_changes_nothing(fleet):
    step('a second run changes nothing')
    before = dict((site.name, site.received()) for site in fleet.sites)
    run = fleet.play('firmware')
    expect_exit(run, 0, 'second run')
    for site in fleet.sites:
        expect_upgraded(run, site, [])
        statuses = set(box['status'] for box in run.result(site)['boxes'])
        expect(statuses == {'up to date'}, '%s: statuses %s' % (site.name, statuses))
        expect(site.received() == before[site.name], '%s: a box took a body again' % site.name)


def unreachable_site_leaves_the_others(fleet):
    step('a site whose SSH is down is unreachable; the other two complete')
    fleet.fresh_boxes()
    down = fleet.sites[1]
    down.stop_ssh()
    run = fleet.play('firmware')
    expect_exit(run, 4, 'one site down (4: a host unreachable)')
    expect(run.stats[down.name]['unreachable'] == 1, '%s: %s' % (down.name, run.stats[down.name]))
    for site in fleet.sites:
        if site is not down:
            expect_upgraded(run, site, site.to_upgrade())
            fleet.expect_bodies(site, site.to_upgrade())
    fleet.expect_bodies(down, [])
    down.start_ssh()


def missing_password_fails_that_host(fleet):
    step("a box without its password fails only its site's host, the box named")
    fleet.fresh_boxes()
    run = fleet.play('firmware', extra={'box_passwords': {}})
    expect_exit(run, 2, 'no password (2: a host failed)')
    gate_site = fleet.sites[2]
    for site in fleet.sites[:2]:
        expect_upgraded(run, site, site.to_upgrade())
    result = run.result(gate_site)
    gate = gate_site.boxes[2]
    named = 'Gate (%s, %s): %s' % (gate['ip'], gate['mac'], NO_PASSWORD)
    expect(result.get('failed') and named in result['msg'], '%s: %s' % (gate_site.name, result.get('msg')))
    line = gate_site.boxes[0]['ip']
    expect(result['upgraded'] == [line], '%s: upgraded %s' % (gate_site.name, result['upgraded']))
    fleet.expect_bodies(gate_site, [line])
    expect(run.stats[gate_site.name]['failures'] == 1, '%s: %s' % (gate_site.name, run.stats[gate_site.name]))


def a_box_that_keeps_its_old_firmware_fails_its_host(fleet):
    step("a box that comes back with its old firmware fails its site's host, named; the others are confirmed")
    site = fleet.sites[0]
    rejecting = site.boxes[0]
    site.start_boxes(rejects=[rejecting['ip']])
    site.take_calls()
    run = fleet.play('firmware', limit=site.name, extra={'firmware_confirm_seconds': 5})
    expect_exit(run, 2, 'a box kept its old firmware (2: a host failed)')
    result = run.result(site)
    named = '%s (%s, %s): failed: not confirmed: still %s' % (rejecting['name'], rejecting['ip'], rejecting['mac'],
                                                               rejecting['firmware'])
    expect(result.get('failed') and named in result['msg'], '%s: %s' % (site.name, result.get('msg')))
    outcome = [(b['firmware_before'], b['firmware_after'], b['confirmed'])
               for b in result['boxes'] if b['mac'] == rejecting['mac']]
    expect(outcome == [(rejecting['firmware'], rejecting['firmware'], False)], '%s: %s' % (site.name, outcome))
    confirmed = [ip for ip in site.to_upgrade() if ip != rejecting['ip']]
    expect(result['changed'] and sorted(result['upgraded']) == confirmed,
           '%s: upgraded %s, expected %s' % (site.name, result['upgraded'], confirmed))
    fleet.expect_bodies(site, site.to_upgrade())
    site.start_boxes()


def companions_running():
    """The companion's runs under way in the sandbox, by process id."""
    running = []
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open('/proc/%s/cmdline' % pid, 'rb') as cmdline:
                words = cmdline.read().split(b'\0')
        except IOError:
            continue
        if any(word.endswith(b'/qmb520') for word in words[:2]) and b'upgrade-many' in words:
            running.append(int(pid))
    return running


def task_timeout_ends_the_companion(fleet):
    step('a task timeout ends the companion on the site host; the box it was sending to drops the body')
    site = fleet.sites[0]
    slow, fast = site.boxes[0]['ip'], site.boxes[2]['ip']
    site.start_boxes(slow=[slow])  # the 1 MB body would take it 20 s
    site.take_calls()
    run = fleet.play('firmware', limit=site.name, extra={'firmware_timeout': 4})
    expect_exit(run, 2, 'a task timeout (2: a host failed)')
    expect(run.result(site).get('failed'), '%s: %s' % (site.name, run.result(site)))
    for _ in range(50):
        if not companions_running():
            break
        time.sleep(0.1)
    expect(not companions_running(), 'the companion runs on after the task timed out')
    reset = '%s: connection ended by Connection reset by peer' % slow
    with open(os.path.join(site.dir, 'boxsim.log'), errors='replace') as log:
        said = log.read()
    expect(reset in said, '%s: the slow transfer was not reset:\n%s' % (site.name, said[-2000:]))
    fleet.expect_bodies(site, [fast])
    site.start_boxes()


def one_site_alone(fleet):
    step('the same firmware run at one site alone')
    fleet.fresh_boxes()
    run = fleet.play('firmware', limit='site1')
    expect_exit(run, 0, 'one site')
    expect_upgraded(run, fleet.sites[0], fleet.sites[0].to_upgrade())
    expect(sorted(run.stats) == ['site1'], 'hosts played: %s' % sorted(run.stats))
    return run


def more_timings(fleet, count):
    """count more firmware runs at three sites and at one, alternately,
    each on fresh boxes."""
    three, one = [], []
    for _ in range(count):
        fleet.fresh_boxes()
        run = fleet.play('firmware')
        expect_exit(run, 0, 'firmware, timed')
        three.append(run)
        fleet.fresh_boxes()
        run = fleet.play('firmware', limit='site1')
        expect_exit(run, 0, 'firmware at one site, timed')
        one.append(run)
    return three, one


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def addresses_by_plan(fleet):
    step('addresses: check mode, the plan applied, then nothing to change')
    fleet.fresh_boxes()
    planned = dict((site.name, sorted(site.inventory()['address_plan'])) for site in fleet.sites)
    for check in (True, False):
        run = fleet.play('address', check=check)
        expect_exit(run, 0, 'address, check mode' if check else 'address')
        for site in fleet.sites:
            result = run.result(site)
            expect(result['changed'] and sorted(result['changed_boxes']) == planned[site.name],
                   '%s: %s' % (site.name, result))
            calls = site.take_calls()
            commands = [call['args'][0] for call in calls]
            # Check mode runs the plan as a dry run: every check, no change sent.
            dry = [('--dry-run' in call['args']) for call in calls[1:]]
            expect(commands == ['search', 'set-ip-many'] and dry == [check], '%s: ran %s' % (site.name, calls))
    run = fleet.play('address')
    for site in fleet.sites:
        result = run.result(site)
        expect(not result['changed'] and not result.get('failed'), '%s: %s' % (site.name, result))
        expect([call['args'][0] for call in site.take_calls()] == ['search'], '%s changed again' % site.name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--tmp', required=True)
    parser.add_argument('--collections', required=True)
    parser.add_argument('--arm64-packages', required=True,
                        help='the arm64 cross build, with its static tarball')
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.arm64_packages = os.path.abspath(args.arm64_packages)
    for name in ('QMB_SITE_PIDS', 'QMB_SITE_BOX_PIDS'):
        if name not in os.environ:
            sys.exit('sites_test.py runs inside scripts/sandbox.sh --sites 3')
    fleet = None
    try:
        fleet = Fleet(args)
        fleet.start()
        arm64_companion_installed(fleet)
        facts_from_every_site(fleet)
        check_mode_sends_nothing(fleet)
        three = firmware_to_every_box(fleet)
        second_run_changes_nothing(fleet)
        unreachable_site_leaves_the_others(fleet)
        missing_password_fails_that_host(fleet)
        a_box_that_keeps_its_old_firmware_fails_its_host(fleet)
        task_timeout_ends_the_companion(fleet)
        one = one_site_alone(fleet)
        addresses_by_plan(fleet)
        # QMB_SITES_TIMING_RUNS=N measures N pairs in all instead of one.
        runs = int(os.environ.get('QMB_SITES_TIMING_RUNS', '1'))
        if runs > 1:
            step('%d more firmware runs, at three sites and at one, for the wall times' % (runs - 1))
        threes, ones = more_timings(fleet, runs - 1)
        threes, ones = [three] + threes, [one] + ones
        for name, timed in (('three sites', threes), ('one site alone', ones)):
            walls = [run.seconds for run in timed]
            tasks = [run.last_task_seconds for run in timed]
            step('firmware run at %s, wall time (median of %d, range): %.1f s (%.1f-%.1f), of which the firmware '
                 'task %.1f s' % (name, runs, median(walls), min(walls), max(walls), median(tasks)))
        step('three sites against one: %.2f x' % (median([r.seconds for r in threes]) /
                                                  median([r.seconds for r in ones])))
        for text in fleet.everything_said:
            expect(GATE_PASSWORD not in text, 'a password shows in the output of ansible-playbook')
    except CheckFailed as failure:
        step('FAILED: %s' % failure)
        return 1
    finally:
        if fleet:
            fleet.stop()
    step('all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
