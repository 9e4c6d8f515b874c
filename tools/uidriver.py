"""Drives the real Tovrana 2 program from outside, as a user would.

Each Session has a private X display (Xvfb), its own JACK server with the
dummy back end and a fresh HOME; the program is started there and driven with
xdotool (mouse clicks and keys at the places the UI documents give, in the
1024 x 768 design units of the main UI). Screenshots come from ImageMagick's
`import`, recordings of output ports from `jack_rec`.

Used by tools/screenshots.py and by the end-to-end test under tests/e2e/.
Everything waits by polling with generous time-outs, never by a fixed sleep
where a condition can be watched: the machines that run it are loaded.
"""

import array
import ctypes
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse
import uuid
import wave
import xml.etree.ElementTree as ET

DESIGN_W, DESIGN_H = 1024, 768
DATA_FOLDER = os.path.join(".config", "Varnook Sonics", "Tovrana2")
LIBRARY_FILE = "Tovrana2SetLists.xml"
SAMPLE_RATE = 48000

# Design-unit centres of the controls the scripts press (from the UI
# documents under Source/Resources/).
PLACES = {
    # the bottom menu, on every page (at y 704)
    "Home": (42, 736),
    "SetList": (130, 736),
    "Mixer": (218, 736),
    "MidiMap": (306, 736),
    "Settings": (394, 736),
    "Devices": (482, 736),
    "PrevMarker": (742, 736),
    "Play": (822, 736),
    "NextMarker": (902, 736),
    # the set-list page
    "SetListMenu": (36, 135),
    "AddSetList": (648, 135),
    "AddSong": (734, 135),
    # the mixer page
    "MixerAddFiles": (298, 125),
    "MixerClear": (388, 125),
    "MixerEditEffects": (550, 125),
}


# Design-unit rectangles that only one page shows and that nothing changes on
# it (labels, and keys that no state dims): show_page knows its page is there
# once the mark looks as it did when the page was first shown.
PAGE_MARKS = {
    "Home": (574, 160, 210, 18),      # the PITCH and SPEED labels
    "SetList": (588, 112, 166, 46),   # + LIST and + SONG
    "Mixer": (256, 104, 174, 42),     # + FILES and CLEAR
    "Settings": (10, 10, 140, 40),    # the page's title
}


class Timeout(Exception):
    pass


