#!/usr/bin/env python3
"""The show console in a real browser (Chromium through Selenium) against the
real program rehearsing a copy of the production.

Run inside a network namespace of its own (tests/support/in_own_network.sh)
under a virtual display (tests/support/with_display.sh): the program, the
browser and the lights datagrams all stay on this namespace's loopback.

Checks, against the datagrams the program sends and its own API:
  - the lamps on the page have the colours of the datagram at the same row;
  - the play head shows the production time, in order;
  - pausing holds the time while datagrams go on;
  - every transport button, key and a click on the ruler lands where it says;
  - a track file rewritten on disk changes its lane (tracks version, keys,
    values and picture);
  - the lanes evaluate every track exactly as the program does;
  - the page fits a tablet's width;
  - the A–B repeat follows its inputs and a Shift-drag on the ruler;
  - editing: a light key dragged on the timeline and changed in the edit
    panel changes the datagram's colour at its row; a save writes tracks that
    read back (track-dump) to the program's keys and that the compiler makes
    from the saved text, whose comments stay; undo restores each step in
    turn; a save after the text changed on disk is refused and leaves the
    file as written, and loading the new text shows it; another client's
    edit shows on the page, a stale one is refused; a clicked key goes with
    the Delete key.
It also saves a screenshot of the console for the README.
"""
import argparse
import json
import math
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

SKIP = 77
WAIT_SECONDS = 20.0  # generous: the machine is small and shared
TOKEN = '0123456789abcdef0123456789abcdef'
SCREEN = (1280, 720)
TABLET = (820, 1180)
PICTURE = (1280, 900)
LENGTH_SECONDS = 122.0

# The lights datagram: header, then 24 entries of 0x01, id, 0x00, r, g, b.
DATAGRAM_HEADER = bytes([0x01, 0x00]) + b'Mirvo\x00'
DATAGRAM_SIZE = 152
ENTRY_COUNT = 24
ENTRY_SIZE = 6
GROUP_OF_ENTRY = ['front'] * 8 + ['back'] * 6 + ['left'] * 5 + ['right'] * 5
GROUP_TRACKS = {'front': 'LightFront', 'back': 'LightBack', 'left': 'LightLeft', 'right': 'LightRight'}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(predicate, what, seconds=WAIT_SECONDS):
    deadline = time.monotonic() + seconds
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure('gave up waiting for ' + (what() if callable(what) else what))
        time.sleep(0.05)


# ------------------------------------------------------------------ the rig's side

def fround(value):
    return struct.unpack('<f', struct.pack('<f', value))[0]


def light_colour(value):
    """The colour one light value gives its group, by the datagram's rule
    (binary32 arithmetic, low 8 bits of the truncated product)."""
    value = fround(value)
    white = value < 1.5
    base = (200.0, 200.0, 200.0) if white else (186.0, 147.0, 104.0)
    scale = value if white else fround(value - 2.0)
    channels = []
    for channel in base:
        product = fround(channel * scale)
        if not (-2147483648.0 <= product < 2147483648.0):
            channels.append(0)
        else:
            channels.append(int(product) & 0xFF)
    return tuple(channels)


def decode_datagram(data):
    """{light id: (r, g, b)} from one lights datagram, or None when it is not one."""
    if len(data) != DATAGRAM_SIZE or not data.startswith(DATAGRAM_HEADER):
        return None
    colours = {}
    for entry in range(ENTRY_COUNT):
        at = len(DATAGRAM_HEADER) + ENTRY_SIZE * entry
        colours[data[at + 1]] = (data[at + 3], data[at + 4], data[at + 5])
    return colours


class LightsReceiver:
    """Every datagram the program sends to our port, in arrival order."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(('127.0.0.1', 0))
        self.socket.settimeout(0.2)
        self.port = self.socket.getsockname()[1]
        self.lock = threading.Lock()
        self.datagrams = []
        self.running = True
        self.thread = threading.Thread(target=self.receive, daemon=True)
        self.thread.start()

    def receive(self):
        while self.running:
            try:
                data = self.socket.recv(2048)
            except socket.timeout:
                continue
            with self.lock:
                self.datagrams.append(data)

    def count(self):
        with self.lock:
            return len(self.datagrams)

    def since(self, index):
        with self.lock:
            return list(self.datagrams[index:])

    def stop(self):
        self.running = False
        self.thread.join()
        self.socket.close()


# ------------------------------------------------------------------ the program

class Program:
    def __init__(self, program, folder, console_port, rehearse):
        self.output = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen(
            [os.path.abspath(program), '--console', '127.0.0.1:%d' % console_port, '--console-token', TOKEN]
            + (['--rehearse'] if rehearse else []),
            cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            with self.lock:
                self.output.append(line.decode('utf-8', 'replace'))

    def text(self):
        with self.lock:
            return ''.join(self.output)

    def end(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.reader.join(timeout=5)
        return self.process.returncode


class Api:
    def __init__(self, port):
        self.base = 'http://127.0.0.1:%d' % port

    def get(self, path):
        request = urllib.request.Request(self.base + path, headers={'Authorization': 'Bearer ' + TOKEN})
        with urllib.request.urlopen(request, timeout=10) as response:
            return json.loads(response.read())

    def command(self, command):
        request = urllib.request.Request(self.base + '/api/command', data=json.dumps(command).encode(),
                                         headers={'Authorization': 'Bearer ' + TOKEN,
                                                  'Content-Type': 'application/json'})
        with urllib.request.urlopen(request, timeout=10) as response:
            return json.loads(response.read())

    def post(self, path, body):
        """(status, answer) for a state-changing request, refusals included."""
        request = urllib.request.Request(self.base + path, data=json.dumps(body).encode(),
                                         headers={'Authorization': 'Bearer ' + TOKEN,
                                                  'Content-Type': 'application/json'})
        try:
            with urllib.request.urlopen(request, timeout=10) as response:
                return response.status, json.loads(response.read())
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read() or b'{}')

    def state(self):
        return self.get('/api/state')

    def keys(self, name):
        """A track's keys as the program plays them: (row, binary32 value, interpolation)."""
        for track in self.get('/api/tracks')['tracks']:
            if track['name'] == name:
                return [(key['row'], fround(key['value']), key['interpolation']) for key in track['keys']]
        raise Failure('no track %s' % name)

    def values(self, seconds):
        return self.get('/api/values?time=%.3f' % seconds)['values']