def wait_for(condition, timeout, what, interval=0.1):
    """Polls condition() until it returns something true; returns that."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Timeout("timed out after %g s waiting for %s" % (timeout, what))
        time.sleep(interval)


def tool_missing(names):
    return [n for n in names if shutil.which(n) is None]


def strip_edit_key(index):
    """The edit key of the mixer's channel strip at index (0 = leftmost):
    strips 102 units apart from the viewport's top at 150, the key at (85,
    375) in the strip."""
    return 85 + 102 * index, 150 + 4 + 375


def timeline_x(seconds, length):
    """Where a time lies on the unzoomed timeline (924 units from x 50)."""
    return 50 + 924 * seconds / length


# ---------------------------------------------------------------------------
# Generated material


def write_tone_wav(path, frequency, seconds, amplitude=0.5, channels=2, rate=SAMPLE_RATE, pulse=0.0):
    """A sine tone as 16-bit PCM, the same on every channel, with short fades.
    The frequency is rounded to whole hertz, so one second of it repeats
    exactly; pulse > 0 gives it that many swells a second (for waveforms)."""
    frequency = int(round(frequency))
    second = array.array("h")
    for i in range(rate):
        gain = amplitude
        if pulse > 0:
            gain *= 0.55 + 0.45 * math.cos(2.0 * math.pi * pulse * i / rate)
        v = int(round(32767.0 * gain * math.sin(2.0 * math.pi * frequency * i / rate)))
        second.extend([v] * channels)
    frames = int(seconds * rate)
    whole, rest = divmod(frames, rate)
    data = second * whole + second[: rest * channels]
    fade = min(480, frames // 2)
    for i in range(fade):
        for c in range(channels):
            data[i * channels + c] = int(data[i * channels + c] * i / fade)
            j = (frames - 1 - i) * channels + c
            data[j] = int(data[j] * i / fade)
    if sys.byteorder != "little":
        data.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


def read_wav(path):
    """Returns (rate, [channel lists of floats]) of a 16-bit or 32-bit PCM WAV."""
    with wave.open(path, "rb") as w:
        channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        raw = w.readframes(frames)
    if width == 2:
        data, scale = array.array("h"), 32768.0
    elif width == 4:
        data, scale = array.array("i"), 2147483648.0
    else:
        raise RuntimeError("unsupported sample width %d in %s" % (width, path))
    data.frombytes(raw)
    if sys.byteorder != "little":
        data.byteswap()
    return rate, [[s / scale for s in data[c::channels]] for c in range(channels)]


def tone_level(samples, frequency, rate):
    """Amplitude of one frequency in a block of samples (Goertzel)."""
    n = len(samples)
    if n == 0:
        return 0.0
    k = 2.0 * math.cos(2.0 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + k * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - k * s1 * s2
    return 2.0 * math.sqrt(max(power, 0.0)) / n


def _colour(index):
    palette = ["ff3a6ea5", "ff7a4fa0", "ff2f8f6b", "ffa8762c", "ff9c3b3b", "ff4c8a9a"]
    return palette[index % len(palette)]


def add_song(set_list_element, song, position):
    """Appends a Song element in the program's own format; returns its UUID.

    song: {"name", "notes", "tempo", "bars", "beats", "length",
    "markers": [(seconds, name)], "groups": {index: (name, ch1, ch2)},
    "tracks": [{"name", "file", "group", "volume", "pan"}]}
    """
    song_uuid = str(uuid.uuid4())
    e = ET.SubElement(set_list_element, "Song", UUID=song_uuid, Position=str(position), Name=song["name"],
                      Notes=song.get("notes", ""), Color=_colour(position),
                      Tempo=str(song.get("tempo", 120.0)), divBars=str(song.get("bars", 4)),
                      divBeats=str(song.get("beats", 4)), maxLength=str(song.get("length", 0.0)))
    groups = song.get("groups", {})
    for g in range(8):
        name, ch1, ch2 = groups.get(g, ("Group %d" % (g + 1), 0, 1))
        ET.SubElement(e, "SubGroup", ID=str(g), Name=name, Volume="0.757", toggleMute="0",
                      Channel1=str(ch1), Channel2=str(ch2), PitchShiftDefeat="0")
    for seconds, name in song.get("markers", []):
        m = ET.SubElement(e, "Marker", Time=repr(float(seconds)), Name=name, MarkerColor="ffe0c040")
        ET.SubElement(m, "JumpEvent", jumpEvent="0", jumpToWhat="0", jumpToSeconds="-1", jumpToSongUUID="")
        ET.SubElement(m, "TextEvent", textEvent="0", textShow="0", textFontHeight="60",
                      textColor="ffffffff", textEventDuration="3")
        ET.SubElement(m, "MidiEvent", midiEvent="0")
    ET.SubElement(e, "TimeLine", Type="0", Snap="1", Follow="1", Zoom="1")
    for t_index, track in enumerate(song.get("tracks", [])):
        ET.SubElement(e, "Track", UUID=str(uuid.uuid4()), Position=str(t_index), Name=track["name"],
                      Color=_colour(t_index + 2),
                      fileURL="file://" + urllib.parse.quote(track["file"]),
                      volume=str(track.get("volume", 0.757)), pan=str(track.get("pan", 0.5)),
                      sendA="0", sendB="0", phase="0", toggleMute="0", toggleSolo="0",
                      toggleEq="0", toggleDyn="0", OutputSubGroup=str(track.get("group", 0)))
    return song_uuid


def write_library(data_folder, set_lists, current=None):
    """Writes a library file in the program's own format.

    set_lists: [{"name", "notes", "songs": [song as add_song takes it]}].
    current: (set-list index, song index) selected at the next start.
    Returns the UUIDs, [(set-list uuid, [song uuids])].
    """
    os.makedirs(data_folder, exist_ok=True)
    root = ET.Element("TV2SetLists")
    global_element = ET.SubElement(root, "Global")
    uuids = []
    for sl in set_lists:
        sl_uuid = str(uuid.uuid4())
        sl_element = ET.SubElement(root, "SetList", Name=sl["name"], Notes=sl.get("notes", ""), UUID=sl_uuid)
        uuids.append((sl_uuid, [add_song(sl_element, song, position) for position, song in enumerate(sl["songs"])]))
    if current is not None:
        global_element.set("LastSelectedSetListUUID", uuids[current[0]][0])
        global_element.set("LastSelectedSongUUID", uuids[current[0]][1][current[1]])
    ET.ElementTree(root).write(os.path.join(data_folder, LIBRARY_FILE), encoding="UTF-8", xml_declaration=True)
    return uuids


def url_to_path(url):
    """The local path of a file:// URL as the library stores it."""
    return urllib.parse.unquote(url[len("file://"):]) if url and url.startswith("file://") else url