def free_port():
    # Inside the test's own namespace nobody else takes it meanwhile.
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


def wait_for_console(program, port):
    wait_until(lambda: 'console: http://127.0.0.1:%d/' % port in program.text()
               or program.process.poll() is not None, 'the console line')
    check(program.process.poll() is None, 'the program ended:\n' + program.text())


def start_playing(program, folder, console_port, lights):
    """A show (no transport) started and sending lights."""
    before = lights.count()
    run = Program(program, folder, console_port, rehearse=False)
    wait_for_console(run, console_port)
    wait_until(lambda: lights.count() > before or run.process.poll() is not None, 'the new run\'s lights')
    check(run.process.poll() is None, 'the new run ended:\n' + run.text())
    return run


def lay_out_production(source, folder, lights_port):
    shutil.copytree(source, folder, symlinks=True,
                    ignore=shutil.ignore_patterns('CMakeFiles', 'Makefile', 'cmake_install.cmake'))
    config = os.path.join(folder, 'config.toml')
    with open(config, 'w') as out:
        out.write('[window]\nwidth = 320\nheight = 180\nfullscreen = false\n\n'
                  '[lights]\nurl = "127.0.0.1"\nport = %d\n' % lights_port)


def write_track(path, keys):
    """A track file as the compiler writes it, whole before it takes its name:
    key count, then per key row, binary32 value and interpolation byte."""
    data = struct.pack('<i', len(keys))
    for row, value, interpolation in keys:
        data += struct.pack('<ifb', row, value, interpolation)
    part = path + '.part'
    with open(part, 'wb') as out:
        out.write(data)
    os.replace(part, path)


def dumped_keys(track_dump, path):
    """A track file's keys as track-dump reads them back: (row, value, interpolation)."""
    result = subprocess.run([track_dump, path], capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, 'track-dump %s: %s' % (path, result.stderr))
    keys = []
    for line in result.stdout.splitlines():
        if line.startswith('#'):
            continue
        parts = line.split()
        check(len(parts) == 5 and parts[0] == 'row', 'track-dump line %r' % line)
        # The shortest text that reads back as the same binary32 value.
        keys.append((int(parts[1]), fround(float(parts[3])), parts[4]))
    return keys


def compiled_track(track_compiler, text_path, name, folder):
    """The bytes the compiler makes of one track from a choreography text."""
    out = tempfile.mkdtemp(prefix='compiled-', dir=folder)
    result = subprocess.run([track_compiler, text_path, out], capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, 'track-compiler %s: %s' % (text_path, result.stdout + result.stderr))
    with open(os.path.join(out, 'sync_%s.track' % name), 'rb') as track:
        return track.read()


def read_bytes(path):
    with open(path, 'rb') as source:
        return source.read()


def comment_lines(text):
    return [line for line in text.splitlines() if line.lstrip().startswith('#')]


def js_round(value):
    """JavaScript's Math.round: halves go up."""
    return math.floor(value + 0.5)


# ------------------------------------------------------------------ the browser

def start_browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    for argument in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
                     '--disable-component-update', '--no-first-run', '--window-size=%d,%d' % SCREEN):
        options.add_argument(argument)
    options.binary_location = '/usr/bin/chromium'
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)


def set_viewport(browser, size):
    browser.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                            {'width': size[0], 'height': size[1], 'deviceScaleFactor': 1, 'mobile': False})