def read_library(data_folder):
    """The library file as an element tree, or None while it is missing or not whole."""
    path = os.path.join(data_folder, LIBRARY_FILE)
    try:
        return ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        return None


def write_device_settings(data_folder, outputs=16):
    """Chooses the JACK server's "system" device for the program, as the
    device page would store it."""
    os.makedirs(data_folder, exist_ok=True)
    mask = "1" * outputs
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
            '  <VALUE name="audioSetup">\n'
            '    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"\n'
            '                 audioDeviceRate="48000.0" audioDeviceBufSize="256" audioDeviceOutChans="%s"/>\n'
            '  </VALUE>\n'
            '  <VALUE name="shouldMuteInput" val="1"/>\n'
            '</PROPERTIES>\n') % mask
    with open(os.path.join(data_folder, "Tovrana2.settings"), "w") as f:
        f.write(text)


# ---------------------------------------------------------------------------
# Children that end with the walk

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _end_with_parent():
    """Runs in a child between fork and exec: the child gets SIGTERM when the
    walk ends, also when it is killed for its time limit, so no X server,
    JACK server or program outlives it (a JACK server left running keeps one
    of the few places the machine's JACK registry has)."""
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


# ---------------------------------------------------------------------------
# The session


class Session:
    """Xvfb + JACK dummy server + a fresh HOME, and the program inside them."""

    def __init__(self, app_path, workdir=None, screen=(1280, 900), jack_outputs=16, log=print):
        self.app_path = app_path
        self.log = log
        self.own_workdir = workdir is None
        self.workdir = workdir or tempfile.mkdtemp(prefix="tovrana-ui-")
        self.home = os.path.join(self.workdir, "home")
        self.data_folder = os.path.join(self.home, DATA_FOLDER)
        os.makedirs(self.home, exist_ok=True)
        self.screen = screen
        self.jack_outputs = jack_outputs
        self.jack_name = "tovrana-ui-%d-%s" % (os.getpid(), uuid.uuid4().hex[:6])
        self.display = None
        self.processes = []  # (name, Popen), stopped in reverse order
        self.app = None
        self.window = None
        self.page = None  # the page key last shown (see show_page)
        self.page_marks = {}  # page key: its PAGE_MARKS region as last seen on it

    # -- environment ------------------------------------------------------
    def env(self):
        e = dict(os.environ)
        e["HOME"] = self.home
        e["DISPLAY"] = self.display
        e["JACK_DEFAULT_SERVER"] = self.jack_name
        e["JACK_NO_START_SERVER"] = "1"
        e.pop("XAUTHORITY", None)
        return e

    def _spawn(self, name, command, env=None, log_name=None):
        log_path = os.path.join(self.workdir, (log_name or name) + ".log")
        log_file = open(log_path, "ab")
        p = subprocess.Popen(command, stdout=log_file, stderr=subprocess.STDOUT, env=env or self.env(),
                             start_new_session=True, preexec_fn=_end_with_parent)
        log_file.close()
        self.processes.append((name, p))
        return p

    def start(self):
        self._start_xvfb()
        self._start_jack()
        return self

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        log_file = open(os.path.join(self.workdir, "xvfb.log"), "ab")
        p = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                              "%dx%dx24" % self.screen, "-nolisten", "tcp"],
                             pass_fds=(write_end,), stdout=log_file, stderr=subprocess.STDOUT,
                             start_new_session=True, preexec_fn=_end_with_parent)
        log_file.close()
        os.close(write_end)
        self.processes.append(("Xvfb", p))
        number = b""
        deadline = time.monotonic() + 60
        with os.fdopen(read_end, "rb") as r:
            while not number.endswith(b"\n"):
                chunk = r.read(1)
                if not chunk:
                    break
                number += chunk
                if time.monotonic() > deadline:
                    break
        if not number.strip():
            raise RuntimeError("Xvfb did not start (see %s/xvfb.log)" % self.workdir)
        self.display = ":" + number.decode().strip()

    def _start_jack(self):
        # Synchronous: each cycle waits for every client (up to 2 s), so a
        # client that a loaded machine holds up delays the cycle instead of
        # losing it; a recording holds every cycle the program played.
        command = ["jackd", "--no-realtime", "--sync", "--timeout", "2000", "-n", self.jack_name,
                   "-d", "dummy", "-r", str(SAMPLE_RATE), "-p", "256", "-P", str(self.jack_outputs), "-C", "2"]
        last_port = "system:playback_%d" % self.jack_outputs
        # The machine's JACK registry holds a few servers at once (other
        # runs' too): a server that ends at once ("Too many servers") is
        # started again until another run's server has ended.
        deadline = time.monotonic() + 120
        while True:
            p = self._spawn("jackd", command)
            try:
                wait_for(lambda: p.poll() is not None or last_port in self.jack_ports(), 20, "the JACK server")
            except Timeout:
                pass
            if p.poll() is None and last_port in self.jack_ports():
                return
            self._stop_process("jackd", p)
            self.processes.remove(("jackd", p))
            if time.monotonic() > deadline:
                raise RuntimeError("the JACK server did not start within 2 minutes (see %s/jackd.log)" % self.workdir)
            time.sleep(1)

    def jack_ports(self):
        try:
            out = subprocess.run(["jack_lsp", "-s", self.jack_name], env=self.env(), capture_output=True,
                                 text=True, timeout=20).stdout
        except subprocess.TimeoutExpired:
            return []
        return [line.strip() for line in out.splitlines() if ":" in line and " " not in line.strip()]

    # -- the program --------------------------------------------------------
    def start_app(self, timeout=90):
        self.app = self._spawn("Tovrana2", [self.app_path], log_name="Tovrana2")
        self.window = None
        self.page = None
        self.window = wait_for(self._main_window, timeout, "the main window")
        # The editor is built when the window shows; wait until it is drawn.
        self.wait_until_settled(timeout=timeout)
        return self.window

    def _main_window(self):
        if self.app.poll() is not None:
            raise RuntimeError("the program ended at start-up with code %s (see %s/Tovrana2.log)"
                               % (self.app.returncode, self.workdir))
        ids = self.program_windows()
        best = None
        for wid in ids:
            g = self.geometry(wid)
            if g is None:
                continue
            if g[2] >= 600 and g[3] >= 450 and (best is None or g[2] * g[3] > best[1][2] * best[1][3]):
                best = (wid, g)
        if best is None or len(ids) != 1:
            return None  # the splash is still up, or the window not yet mapped
        return best[0]

    def program_windows(self):
        """The program's visible windows (the main window, choosers, boxes)."""
        return self.xdotool(["search", "--onlyvisible", "--pid", str(self.app.pid)], check=False).split()

    def geometry(self, wid=None):
        out = self.xdotool(["getwindowgeometry", "--shell", wid or self.window], check=False)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        try:
            return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])
        except (KeyError, ValueError):
            return None

    def editor_area(self):
        """Screen rectangle of the 1024 x 768 design, scaled uniformly and
        centred in the window below its title bar."""
        x, y, w, h = self.content_rect()
        scale = min(w / DESIGN_W, h / DESIGN_H)
        return x + (w - DESIGN_W * scale) / 2, y + (h - DESIGN_H * scale) / 2, scale

    # The framework draws the window's frame itself (no window manager runs):
    # a one-pixel border round a 26-pixel title bar and the content.
    border = 1
    title_bar_height = 26

    def content_rect(self):
        x, y, w, h = self.geometry()
        b, t = self.border, self.title_bar_height
        return x + b, y + b + t, w - 2 * b, h - 2 * b - t

    def to_screen(self, dx, dy):
        ox, oy, scale = self.editor_area()
        return int(round(ox + dx * scale)), int(round(oy + dy * scale))

    def xdotool(self, args, check=True):
        r = subprocess.run(["xdotool"] + args, env=self.env(), capture_output=True, text=True, timeout=60)
        if check and r.returncode != 0:
            raise RuntimeError("xdotool %s failed: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout

    def move_pointer(self, sx, sy):
        """Moves the pointer to a screen position and waits until it is
        there. "xdotool mousemove --sync" to where the pointer already is
        waits 15 s for a motion that never comes (a second click on the same
        control, such as Play and then stop), so that case is left out."""
        where = dict(item.split(":", 1) for item in self.xdotool(["getmouselocation"], check=False).split()
                     if ":" in item)
        if (where.get("x"), where.get("y")) != (str(sx), str(sy)):
            self.xdotool(["mousemove", "--sync", str(sx), str(sy)])

    def click_at(self, sx, sy, button=1, double=False):
        """A click at a screen position."""
        self.move_pointer(sx, sy)
        self.xdotool(["click"] + (["--repeat", "2", "--delay", "80"] if double else []) + [str(button)])

    def click(self, where, button=1, double=False):
        dx, dy = PLACES[where] if isinstance(where, str) else where
        self.click_at(*self.to_screen(dx, dy), button=button, double=double)

    def key(self, *names):
        self.focus()
        self.xdotool(["key", "--delay", "40"] + list(names))

    def type_text(self, text):
        self.focus()
        self.xdotool(["type", "--delay", "30", "--", text])

    def focus(self):
        self.xdotool(["windowfocus", "--sync", self.window], check=False)

    def capture(self, path=None, crop_to_window=True):
        """A PNG of the window (or of the screen), written to path; returns the path."""
        path = path or os.path.join(self.workdir, "capture-%s.png" % uuid.uuid4().hex[:8])
        args = ["import", "-display", self.display, "-window", "root"]
        if crop_to_window and self.window:
            args += ["-crop", "%dx%d+%d+%d" % self._crop(self.content_rect()), "+repage"]
        subprocess.run(args + [path], env=self.env(), check=True, capture_output=True, timeout=60)
        return path

    def thumbnail(self):
        """The window's content shrunk to 128 x 96 RGB bytes: enough to see
        a page change or a dialog, while labels that count (CPU, time) and
        meters change only a few of its pixels."""
        r = subprocess.run(["import", "-display", self.display, "-window", "root", "-crop",
                            "%dx%d+%d+%d" % self._crop(self.content_rect()), "+repage",
                            "-resize", "128x96!", "-depth", "8", "rgb:-"],
                           env=self.env(), capture_output=True, timeout=60)
        return r.stdout

    @staticmethod
    def difference(a, b):
        """Share of the thumbnails' bytes that differ by more than a little."""
        if a is None or b is None or len(a) != len(b) or not a:
            return 1.0
        return sum(1 for x, y in zip(a, b) if abs(x - y) > 24) / len(a)

    @staticmethod
    def _crop(rect):
        x, y, w, h = rect
        return w, h, x, y

    def wait_until_settled(self, timeout=30, quiet_for=0.3, tolerance=0.01):
        """Waits until the window stops changing (page slides, dialogs
        opening), apart from small changes such as counters and meters."""
        state = {"last": None, "since": time.monotonic()}

        def settled():
            now = self.thumbnail()
            if self.difference(now, state["last"]) > tolerance:
                state["last"], state["since"] = now, time.monotonic()
                return False
            return time.monotonic() - state["since"] >= quiet_for

        wait_for(settled, timeout, "the window to settle", interval=0.05)
        return state["last"]

    def press(self, where, timeout=60, expect_change=True):
        """Clicks a control once and waits until what it opens has settled.
        With expect_change the window must change within timeout, or a
        RuntimeError names the control: a busy program gets that long, and
        the click is never repeated, since a late one would land twice.
        Returns whether the window changed. The page shown is unknown
        afterwards (see show_page)."""
        self.page = None
        before = self.thumbnail()
        self.click(where)
        try:
            wait_for(lambda: self.difference(self.thumbnail(), before) > 0.01, timeout if expect_change else 1.5,
                     "a change on screen after pressing %s" % (where,), 0.1)
        except Timeout:
            if expect_change:
                raise RuntimeError("pressing %s changed nothing within %g s" % (where, timeout))
            self.wait_until_settled(timeout)
            return False
        self.wait_until_settled(timeout)
        return True

    def tap(self, where, timeout=30):
        """Clicks a control whose change is small (a switch, a list item)
        and waits until the window is still."""
        self.click(where)
        self.wait_until_settled(timeout)

    def design_rect(self, x, y, w, h):
        """A rectangle of the design in screen pixels."""
        left, top = self.to_screen(x, y)
        right, bottom = self.to_screen(x + w, y + h)
        return left, top, right - left, bottom - top

    def shows_page(self, key):
        """Whether the page's mark (PAGE_MARKS) looks as it did when the page
        was last shown; None while that is not known yet."""
        seen = self.page_marks.get(key)
        if seen is None:
            return None
        return self.difference(self.region(self.design_rect(*PAGE_MARKS[key])), seen) <= 0.02

    def show_page(self, key, timeout=120):
        """Shows a page with its key in the bottom menu, pressed once, and
        waits until the page is there: its mark looks as it did the last
        time it was shown, or, the first time, the window has changed from
        the page before (or, with that page unknown, has settled). A program
        that is busy gets the whole timeout to show the page; a key that
        never shows it is the program's fault, and is not pressed again.
        Nothing is pressed when the page is shown already."""
        if self.page == key or self.shows_page(key):
            self.page = key
            return
        known = self.shows_page(key) is not None
        before = self.thumbnail()
        self.click(key)
        if known:
            try:
                wait_for(lambda: self.shows_page(key), timeout,
                         "the %s page after its key was pressed (once, %g s ago)" % (key, timeout), 0.2)
            except Timeout as lost:
                self.fail_after_second_press(lost, key, lambda: self.shows_page(key), ("showed it", "show it"))
            self.wait_until_settled(timeout)
            changed = True
        elif self.page is not None:
            wait_for(lambda: self.difference(self.thumbnail(), before) > 0.01, timeout,
                     "a change on screen after the page key %s was pressed (once)" % key, 0.1)
            self.wait_until_settled(timeout)
            changed = True
        else:
            changed = self.press_settles(before, timeout)
        self.page = key
        if changed and key in PAGE_MARKS and not known:
            self.page_marks[key] = self.region(self.design_rect(*PAGE_MARKS[key]))

    def fail_after_second_press(self, lost, where, done, effect, timeout=30):
        """For a press whose effect never came (lost, its Timeout): still a
        failure, but a second press first tells a press the program never
        got from a control that no longer works. done() tells the effect;
        effect names it as (past, plain), such as ("showed it", "show it").
        Raises lost's Timeout with what the second press did."""
        self.click(where)
        try:
            wait_for(done, timeout, "the effect of a second press", 0.2)
            second = "a second press %s" % effect[0]
        except Timeout:
            second = "a second press did not %s either" % effect[1]
        raise Timeout("%s; %s" % (lost, second)) from None

    def press_settles(self, before, timeout):
        """After a click whose effect is not known: waits briefly for a
        change, then until the window is still. Returns whether it changed."""
        try:
            wait_for(lambda: self.difference(self.thumbnail(), before) > 0.01, 1.5, "a change", 0.1)
            changed = True
        except Timeout:
            changed = False
        self.wait_until_settled(timeout)
        return changed

    def region(self, rect, size=(64, 32)):
        """A screen rectangle (x, y, w, h) shrunk to size, as RGB bytes."""
        r = subprocess.run(["import", "-display", self.display, "-window", "root", "-crop",
                            "%dx%d+%d+%d" % self._crop(rect), "+repage",
                            "-resize", "%dx%d!" % size, "-depth", "8", "rgb:-"],
                           env=self.env(), capture_output=True, timeout=60)
        return r.stdout

    def wait_region_changed(self, rect, before, timeout, what, quiet_for=0.4):
        """Waits until a screen rectangle differs from before and has then
        stayed the same for quiet_for seconds."""
        state = {"last": None, "since": 0.0}

        def changed_and_still():
            now = self.region(rect)
            if self.difference(now, before) <= 0.005:
                return False
            if self.difference(now, state["last"]) > 0.005:
                state["last"], state["since"] = now, time.monotonic()
                return False
            return time.monotonic() - state["since"] >= quiet_for

        wait_for(changed_and_still, timeout, what, interval=0.1)

    def choose_files(self, chooser, folder, timeout=30):
        """Picks every file of folder in the framework's own file chooser
        (the program's chooser when no desktop chooser is installed), a
        window of 600 x 500 pixels: the folder typed into its path box, the
        first file of the list clicked, Shift+End to the last, then Open.
        Waits until the chooser has closed."""
        x, y, w, h = self.geometry(chooser)
        path_box = (x + 260, y + 61)
        list_rect = (x + 22, y + 84, w - 44, 66)  # the first three rows
        first_row = (x + 200, y + 94)
        open_button = (x + w - 57, y + h - 24)

        listed = self.region(list_rect)
        self.click_at(*path_box)
        self.xdotool(["key", "--delay", "40", "ctrl+a"])
        self.xdotool(["type", "--delay", "20", "--", folder])
        self.xdotool(["key", "Return"])
        self.wait_region_changed(list_rect, listed, timeout, "the chooser to list %s" % folder)

        self.click_at(*first_row)
        self.xdotool(["key", "--delay", "40", "shift+End"])
        self.click_at(*open_button)
        closed = lambda: chooser not in self.program_windows()
        try:
            wait_for(closed, 60, "the file chooser to close after Open", 0.2)
        except Timeout:
            # Seen once in about twenty walks beside stress-ng: the
            # framework's chooser, idle, still drawing Open pressed a minute
            # after the click (the release never reached the button). A
            # second click completes it; it is logged with a capture, and
            # it cannot land twice: the chooser was still there.
            path = self.capture(os.path.join(self.workdir, "chooser-open-stuck.png"), crop_to_window=False)
            self.log("the file chooser's Open took no effect in 60 s (capture %s); clicking it again" % path)
            self.click_at(*open_button)
            wait_for(closed, 60, "the file chooser to close after Open was clicked twice", 0.2)

    def library(self):
        return read_library(self.data_folder)

    def record(self, ports, seconds, path):
        """Records the given JACK ports with jack_rec; returns the Popen
        (wait() on it), the file is written when it ends."""
        command = ["jack_rec", "-f", path, "-d", str(seconds), "-b", "16"] + list(ports)
        return subprocess.Popen(command, env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    # A second JACK client beside the program: jack_simple_client's steady
    # 240 Hz sine on "reference:output1". Recorded in the same take as the
    # program, it tells a take the server spoiled (both silent) from one the
    # program spoiled (the reference sounds, the program does not).
    REFERENCE_PORT = "reference:output1"
    REFERENCE_HZ = 240

    def start_reference_tone(self, timeout=30):
        self._spawn("reference", ["jack_simple_client", "reference"])
        wait_for(lambda: self.REFERENCE_PORT in self.jack_ports(), timeout, "the reference tone's port")

    def jack_late_cycles(self):
        """How many times so far the JACK server reported a client that had
        not finished its cycle, by client and state, from its log:
        {(client, state): count}."""
        counts = {}
        try:
            with open(os.path.join(self.workdir, "jackd.log"), errors="replace") as f:
                for line in f:
                    if "was not finished" not in line:
                        continue
                    # "JackEngine::XRun: client = NAME was not finished, state = STATE"
                    client = line.split("client = ", 1)[1].split(" was not finished", 1)[0]
                    state = line.rsplit("state = ", 1)[-1].strip()
                    counts[(client, state)] = counts.get((client, state), 0) + 1
        except (OSError, IndexError):
            pass
        return counts

    def app_output_ports(self):
        return [p for p in self.jack_ports() if p.split(":", 1)[0] not in ("system", "jackrec", "reference")
                and ("out" in p.split(":", 1)[1].lower())]

    def quit_app(self, timeout=60):
        """Quits as a user would, with the window's close button; SIGTERM
        (which quits the same way) if the window does not go."""
        if self.app is None or self.app.poll() is not None:
            return self.app.returncode if self.app else None
        x, y, w, h = self.geometry()
        t = self.title_bar_height
        try:
            self.click_at(x + w - self.border - t // 2, y + self.border + t // 2)
        except RuntimeError:
            pass  # SIGTERM below
        try:
            wait_for(lambda: self.app.poll() is not None, timeout, "the program to quit")
        except Timeout:
            self.app.send_signal(signal.SIGTERM)
            wait_for(lambda: self.app.poll() is not None, timeout, "the program to quit on SIGTERM")
        return self.app.returncode

    def write_program_stacks(self, path=None):
        """Writes the backtraces of every thread of the running program (gdb,
        when it is installed) beside the session's logs, for a step that
        timed out: they tell a program that is busy from one that waits
        for itself. Returns the path, or None."""
        if self.app is None or self.app.poll() is not None or shutil.which("gdb") is None:
            return None
        path = path or os.path.join(self.workdir, "Tovrana2-threads.txt")
        with open(path, "w") as out:
            subprocess.run(["gdb", "-p", str(self.app.pid), "-batch", "-nx", "-ex", "set pagination off",
                            "-ex", "thread apply all bt"], stdout=out, stderr=subprocess.STDOUT, timeout=120)
        return path

    def write_window_tree(self, path=None):
        """Writes the X display's window tree (xwininfo, when installed)
        beside the session's logs: which windows lay over the program's
        when a click or key went nowhere. Returns the path, or None."""
        if self.display is None or shutil.which("xwininfo") is None:
            return None
        path = path or os.path.join(self.workdir, "windows.txt")
        with open(path, "w") as out:
            subprocess.run(["xwininfo", "-root", "-tree", "-display", self.display], stdout=out,
                           stderr=subprocess.STDOUT, timeout=60)
        return path

    def report_failure(self):
        """Prints where the window's capture, the program's thread stacks and
        the window tree at a failure were written; what cannot be taken is
        left out."""
        for what, write in (("window", lambda: self.capture(os.path.join(self.workdir, "failure.png"))),
                            ("the program's threads", self.write_program_stacks),
                            ("the windows", self.write_window_tree)):
            try:
                path = write()
                if path:
                    print("%s at the failure: %s" % (what, path))
            except Exception:
                pass

    # -- shutting down --------------------------------------------------------
    def _stop_process(self, name, p, grace=None):
        # A JACK server killed before it has left the machine's registry
        # keeps its place there for good: it gets longer to end on SIGTERM.
        grace = grace if grace is not None else (60 if name == "jackd" else 10)
        if p.poll() is not None:
            return
        try:
            os.killpg(p.pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        try:
            p.wait(grace)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()

    def close(self, keep_workdir=False):
        for name, p in reversed(self.processes):
            self._stop_process(name, p)
        self.processes = []
        if self.own_workdir and not keep_workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close(keep_workdir=exc[0] is not None)
        return False