class Page:
    def __init__(self, browser):
        self.browser = browser

    def element(self, element_id):
        return self.browser.find_element('id', element_id)

    def script(self, code, *arguments):
        return self.browser.execute_script(code, *arguments)

    def playhead_time(self):
        text = self.element('playhead').get_attribute('data-time')
        return float(text) if text else None

    def shown(self):
        """Time text, play head time and paused mark, read in one go."""
        return self.script(
            "return [document.getElementById('time').textContent,"
            " document.getElementById('playhead').dataset.time,"
            " !document.getElementById('paused-mark').hidden];")

    def lamps(self):
        """{light id: (r, g, b)} as the page paints them."""
        found = self.script(
            "return Array.from(document.querySelectorAll('[data-light-id]'))"
            ".map(e => [Number(e.dataset.lightId), getComputedStyle(e).backgroundColor]);")
        lamps = {}
        for light_id, colour in found:
            check(colour.startswith('rgb(') and colour.endswith(')'), 'lamp %d colour %r' % (light_id, colour))
            lamps[light_id] = tuple(int(part) for part in colour[4:-1].split(','))
        return lamps

    def tracks_version(self):
        return int(self.element('timeline').get_attribute('data-tracks-version'))

    def value_at(self, name, seconds):
        return self.script('return window.zarmunConsole.valueAt(arguments[0], arguments[1]);', name, seconds)

    def key_position(self, name, row):
        """Where the page draws a key, in client pixels (None when out of view)."""
        return self.script('return window.consoleTimeline.keyScreenPosition(arguments[0], arguments[1]);', name, row)

    def selection(self):
        return [(key['track'], key['row']) for key in self.script('return window.consoleTimeline.selection();')]

    def pointer(self, points, shift=False):
        """Presses at the first point, moves through the others and lets go
        there (client pixels), Shift held throughout when asked."""
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        from selenium.webdriver.common.keys import Keys
        actions = ActionBuilder(self.browser)
        mouse = actions.pointer_action
        keyboard = actions.key_action
        if shift:
            keyboard.key_down(Keys.SHIFT)
            mouse.pause(0)
        steps = [lambda: mouse.move_to_location(int(points[0][0]), int(points[0][1])), mouse.pointer_down]
        steps += [lambda x=x, y=y: mouse.move_to_location(int(x), int(y)) for x, y in points[1:]]
        steps.append(mouse.pointer_up)
        for step in steps:
            step()
            keyboard.pause(0)
        if shift:
            keyboard.key_up(Keys.SHIFT)
            mouse.pause(0)
        actions.perform()

    def view(self):
        """The ruler's time span and the timeline's width in pixels."""
        ruler = self.element('ruler')
        return (float(ruler.get_attribute('data-view-start')), float(ruler.get_attribute('data-view-end')),
                self.script("return document.getElementById('timeline').clientWidth;"))

    def lane_keys(self, name):
        """How many keys a lane has (read in one go: lanes are rebuilt with new keys)."""
        return int(self.script("return document.getElementById('lane-' + arguments[0]).dataset.keys;", name))

    def type_into(self, element_id, text):
        """Replaces a field's text, focused throughout (the page refills a
        field that is not being typed in, as a clear() would leave it)."""
        from selenium.webdriver.common.keys import Keys
        field = self.element(element_id)
        field.send_keys(Keys.CONTROL, 'a')
        field.send_keys(text)

    def shows(self, element_id):
        return self.element(element_id).is_displayed()

    def timeline_picture(self):
        return self.script("return document.getElementById('timeline').toDataURL();")

    def errors(self):
        """Console messages of level SEVERE, but for the favicon the page has none of."""
        return [entry['message'] for entry in self.browser.get_log('browser')
                if entry['level'] == 'SEVERE' and 'favicon.ico' not in entry['message']]


# ------------------------------------------------------------------ the checks

class ConsoleChecks:
    def __init__(self, page, api, lights):
        self.page = page
        self.api = api
        self.lights = lights

    def wait_for_seek_near(self, before, near, tolerance, what):
        """The paused page has left `before` for a time on a row at most
        `tolerance` from `near`, and the program is there too; returns that time."""
        def landed():
            time_text, playhead, paused = self.page.shown()
            return paused and playhead == time_text and float(playhead) != before \
                and abs(float(playhead) - near) <= tolerance and float(playhead)
        where = wait_until(landed, lambda: '%s: the page near %.2f s (it shows %r)' % (
            what, near, self.page.shown()))
        check(abs(where * 10 - round(where * 10)) < 1e-6, '%s: landed at %.3f s, not on a row' % (what, where))
        check(abs(self.api.state()['time'] - where) < 0.0015, '%s: the program is not at %.3f s' % (what, where))
        return where

    def wait_for_time(self, expected, what):
        """The paused page shows exactly `expected` (to the millisecond it prints)."""
        def there():
            time_text, playhead, paused = self.page.shown()
            return paused and playhead is not None and playhead != '' \
                and abs(float(playhead) - expected) < 0.0015 and abs(float(time_text) - expected) < 0.0015
        wait_until(there, lambda: '%s: the page at %.3f s (it shows %r)' % (what, expected, self.page.shown()))
        state = self.api.state()
        check(state['paused'] and abs(state['time'] - expected) < 0.0015,
              '%s: the program is at %.3f s, paused %s; expected %.3f s' % (
                  what, state['time'], state['paused'], expected))

    def press(self, button_id):
        self.page.element(button_id).click()

    def key(self, key):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(self.page.browser).send_keys(key).perform()

    def pause(self):
        if not self.api.state()['paused']:
            self.press('pause')
        wait_until(lambda: self.api.state()['paused'], 'the program to pause')
        wait_until(lambda: self.page.shown()[2], 'the page to show the pause')

    def lamps_match_datagram(self, what):
        """While paused: the datagrams sent from now on all carry the page's
        colours, and those are the colours of the program's light values."""
        page_lamps = self.page.lamps()
        check(len(page_lamps) == ENTRY_COUNT, '%s: %d lamps on the page' % (what, len(page_lamps)))
        first = self.lights.count()
        wait_until(lambda: self.lights.count() >= first + 3, '%s: datagrams' % what)
        received = [decode_datagram(data) for data in self.lights.since(first)]
        check(all(received), '%s: a datagram that is not a lights datagram' % what)
        for colours in received:
            check(colours == page_lamps, '%s: datagram %s, page %s' % (what, colours, page_lamps))
        state = self.api.state()
        values = self.api.values(state['time'])
        ids_in_order = [lamp['id'] for lamp in state['lamps']]
        for entry, light_id in enumerate(ids_in_order):
            expected = light_colour(values[GROUP_TRACKS[GROUP_OF_ENTRY[entry]]])
            got = page_lamps[light_id]
            check(all(abs(a - b) <= 1 for a, b in zip(expected, got)),
                  '%s: light %d is %s, its group value gives %s' % (what, light_id, got, expected))
        return page_lamps

    def pause_holds_time(self):
        self.pause()
        held = self.page.shown()
        before = self.lights.count()
        wait_until(lambda: self.lights.count() >= before + 30, 'datagrams while paused')
        check(self.page.shown() == held, 'the time moved while paused: %s then %s' % (held, self.page.shown()))
        check(abs(self.api.state()['time'] - float(held[0])) < 0.0015, 'the program moved while paused')
        return float(held[0])

    def playhead_follows_time(self):
        """Playing: each reading of the page is no later than the program's
        time read just after it, and the play head moves on."""
        if self.api.state()['paused']:
            self.press('pause')
        wait_until(lambda: not self.page.shown()[2], 'the page to show playing')
        readings = []
        for _ in range(6):
            time_text, playhead, _paused = self.page.shown()
            check(time_text == playhead, 'time %s but play head %s' % (time_text, playhead))
            program_time = self.api.state()['time']
            check(float(playhead) <= program_time + 0.0015,
                  'the page shows %s, ahead of the program at %.3f' % (playhead, program_time))
            readings.append(float(playhead))
            wait_until(lambda: self.page.playhead_time() > readings[-1], 'the play head to move on')
        check(readings == sorted(readings) and readings[-1] > readings[0], 'play head times %s' % readings)

    def transport_lands(self):
        self.pause()
        steps = [
            ('button restart', lambda: self.press('restart'), lambda t: 0.0),
            ('button +30', lambda: self.press('fwd30'), lambda t: t + 30),
            ('button +5', lambda: self.press('fwd5'), lambda t: t + 5),
            ('button -5', lambda: self.press('back5'), lambda t: t - 5),
            ('button +30 again', lambda: self.press('fwd30'), lambda t: t + 30),
            ('button -30', lambda: self.press('back30'), lambda t: t - 30),
            ('button -5 again', lambda: self.press('back5'), lambda t: t - 5),
            ('button -30 past 0', lambda: self.press('back30'), lambda t: max(0.0, t - 30)),
        ]
        from selenium.webdriver.common.keys import Keys
        steps += [
            ('key Page Up', lambda: self.key(Keys.PAGE_UP), lambda t: t + 30),
            ('key Right', lambda: self.key(Keys.ARROW_RIGHT), lambda t: t + 5),
            ('key Left', lambda: self.key(Keys.ARROW_LEFT), lambda t: t - 5),
            ('key Page Up again', lambda: self.key(Keys.PAGE_UP), lambda t: t + 30),
            ('key Page Up a third time', lambda: self.key(Keys.PAGE_UP), lambda t: t + 30),
            ('key Page Down', lambda: self.key(Keys.PAGE_DOWN), lambda t: t - 30),
            ('key Home', lambda: self.key(Keys.HOME), lambda t: 0.0),
        ]
        now = float(self.page.shown()[0])
        for what, act, where in steps:
            now = where(now)
            act()
            self.wait_for_time(now, what)
        # Space resumes and pauses again, as in the window.
        self.key(Keys.SPACE)
        wait_until(lambda: not self.api.state()['paused'], 'Space to resume')
        self.key(Keys.SPACE)
        wait_until(lambda: self.api.state()['paused'], 'Space to pause again')

    def ruler_click_lands(self, share):
        """A click at `share` of the ruler's width seeks to the time drawn
        there, to the nearest row."""
        from selenium.webdriver.common.action_chains import ActionChains
        self.press('zoom-all')
        ruler = self.page.element('ruler')
        start = float(ruler.get_attribute('data-view-start'))
        end = float(ruler.get_attribute('data-view-end'))
        check(start == 0 and end == LENGTH_SECONDS, 'the whole production is %s..%s on the ruler' % (start, end))
        width = self.page.script("return document.getElementById('ruler').clientWidth;")
        offset = round(width * share)
        # The click lands within half a pixel of `offset`, and goes to the
        # nearest row.
        near = start + offset / width * (end - start)
        tolerance = 0.5 * (end - start) / width + 0.05 + 1e-9
        before = float(self.page.shown()[0])
        check(abs(before - near) > 1, 'already near %.1f s' % near)
        # Selenium moves from the element's centre.
        ActionChains(self.page.browser).move_to_element_with_offset(ruler, offset - width // 2, 0).click().perform()
        where = self.wait_for_seek_near(before, near, tolerance, 'ruler click at %d of %d px' % (offset, width))
        print('console_browser_test: a ruler click at %d of %d px went to %.1f s' % (offset, width, where))
        return where

    def lanes_evaluate_as_program(self, times):
        names = [track['name'] for track in self.api.get('/api/tracks')['tracks']]
        check(len(names) == 14, 'tracks %s' % names)
        for name in names:
            check(self.page.script("return document.getElementById('lane-' + arguments[0]) !== null;", name),
                  'no lane for %s' % name)
        for seconds in times:
            program = self.api.values(seconds)
            for name in names:
                shown = self.page.value_at(name, seconds)
                check(shown is not None and abs(shown - program[name]) <= 1e-6 * max(1.0, abs(program[name])),
                      '%s at %.3f s: the page has %r, the program %r' % (name, seconds, shown, program[name]))

    def rewritten_track_changes_lane(self, folder):
        version = self.page.tracks_version()
        check(version == self.api.state()['tracksVersion'], 'the page has tracks version %d' % version)
        picture = self.page.timeline_picture()
        keys = [(0, 0.1, 1), (300, 0.9, 2), (700, 2.6, 3), (1100, 0.4, 0)]
        write_track(os.path.join(folder, 'sync_LightBack.track'), keys)
        wait_until(lambda: self.page.tracks_version() > version, 'the page to fetch the rewritten track')
        lane = self.page.element('lane-LightBack')
        check(lane.get_attribute('data-keys') == str(len(keys)), 'LightBack lane keys %s' %
              lane.get_attribute('data-keys'))
        # Linear from 0.1 to 0.9 over rows 0..300, smooth to 2.6 at row 700, ramp
        # to 0.4 at row 1100, then held.
        for seconds, expected in ((0.0, 0.1), (15.0, 0.5), (50.0, 1.75), (80.0, 2.4625), (100.0, 1.3625), (121.0, 0.4)):
            shown = self.page.value_at('LightBack', seconds)
            check(abs(shown - expected) < 1e-5,
                  'LightBack at %.1f s shows %r, expected %r' % (seconds, shown, expected))
        self.lanes_evaluate_as_program([0.0, 15.0, 50.0, 80.0, 90.05, 100.0])
        wait_until(lambda: self.page.timeline_picture() != picture, 'the LightBack lane to be drawn again')

    def no_transport(self):
        check(not self.page.element('transport').is_displayed(), 'transport buttons shown for a show')
        from selenium.webdriver.common.keys import Keys
        self.page.errors()  # what the outage logged
        moved_from = self.page.playhead_time()
        self.key(Keys.SPACE)
        self.key(Keys.HOME)
        before = self.lights.count()
        wait_until(lambda: self.lights.count() >= before + 30, 'datagrams after the keys')
        wait_until(lambda: self.page.playhead_time() > moved_from, 'the show to play on')
        check(not self.api.state()['paused'], 'a show was paused by the page')
        commands = [error for error in self.page.errors() if '/api/command' in error]
        check(not commands, 'the page sent commands to a show: %s' % commands)

    # -------------------------------------------------------------- A–B repeat

    def loop_follows_inputs(self):
        """Typed times set the repeat, the program shows it, #loop-off ends it."""
        for element_id, seconds in (('loop-from', '88'), ('loop-to', '92.5')):
            self.page.type_into(element_id, seconds + '\n')
        wait_until(lambda: self.api.state()['loop'] == {'from': 88.0, 'to': 92.5},
                   lambda: 'the repeat 88..92.5 (the program has %s)' % self.api.state()['loop'])

    def loop_off(self):
        self.press('loop-off')
        wait_until(lambda: self.api.state()['loop'] is None, 'the repeat to end')
        wait_until(lambda: self.page.element('loop-from').get_attribute('value') == '', 'the repeat inputs to empty')

    def loop_from_ruler_drag(self):
        """Shift-dragging on the ruler sets the repeat to the rows under the
        press and the release; it does not seek (the paused time is inside
        the repeat, which the program would otherwise jump into)."""
        self.press('zoom-all')
        start, end, width = self.page.view()
        check(start == 0 and end == LENGTH_SECONDS, 'the whole production is %s..%s on the ruler' % (start, end))
        held = float(self.page.shown()[0])
        box = self.page.script("return document.getElementById('ruler').getBoundingClientRect().toJSON();")
        left, right = round(width * 0.6), round(width * 0.8)
        check(left / width * end < held < right / width * end, 'the time %.1f s is not in the drag' % held)
        y = box['top'] + box['height'] / 2
        self.page.pointer([(box['left'] + left, y), (box['left'] + (left + right) / 2, y), (box['left'] + right, y)],
                          shift=True)
        loop = wait_until(lambda: self.api.state()['loop'], 'the repeat from the ruler')
        tolerance = 0.5 * (end - start) / width + 0.05 + 1e-9
        for name, offset in (('from', left), ('to', right)):
            near = start + offset / width * (end - start)
            check(abs(loop[name] - near) <= tolerance and abs(loop[name] * 10 - round(loop[name] * 10)) < 1e-6,
                  'the repeat %s %.3f s, the drag at %.3f s' % (name, loop[name], near))
        check(abs(self.api.state()['time'] - held) < 0.0015, 'a Shift-drag on the ruler moved the time')
        print('console_browser_test: a Shift-drag on the ruler set the repeat %.1f..%.1f s' % (loop['from'], loop['to']))
        self.loop_off()

    # -------------------------------------------------------------- editing

    def front_colour_is(self, seconds, value, what):
        """Paused at `seconds`, the front lamps on the page come to the colour
        of the light value `value`, and the datagrams sent from then on carry
        the page's colours. Returns that colour."""
        self.api.command({'command': 'seek_to', 'seconds': seconds})
        self.wait_for_time(seconds, what)
        expected = light_colour(value)
        front = [lamp['id'] for lamp in self.api.state()['lamps'] if lamp['group'] == 'front']

        def front_colours():
            lamps = self.page.lamps()
            return {lamps[light_id] for light_id in front}

        def front_shows():
            colours = front_colours()
            return len(colours) == 1 and all(abs(a - b) <= 1 for a, b in zip(next(iter(colours)), expected))
        wait_until(front_shows, lambda: '%s: the front lamps are %s; the value %r gives %s' % (
            what, front_colours(), value, expected))
        lamps = self.lamps_match_datagram(what)
        return lamps[front[0]]

    def wait_for_keys(self, name, expected, what):
        def differences():
            keys = self.api.keys(name)
            return '%s: %s has %s, not %s (the page selects %s and says %r)' % (
                what, name, [key for key in keys if key not in expected], [key for key in expected if key not in keys],
                self.page.selection(), self.page.element('edit-message').text)
        wait_until(lambda: self.api.keys(name) == expected, differences)

    def wait_for_edit_state(self, what, **expected):
        wait_until(lambda: all(self.api.state()['edit'][name] == value for name, value in expected.items()),
                   lambda: '%s: the edit state %s, expected %s' % (what, self.api.state()['edit'], expected))

    def drag_key(self, name, row, dx, dy):
        """Drags a key by (dx, dy) pixels; returns the row and value the page
        makes of it (whole rows in time; in value, the lane's value range over
        its drawn height less the 4-pixel margins, to 3 decimals) and the
        track's value at that row before the drag."""
        position = wait_until(lambda: self.page.key_position(name, row), '%s row %d in view' % (name, row))
        start, end, width = self.page.view()
        lane_height = float(self.page.script(
            "return getComputedStyle(document.documentElement).getPropertyValue('--lane-height');").strip()[:-2])
        keys = self.api.keys(name)
        values = [value for _row, value, _interpolation in keys]
        low, high = min(values), max(values)
        if high - low < 1e-6:
            low, high = low - 0.5, high + 0.5
        old_value = next(value for key_row, value, _interpolation in keys if key_row == row)
        new_row = min(max(row + js_round(dx / width * (end - start) * 10), 0), int(LENGTH_SECONDS * 10))
        new_value = js_round((old_value - dy * (high - low) / (lane_height - 8)) * 1000) / 1000
        value_before = self.api.values(new_row / 10)[name]
        x, y = int(position['x']), int(position['y'])
        self.page.pointer([(x, y), (x + dx / 2, y + dy / 2), (x + dx, y + dy)])
        return new_row, new_value, value_before

    def edit_light_key(self, folder, tools):
        """The light key's whole round: drag, panel, save, undo, conflict."""
        name = 'LightFront'
        text_path = os.path.join(folder, 'choreography.txt')
        track_path = os.path.join(folder, 'sync_%s.track' % name)
        text_before = read_bytes(text_path).decode('utf-8')
        wait_until(lambda: self.page.shows('edit-panel'), 'the edit panel')
        state = self.api.state()['edit']
        check(state['editable'] and not state['unsaved'] and not state['conflict'],
              'the edit state at start: %s' % state)
        original = self.api.keys(name)
        # Its last key, far from the one before it, so a drag takes it alone.
        row, old_value, interpolation = original[-1]
        check(row - original[-2][0] >= 50, '%s keys %s' % (name, original[-2:]))

        self.pause()
        self.api.command({'command': 'seek_to', 'seconds': row / 10})
        self.wait_for_time(row / 10, 'at the key')
        self.press('zoom-all')
        for _ in range(3):
            self.press('zoom-in')
        # The view holds still once the play head is where following leaves it.
        wait_until(lambda: self.page.view()[0] <= row / 10 <= self.page.view()[0] + 0.95 * (
            self.page.view()[1] - self.page.view()[0]), lambda: 'the view %s..%s to settle' % self.page.view()[:2])
        new_row, new_value, value_before = self.drag_key(name, row, -24, -8)
        check(new_row < row and new_value > old_value, 'the drag goes to row %d, value %r' % (new_row, new_value))
        seconds = new_row / 10
        check(max(abs(a - b) for a, b in zip(light_colour(value_before), light_colour(new_value))) > 1,
              'the drag would not change the colour at row %d' % new_row)
        dragged = [key for key in original if key[0] != row] + [(new_row, fround(new_value), interpolation)]
        dragged.sort()
        self.wait_for_keys(name, dragged, 'after the drag')
        # The page selects the moved key once the program has answered it.
        wait_until(lambda: self.page.selection() == [(name, new_row)],
                   lambda: 'the selection after the drag: %s' % self.page.selection())
        self.wait_for_edit_state('after the drag', unsaved=True, canUndo=True)
        wait_until(lambda: self.page.shows('edit-unsaved'), 'the unsaved mark')
        self.front_colour_is(seconds, new_value, 'the dragged key at row %d' % new_row)

        # The edit panel: value and travel of the selected key.
        from selenium.webdriver.support.ui import Select
        self.page.type_into('edit-value', '0.8')
        Select(self.page.element('edit-interpolation')).select_by_value('linear')
        self.press('edit-apply')
        panelled = [key for key in dragged if key[0] != new_row] + [(new_row, fround(0.8), 'linear')]
        panelled.sort()
        self.wait_for_keys(name, panelled, 'after the panel')
        self.front_colour_is(seconds, 0.8, 'the panel\'s value')

        # Saved: the track file reads back to the program's keys, the saved
        # text compiles to the same file, and every comment stays.
        self.press('edit-save')
        self.wait_for_edit_state('after the save', unsaved=False)
        wait_until(lambda: not self.page.shows('edit-unsaved'), 'the unsaved mark to go')
        wait_until(lambda: 'saved' in self.page.element('edit-message').text,
                   lambda: 'the save\'s message (the page says %r)' % self.page.element('edit-message').text)
        dumped = dumped_keys(tools.track_dump, track_path)
        check(dumped == panelled, 'the saved %s reads back as %d keys, %s not as expected, %s missing' % (
            track_path, len(dumped), [key for key in dumped if key not in panelled],
            [key for key in panelled if key not in dumped]))
        saved_text = read_bytes(text_path)
        saved_track = read_bytes(track_path)
        check(compiled_track(tools.track_compiler, text_path, name, folder) == saved_track,
              'the saved text does not compile to the saved %s' % track_path)
        check(comment_lines(saved_text.decode('utf-8')) == comment_lines(text_before),
              'the saved text lost or moved comments')

        # Undo: the panel's step, then the drag's, each with its colour.
        self.press('edit-undo')
        self.wait_for_keys(name, dragged, 'after one undo')
        self.front_colour_is(seconds, new_value, 'one undo')
        self.press('edit-undo')
        self.wait_for_keys(name, original, 'after two undos')
        self.front_colour_is(seconds, value_before, 'two undos')
        self.wait_for_edit_state('after two undos', unsaved=True, canRedo=True)

        # The text changed on disk: the save is refused, nothing is written,
        # and the page offers the new text.
        by_hand = saved_text + b'# tuned by hand in a text editor\n'
        with open(text_path, 'wb') as out:
            out.write(by_hand)
        self.press('edit-save')
        wait_until(lambda: self.page.shows('edit-conflict'), 'the conflict banner')
        wait_until(lambda: 'changed on disk' in self.page.element('edit-message').text,
                   lambda: 'the refusal (the page says %r)' % self.page.element('edit-message').text)
        self.wait_for_edit_state('after the refused save', conflict=True, unsaved=True)
        check(read_bytes(text_path) == by_hand, 'a refused save changed choreography.txt')
        check(read_bytes(track_path) == saved_track, 'a refused save changed %s' % track_path)
        check(self.page.script("return document.getElementById('edit-reload').closest('#edit-conflict') !== null;"),
              'the conflict banner without the button to load the new text')
        self.press('edit-reload')
        self.wait_for_edit_state('after loading the new text', conflict=False, unsaved=False, canUndo=False)
        wait_until(lambda: not self.page.shows('edit-conflict'), 'the conflict banner to go')
        self.wait_for_keys(name, panelled, 'after loading the new text')
        wait_until(lambda: self.page.value_at(name, seconds) == fround(0.8), 'the page to show the new text\'s keys')
        check(read_bytes(text_path) == by_hand, 'loading the text changed it')

    def edits_of_another_client(self):
        """Another client's edit shows on the page; a stale one is refused;
        the page deletes a clicked key with the Delete key."""
        from selenium.webdriver.common.keys import Keys
        name, row, value = 'LightLeft', 80, 0.9
        before = self.api.keys(name)
        check(all(key[0] != row for key in before), '%s has a key at row %d already' % (name, row))
        base = self.api.get('/api/tracks')['editRevision']
        change = {'track': name, 'remove': [], 'put': [{'row': row, 'value': value, 'interpolation': 'step'}]}
        status, answer = self.api.post('/api/edit', {'baseRevision': base, 'changes': [change]})
        check(status == 200 and answer['revision'] > base, 'another client\'s edit: %d %s' % (status, answer))
        wait_until(lambda: self.page.lane_keys(name) == len(before) + 1, 'the other client\'s key on the page')
        check(self.page.value_at(name, row / 10) == fround(value), 'the page\'s %s at row %d' % (name, row))
        status, answer = self.api.post('/api/edit', {'baseRevision': base, 'changes': [change]})
        check(status == 409 and 'changed meanwhile' in answer.get('error', ''), 'a stale edit: %d %s' % (status, answer))

        self.press('zoom-all')
        position = wait_until(lambda: self.page.key_position(name, row), 'the other client\'s key in view')
        self.page.pointer([(position['x'], position['y'])])
        wait_until(lambda: self.page.selection() == [(name, row)],
                   lambda: 'the clicked key selected (the page has %s)' % self.page.selection())
        self.key(Keys.DELETE)
        self.wait_for_keys(name, before, 'after Delete')
        wait_until(lambda: self.page.lane_keys(name) == len(before), 'the page without the deleted key')
        check(self.page.selection() == [], 'a deleted key still selected')

    def fits_tablet(self):
        set_viewport(self.page.browser, TABLET)
        fits = wait_until(lambda: self.page.script(
            'return document.documentElement.scrollWidth <= window.innerWidth;'), 'the page to fit a tablet')
        check(fits, 'the page is wider than a tablet')
        for element_id in ('time', 'pause', 'timeline', 'ruler'):
            check(self.page.element(element_id).is_displayed(), '#%s not shown on a tablet' % element_id)
        set_viewport(self.page.browser, SCREEN)


def run(arguments, folder):
    lights = LightsReceiver()
    production = os.path.join(folder, 'production')
    lay_out_production(arguments.production, production, lights.port)
    console_port = free_port()
    programs = [Program(arguments.program, production, console_port, rehearse=True)]
    browser = None
    try:
        wait_for_console(programs[-1], console_port)
        wait_until(lambda: lights.count() > 0, 'the first datagram')
        api = Api(console_port)
        browser = start_browser()
        set_viewport(browser, SCREEN)
        browser.get('http://127.0.0.1:%d/?token=%s' % (console_port, TOKEN))
        page = Page(browser)
        wait_until(lambda: page.playhead_time() is not None and len(page.lamps()) == ENTRY_COUNT,
                   'the page to show the state')
        wait_until(lambda: page.tracks_version() >= 0, 'the page to fetch the tracks')
        checks = ConsoleChecks(page, api, lights)

        checks.playhead_follows_time()
        held = checks.pause_holds_time()
        checks.lamps_match_datagram('paused at %.3f s' % held)
        checks.transport_lands()
        checks.pause()
        for share in (0.74, 0.3):
            landed = checks.ruler_click_lands(share)
            checks.lamps_match_datagram('after a ruler click to %.1f s' % landed)
        checks.lanes_evaluate_as_program([0.0, 12.34, 33.3, 61.05, 90.15, 121.9])
        checks.fits_tablet()

        # The picture for the README: a beat in the climax, every light on.
        checks.press('zoom-all')
        api.command({'command': 'seek_to', 'seconds': 90.0})
        checks.wait_for_time(90.0, 'the screenshot')
        checks.lamps_match_datagram('at 90 s')
        for _ in range(3):
            page.element('zoom-in').click()
        checks.loop_follows_inputs()
        # Tall enough to show the edit panel, a key of the beat selected.
        set_viewport(browser, PICTURE)
        position = wait_until(lambda: page.key_position('LightFront', 900), 'the key at 90 s in view')
        page.pointer([(position['x'], position['y'])])
        wait_until(lambda: page.selection() == [('LightFront', 900)], 'the key at 90 s selected')
        time.sleep(0.5)  # one more frame drawn after the zoom, for the picture only
        browser.save_screenshot(arguments.screenshot)
        set_viewport(browser, SCREEN)
        checks.loop_off()
        checks.loop_from_ruler_drag()

        checks.rewritten_track_changes_lane(production)
        errors = page.errors()
        check(not errors, 'the browser reported: %s' % errors)

        checks.edit_light_key(production, arguments)
        checks.edits_of_another_client()
        # The refused save is the one request the page saw fail.
        errors = page.errors()
        check(len(errors) == 1 and '/api/save' in errors[0] and '409' in errors[0],
              'the browser reported: %s' % errors)

        # The program gone, the page says so; started again, as a show without
        # the transport, the page follows the new run by itself and offers no
        # transport.
        check(programs[-1].end() == 0, 'the program ended with status %s' % programs[-1].process.returncode)
        wait_until(lambda: page.element('connection').text == 'disconnected', 'the disconnected mark')
        programs.append(start_playing(arguments.program, production, console_port, lights))
        wait_until(lambda: page.element('connection').text == 'live', 'the page to reconnect')
        wait_until(lambda: not page.shown()[2] and page.playhead_time() < 60.0, 'the page to show the new run')
        wait_until(lambda: page.tracks_version() == api.state()['tracksVersion'], 'the new run\'s tracks')
        checks.no_transport()
    finally:
        if browser is not None:
            browser.quit()
        statuses = [program.end() for program in programs]
        lights.stop()
        for program in programs:
            sys.stdout.write(program.text())
    check(statuses == [0] * len(programs), 'the program ended with status %s' % statuses)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--production', required=True)
    parser.add_argument('--screenshot', required=True)
    parser.add_argument('--track-dump', required=True)
    parser.add_argument('--track-compiler', required=True)
    arguments = parser.parse_args()
    if os.geteuid() != 0:
        print('console_browser_test: skipped: the test needs a network namespace (root)')
        return SKIP
    subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True)
    folder = tempfile.mkdtemp(prefix='e2e-console-browser-')
    try:
        run(arguments, folder)
    except Failure as failure:
        print('console_browser_test: FAILED: %s (files kept in %s)' % (failure, folder))
        return 1
    shutil.rmtree(folder)
    print('console_browser_test: passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
