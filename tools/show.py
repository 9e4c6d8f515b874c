#!/usr/bin/env python3
"""A whole show played through the real Tovrana 2 and checked without ears.

In a fresh HOME the script generates a set list whose songs carry generated
stems (one steady tone per stem, its frequency naming song and stem; 48 kHz
and 44.1 kHz WAV, FLAC and MP3, the FLAC and MP3 of one song imported through
the mixer's + FILES), routed to subgroups on different output pairs of a JACK
dummy server with 16 outputs; count-in, a vamp, stop, text and "next song"
markers, a MIDI file through the built-in synthesiser, a video, delay and
reverb on some songs and off on the next. It then starts the program and
plays the show only through the program's window: keys (Space, End, Page
Down / Page Up), the on-screen keys and sliders, the timeline and the marker
editor. The program's 16 outputs and a reference client are recorded with
jack_rec for the whole show; afterwards the recording and the program's own
state are checked:

- each song starts at pitch 0 and speed 1 (its tones at their frequencies),
  except the one transposed +2 and slowed to 0.9 on the main page, and no
  tone of an earlier song (its stems, delay or reverb) sounds on any output
  after a song's first 100 ms;
- each stem sounds on its subgroup's pair at its faders' level and on no
  other pair;
- every vamp pass has the same length in samples and none has a gap; the
  count-in's clicks and the song's first beat are one beat apart, and the
  song's clicks stay on its beats;
- stops stop at their marker; the text marker shows its text; the video
  page shows the frame of the music's position;
- no silence longer than one block where the show should sound, and no
  cycle of the program's that the JACK server found unfinished; the cycles
  its driver ended after their time (a loaded machine: the synchronous
  server waits for them, nothing is lost) and the longest cycle, timed by a
  client of its own, are reported;
- after quitting and starting again, set list, songs, markers and routing
  are as they were saved.

Every stem also carries a position code on its own pair: a 40 ms burst at
each second + 0.25 s of the song, its frequency the second's number, which
places every song's start, its jumps and its stops to the sample.

  tools/show.py --app build/Source/Tovrana2 --showkit build/tests/tovrana_showkit
      the 12-song show at full length (about 20 minutes); the summary table
      per song is printed and written beside the recording, which is kept
  tools/show.py --short ...
      the same show with 4 songs of 8-12 s (the suite's EndToEnd.ShortShow)
  tools/show.py --showkit ... [--short] --analyse WORKDIR
      checks again the show a run kept in WORKDIR, without playing it

Exit code: 0 passed, 1 failed, 77 when a tool it needs is missing.
"""

import argparse
import json
import math
import os
import signal
import struct
import subprocess
import sys
import time
import traceback
import urllib.parse
import uuid
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import uidriver as ui  # noqa: E402

try:
    import numpy as np
except ImportError:  # a Python of its own (pyenv) may lack it; Debian's has it from tools/setup.sh
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") \
            and not os.environ.get("TOVRANA_SHOW_REEXEC"):
        os.environ["TOVRANA_SHOW_REEXEC"] = "1"
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    np = None

SKIP = 77
RATE = ui.SAMPLE_RATE
BLOCK = 256  # the JACK server's period: the program's block
OUTPUTS = 16
FADER_UNITY = 0.757
CUE_GROUP, CLICK_GROUP, FX_GROUP, SYNTH_GROUP = 5, 6, 7, 4  # groups 6, 7, 8 and 5
STEM_GROUPS = 4  # stems go to groups 1..4 (outputs 1..8)
CUE_BASE_HZ, CUE_STEP_HZ, CUE_CODES = 6000, 200, 16
CUE_OFFSET, CUE_SECONDS = 0.25, 0.04
SYNTH_NOTE = 96  # C7
SYNTH_HZ = 440.0 * 2 ** ((SYNTH_NOTE - 69) / 12.0)
TRANSPOSE, SLOW = 2, 0.9
TEXT = "SHOW TEXT"
TEXT_COLOUR = "ffc9ff9e"  # the text and marker palette's light green
VIDEO_FPS = 25


def fader_gain(position):
    """The mixer's fader law (Source/dsp/MixerLaws.h)."""
    db = 78.0 * position ** 0.2857143 - 72.0
    return 0.0 if db <= -72.0 else 10.0 ** (db / 20.0)


def stem_hz(song, stem):
    """Each song has a band of its own, 24 Hz between its stems (a multiple
    of the 4 Hz of a quarter second's spectrum), 64 Hz between bands."""
    return 200 + 424 * song + 24 * stem


def juce_block_text(data):
    """A byte block as the library stores it (the framework's own base-64:
    the size, a dot, then six bits a character, least significant first)."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    value = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(table[(value >> (6 * i)) & 63] for i in range(chars)))


def delay_block(on):
    # level, time (x 5000 ms), feedback, spread, low-pass, high-pass, drive, mod rate, mod amount, on, sync
    return struct.pack("<9f2B2x", 0.5, 0.06, 0.5, 0.0, 10000.0, 20.0, 0.0, 0.1, 0.0, 1 if on else 0, 0)


def reverb_block(on):
    # level, decay, damping, diffusion, pre-delay, size, high shelf, low shelf, on
    return struct.pack("<8fB3x", 0.5, 0.7, 0.5, 0.5, 0.1, 0.7, 0.1, 0.9, 1 if on else 0)


# ---------------------------------------------------------------------------
# The show's plan


class Song:
    def __init__(self, index, length, stems, tempo=120.0):
        self.index = index
        self.name = "Song %02d" % (index + 1)
        self.length = length
        self.tempo = tempo
        self.stems = stems  # [{"name", "hz", "amp", "group", "volume", "format", "send"}]
        self.imports = []  # stems imported through + FILES (format flac / mp3), group 1, fader 0.757
        self.effects = False
        self.count_in = 0
        self.markers = []  # [{"time", "name", ...}]
        self.midi = False
        self.video = False
        self.transposed = False
        self.uuid = str(uuid.uuid4())
        self.rate = RATE

    def marker(self, kind):
        return next((m for m in self.markers if m.get("kind") == kind), None)

    def group_volume(self, group):
        return {0: 0.757, 1: 0.70, 2: 0.65, 3: 0.757}.get(group, FADER_UNITY)

    def all_stems(self):
        return self.stems + self.imports


def plan_show(short, seconds):
    """The songs and what each carries. The first four songs hold the
    features; in the long show songs 5-12 follow with 4 to 16 stems each."""
    count = 4 if short else 12
    lengths = [10, 12, 9, 10] if short else [seconds] * count
    stem_counts = [4, 5, 6, 4] if short else [6, 5, 8, 4, 16, 7, 10, 4, 12, 9, 14, 5]
    songs = []
    volumes = [0.757, 0.70, 0.62, 0.757, 0.68]
    for i in range(count):
        stems = []
        for k in range(stem_counts[i]):
            stems.append({"name": "S%02d stem %02d" % (i + 1, k + 1), "hz": stem_hz(i, k), "amp": 0.1,
                          "group": k % STEM_GROUPS, "volume": volumes[k % len(volumes)],
                          "format": "wav", "send": 0.0})
        songs.append(Song(i, lengths[i], stems))
    s1, s2, s3, s4 = songs[:4]

    # Song 1: a one-bar count-in with the click, a text marker, a vamp (2 s
    # jumping back, left by switching its jump off after 3 passes), delay and
    # reverb on, a stop marker before its end.
    s1.count_in = 1
    s1.effects = True
    s1.stems[0]["send"] = s1.stems[1]["send"] = 0.6
    vamp_a = 3.0
    s1.markers = [{"time": 1.0, "name": "Text", "kind": "text"},
                  {"time": vamp_a, "name": "Vamp", "kind": "vamp_start"},
                  {"time": vamp_a + 2.0, "name": "Vamp end", "kind": "vamp_jump", "to": vamp_a},
                  {"time": s1.length - 1.5 if short else s1.length - 5.0, "name": "Stop", "kind": "stop"}]
    # Song 2: the MIDI file through the synthesiser and the video; effects on;
    # a stop marker (the video page is looked at there), then a "next song"
    # marker to song 4.
    s2.midi = s2.video = True
    s2.effects = True
    s2.stems[0]["send"] = 0.6
    s2.markers = [{"time": 4.0, "name": "Stop for video", "kind": "stop"},
                  {"time": 7.0 if short else s2.length - 5.0, "name": "To song 4", "kind": "next", "song": 3}]
    # Song 3: chosen out of order with Page Up, played transposed +2 and at
    # 0.9; 44.1 kHz stems, a FLAC and an MP3 imported; effects off.
    s3.transposed = True
    s3.rate = 44100
    s3.imports = [{"name": "S03 flac", "hz": stem_hz(2, len(s3.stems)), "amp": 0.1, "group": 0,
                   "volume": FADER_UNITY, "format": "flac", "send": 0.0},
                  {"name": "S03 mp3", "hz": stem_hz(2, len(s3.stems) + 1), "amp": 0.1, "group": 0,
                   "volume": FADER_UNITY, "format": "mp3", "send": 0.0}]
    # Song 4: effects on again (the tails of song 2 must not reach it).
    s4.effects = True
    s4.stems[0]["send"] = s4.stems[1]["send"] = 0.6
    for n, song in enumerate(songs[4:], start=4):
        song.effects = n % 2 == 0
        if song.effects:
            song.stems[0]["send"] = 0.6
        if n % 3 == 1:
            song.count_in = 1
        if n % 4 == 2:
            song.markers = [{"time": 2.0, "name": "Text", "kind": "text"}]
    return songs


# ---------------------------------------------------------------------------
# Generation


def write_wav(path, channels_data, rate):
    """16-bit PCM, channels_data a numpy array (channels, frames) in -1..1."""
    import wave
    data = np.clip(np.round(channels_data.T * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(channels_data.shape[0])
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


def tone(hz, seconds, amp, rate, fade=0.01):
    n = int(round(seconds * rate))
    t = np.arange(n) / rate
    x = amp * np.sin(2 * np.pi * hz * t)
    f = min(int(fade * rate), n // 2)
    ramp = np.arange(f) / max(f, 1)
    x[:f] *= ramp
    x[n - f:] *= ramp[::-1]
    return x


def cue_signal(seconds, rate):
    """The position code: at each whole second n + 0.25 s a 40 ms burst at
    6000 + 200 * (n mod 16) Hz, starting at its crest so that its first
    sample marks it."""
    n = int(round(seconds * rate))
    x = np.zeros(n)
    length = int(CUE_SECONDS * rate)
    t = np.arange(length) / rate
    for second in range(int(seconds)):
        start = int(round((second + CUE_OFFSET) * rate))
        if start + length > n:
            break
        hz = CUE_BASE_HZ + CUE_STEP_HZ * (second % CUE_CODES)
        x[start:start + length] = 0.3 * np.cos(2 * np.pi * hz * t)
    return x


def generate(workdir, data_folder, songs, showkit, log):
    """Writes the stems, the MIDI file, the video and the library file."""
    music = os.path.join(workdir, "home", "Music")
    os.makedirs(music, exist_ok=True)
    for song in songs:
        folder = os.path.join(music, song.name)
        os.makedirs(folder, exist_ok=True)
        for stem in song.stems:
            x = tone(stem["hz"], song.length, stem["amp"], song.rate)
            stem["file"] = os.path.join(folder, stem["name"] + ".wav")
            write_wav(stem["file"], np.vstack([x, x]), song.rate)
        song.cue_file = os.path.join(folder, "cue.wav")
        write_wav(song.cue_file, cue_signal(song.length, RATE)[None, :], RATE)
        if song.imports:
            song.import_folder = os.path.join(music, song.name + " imports")
            os.makedirs(song.import_folder, exist_ok=True)
            for stem in song.imports:
                x = tone(stem["hz"], song.length, stem["amp"], RATE)
                wav = os.path.join(workdir, stem["name"] + ".wav")
                write_wav(wav, np.vstack([x, x]), RATE)
                if stem["format"] == "flac":
                    stem["file"] = os.path.join(song.import_folder, stem["name"] + ".flac")
                    subprocess.run([showkit, "flac", wav, stem["file"]], check=True)
                else:
                    stem["file"] = os.path.join(song.import_folder, stem["name"] + ".mp3")
                    subprocess.run(["lame", "--quiet", "-b", "192", wav, stem["file"]], check=True)
        if song.midi:
            song.midi_file = os.path.join(folder, "song.mid")
            subprocess.run([showkit, "midi", song.midi_file, str(song.length), str(SYNTH_NOTE)], check=True)
        if song.video:
            song.video_file = os.path.join(folder, "video.mp4")
            subprocess.run([showkit, "video", song.video_file, str(song.length + 1), str(VIDEO_FPS)], check=True)
    write_library(data_folder, songs)
    write_globals(data_folder)
    ui.write_device_settings(data_folder, outputs=OUTPUTS)
    log("generated %d songs, %d stems" % (len(songs), sum(len(s.all_stems()) for s in songs)))


def file_url(path):
    return "file://" + urllib.parse.quote(path)


def write_library(data_folder, songs):
    os.makedirs(data_folder, exist_ok=True)
    root = ET.Element("TV2SetLists")
    set_list_uuid = str(uuid.uuid4())
    ET.SubElement(root, "Global", LastSelectedSetListUUID=set_list_uuid, LastSelectedSongUUID=songs[0].uuid)
    sl = ET.SubElement(root, "SetList", Name="The Show", Notes="", UUID=set_list_uuid)
    for song in songs:
        e = ET.SubElement(sl, "Song", UUID=song.uuid, Position=str(song.index + 1), Name=song.name, Notes="",
                          Color="ff054fb9", Tempo="%.1f" % song.tempo, divBars="4", divBeats="4",
                          maxLength="0.0", FX1toFX2="0.0", EffectSubOutput=str(FX_GROUP),
                          MetronomeSubOutput=str(CLICK_GROUP), MetronomeCountIn=str(song.count_in),
                          MetronomeSwitch="1" if song.count_in else "0")
        if song.video:
            e.set("videoURL", file_url(song.video_file))
            e.set("videoEnable", "1")
        if song.midi:
            e.set("midifileURL", file_url(song.midi_file))
        for g in range(8):
            ET.SubElement(e, "SubGroup", ID=str(g), Name="Group %d" % (g + 1), Volume=repr(song.group_volume(g)),
                          toggleMute="0", Channel1=str(2 * g), Channel2=str(2 * g + 1), PitchShiftDefeat="0")
        ET.SubElement(e, "Cursor", Position="0.0")
        for m in song.markers:
            me = ET.SubElement(e, "Marker", Time=repr(float(m["time"])), Name=m["name"], MarkerColor="fff64c6b")
            kind = m["kind"]
            jump = {"vamp_jump": ("1", "0", repr(float(m.get("to", -1))), ""),
                    "stop": ("1", "2", "-1.0", ""),
                    "next": ("1", "1", "-1.0", songs[m["song"]].uuid if "song" in m else "")}.get(kind, ("0", "0", "-1.0", ""))
            ET.SubElement(me, "JumpEvent", jumpEvent=jump[0], jumpToWhat=jump[1], jumpToSeconds=jump[2],
                          jumpToSongUUID=jump[3])
            te = ET.SubElement(me, "TextEvent", textEvent="1" if kind == "text" else "0", textShow="1",
                               textFontHeight="60", textColor=TEXT_COLOUR, textEventDuration="3")
            te.text = TEXT if kind == "text" else ""
            ET.SubElement(me, "MidiEvent", midiEvent="0")
        ET.SubElement(e, "TimeLine", Type="0", Snap="1", Follow="1", Zoom="1")
        tracks = song.stems + [{"name": "Position code", "file": song.cue_file, "group": CUE_GROUP,
                                "volume": FADER_UNITY, "send": 0.0}]
        for position, stem in enumerate(tracks, start=1):
            ET.SubElement(e, "Track", UUID=str(uuid.uuid4()), Position=str(position), Name=stem["name"],
                          Color="ff404040", fileURL=file_url(stem["file"]), volume=repr(stem["volume"]),
                          pan="0.5", sendA=repr(stem["send"]), sendB=repr(stem["send"]), phase="0",
                          toggleMute="0", toggleSolo="0", toggleEq="0", toggleDyn="0",
                          OutputSubGroup=str(stem["group"]))
        e.set("FX1Data", juce_block_text(delay_block(song.effects)))
        e.set("FX2Data", juce_block_text(reverb_block(song.effects)))
    ET.ElementTree(root).write(os.path.join(data_folder, ui.LIBRARY_FILE), encoding="UTF-8", xml_declaration=True)


def write_globals(data_folder):
    """The synthesiser into group 5; everything else at its default
    (continuous playback is switched on with its key during the show)."""
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
            '  <VALUE name="MidifileGMSynthGroup" val="%d"/>\n'
            '</PROPERTIES>\n') % (SYNTH_GROUP + 1)  # stored from 1
    with open(os.path.join(data_folder, "Tovrana2.globals"), "w") as f:
        f.write(text)


# ---------------------------------------------------------------------------
# Playing the show through the window


class Listener:
    """The driver's ears: the end of the recording that jack_rec is still
    writing, read as it grows. It tells which song sounds and where in it
    (from the position code), so the driver acts at a song's position and
    waits for a song or a stop instead of guessing from the clock."""

    def __init__(self, path, songs, channels=OUTPUTS + 1):
        self.path = path
        self.songs = songs
        self.channels = channels
        self.offset = None

    def _data_offset(self):
        with open(self.path, "rb") as f:
            head = f.read(4096)
        pos = 12
        while pos + 8 <= len(head):
            cid, size = head[pos:pos + 4], struct.unpack("<I", head[pos + 4:pos + 8])[0]
            if cid == b"data":
                return pos + 8
            pos += 8 + size + (size & 1)
        return None

    def tail(self, seconds):
        """The last seconds of the recording, (channels, frames), or None."""
        if self.offset is None:
            if not os.path.exists(self.path):
                return None
            self.offset = self._data_offset()
            if self.offset is None:
                return None
        frame = 2 * self.channels
        size = os.path.getsize(self.path)
        frames = (size - self.offset) // frame
        want = min(frames, int(seconds * RATE))
        if want < QUARTER:
            return None
        with open(self.path, "rb") as f:
            f.seek(self.offset + (frames - want) * frame)
            raw = f.read(want * frame)
        x = np.frombuffer(raw[:len(raw) // frame * frame], dtype="<i2").astype(np.float32) / 32768.0
        self.frames = frames  # the recording's length at this read
        return x.reshape(-1, self.channels).T

    def song_now(self):
        """The song whose tones the last quarter second holds, or None."""
        x = self.tail(0.3)
        if x is None:
            return None
        sp = spectra(x[:2 * STEM_GROUPS, x.shape[1] - QUARTER:])
        best, best_level = None, 0.01
        for song in self.songs:
            levels = [max(level_at(sp[2 * st["group"]], st["hz"] * f) for f in (1.0, transposition()))
                      for st in song.all_stems()]
            level = float(np.median(levels))
            if level > best_level:
                best, best_level = song, level
        return best

    def silent(self, seconds=0.6):
        x = self.tail(seconds)
        return x is not None and x.shape[1] >= int(seconds * RATE) - 1 and float(np.abs(x[:OUTPUTS]).max()) < 1e-4

    def last_code(self, seconds=1.2):
        """(code, seconds since its burst) of the newest position-code burst."""
        x = self.tail(seconds)
        if x is None:
            return None
        cue = x[2 * CUE_GROUP]
        above = np.flatnonzero(np.abs(cue) > 0.05)
        if len(above) == 0:
            return None
        # the start of the newest burst
        gaps = np.flatnonzero(np.diff(above) > int(0.1 * RATE))
        start = above[gaps[-1] + 1] if len(gaps) else above[0]
        seg = cue[start:start + int(0.035 * RATE)]
        if len(seg) < int(0.03 * RATE):
            return None
        sp = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), n=8192))
        hz = np.argmax(sp) * RATE / 8192
        return Analysis.code_of(hz), (x.shape[1] - start) / RATE, self.frames - (x.shape[1] - start)


class Show:
    def __init__(self, session, songs, showkit, log):
        self.s = session
        self.songs = songs
        self.showkit = showkit
        self.log = log
        self.events = []  # (wall seconds since the recording started, what)
        self.recorder = None
        self.record_started = None
        self.text_capture = None
        self.video_capture = None
        self.video_position = None
        self.library_before_quit = None
        self.faults = []  # what the driver found the program would not do
        self.clock = None
        self.cycles = {}

    def note(self, what):
        t = time.monotonic() - self.record_started if self.record_started else 0.0
        self.events.append((t, what))
        self.log("show: %s" % what)

    # -- helpers --------------------------------------------------------------
    def wait(self, seconds):
        time.sleep(seconds)

    def press_key(self, name):
        self.s.key(name)

    def song_name_region(self):
        """The end of the song's name on the main page, where its number is."""
        return self.s.design_rect(96, 108, 60, 34)

    def wait_song_shown(self, before, what):
        ui.wait_for(lambda: self.s.difference(self.s.region(self.song_name_region()), before) > 0.02, 60,
                    what, 0.2)

    def type_slider_value(self, place, value):
        """A long press on a slider of the main page opens its typed entry;
        the value is typed and confirmed with Return."""
        sx, sy = self.s.to_screen(*place)
        self.s.move_pointer(sx, sy)
        self.s.xdotool(["mousedown", "1"])
        time.sleep(1.6)
        self.s.xdotool(["mouseup", "1"])
        self.s.wait_until_settled()
        self.s.key("ctrl+a")
        self.s.type_text(value)
        self.s.key("Return")
        self.s.wait_until_settled()

    def timeline_click(self, seconds, song, double=False):
        x = ui.timeline_x(seconds, song.length)
        self.s.click((x, 40), double=double)
        self.s.wait_until_settled()

    # -- the evening ------------------------------------------------------------
    def start_recording(self, seconds):
        ports = ["Tovrana2:out_%d" % n for n in range(1, OUTPUTS + 1)]
        have = self.s.app_output_ports()
        missing = [p for p in ports if p not in have]
        if missing:
            raise AssertionError("the program has no output ports %s (has %s)" % (missing[:3], have[:4]))
        self.recording = os.path.join(self.s.workdir, "show.wav")
        self.late_before = self.s.jack_late_cycles()
        self.driver_late_before = len(self.driver_late_cycles())
        self.recorder = self.s.record(ports + [self.s.REFERENCE_PORT], seconds, self.recording)
        self.record_started = time.monotonic()
        ui.wait_for(lambda: any(p.startswith("jackrec:") for p in self.s.jack_ports()), 30, "the recorder's ports")
        self.clock = self.s._spawn("clock", [self.showkit, "clock", "showclock"])
        self.note("recording")

    def stop_recording(self):
        time.sleep(1.0)
        if self.recorder.poll() is None:
            self.recorder.send_signal(signal.SIGTERM)
            try:
                self.recorder.wait(30)
            except subprocess.TimeoutExpired:
                self.recorder.kill()
                self.recorder.wait()
        late = self.s.jack_late_cycles()
        self.late = {"%s %s" % k: v - self.late_before.get(k, 0) for k, v in late.items()
                     if v > self.late_before.get(k, 0)}
        self.cycles = self.read_clock()
        late_by = self.driver_late_cycles()[self.driver_late_before:]
        self.cycles["server_late_cycles"] = len(late_by)
        self.cycles["server_latest_us"] = max(late_by, default=0)

    def driver_late_cycles(self):
        """How late, in microseconds, each cycle the server's driver finished
        after its time was (its "XRun" lines): with a synchronous server the
        cycle waited for every client and nothing was lost, but the machine
        did not keep up with the clock there."""
        late = []
        try:
            with open(os.path.join(self.s.workdir, "jackd.log"), errors="replace") as f:
                for line in f:
                    if "JackTimedDriver::Process XRun = " in line:
                        late.append(int(line.rsplit("= ", 1)[1].split()[0]))
        except (OSError, ValueError, IndexError):
            pass
        return late

    def read_clock(self):
        """The cycles' timing the clock client measured while the show played:
        {"cycles", "longest_us", "period_us", "over_two_periods", "xruns"}."""
        if self.clock.poll() is None:
            self.clock.send_signal(signal.SIGTERM)
            try:
                self.clock.wait(30)
            except subprocess.TimeoutExpired:
                self.clock.kill()
                self.clock.wait()
        with open(os.path.join(self.s.workdir, "clock.log"), errors="replace") as f:
            for line in f:
                words = line.split()
                if words[:1] == ["cycles"]:
                    return {k: int(v) for k, v in zip(words[::2], words[1::2])}
        self.faults.append("the clock client measured no cycles (see clock.log)")
        return {}

    def play(self, total_seconds):
        s1, s2, s3, s4 = self.songs[:4]
        self.s.show_page("Home")
        # Continuous playback on, with its key; the option is saved within 3 s.
        self.press_key("End")
        ui.wait_for(lambda: 'name="ContinuousPlayback" val="1"' in open(
            os.path.join(self.s.data_folder, "Tovrana2.globals")).read(), 30, "continuous playback saved on")
        self.log("continuous playback on")

        self.import_stems(s3)
        self.prepare_vamp_leave(s1)
        self.start_recording(total_seconds)
        self.ears = Listener(self.recording, self.songs)
        time.sleep(1.0)

        # Song 1 with Space on the marker editor page: count-in, text, vamp, stop.
        self.press_key("space")
        self.note("play %s" % s1.name)
        self.wait_burst(s1, s1.marker("text")["time"] + 0.5, 60)
        self.text_capture = self.s.capture(os.path.join(self.s.workdir, "text-marker.png"))
        self.note("captured the text marker")
        a = s1.marker("vamp_start")["time"]
        # Three passes of the vamp, then its jump switched off in the fourth.
        self.wait_burst(s1, a + 0.5, 60, occurrences=4)
        self.s.click(self.jump_switch)
        self.note("vamp jump switched off")
        self.wait_silent(s1.length + 30, s1)

        # The next song with the main page's next-song key (the MIDI map's
        # "Next Song" where MIDI input is at hand), then Space.
        self.s.show_page("Home")
        before = self.s.region(self.song_name_region())
        self.s.click((451, 125))
        self.wait_song_shown(before, "the main page to show %s" % s2.name)
        self.s.wait_until_settled()
        self.press_key("space")
        self.note("play %s" % s2.name)
        self.wait_song(s2, 60)
        self.wait_silent(s2.length + 30, s2)
        # The video page at the stop.
        self.s.click((507, 125))
        self.s.wait_until_settled()
        self.s.page = None
        self.video_capture = self.s.capture(os.path.join(self.s.workdir, "video-page.png"))
        self.video_position = s2.marker("stop")["time"]
        self.note("captured the video page")
        # Back to the main page, and Space: the song plays on from its stop.
        self.s.show_page("Home")
        self.press_key("space")
        self.note("play %s on from its stop" % s2.name)
        try:
            self.wait_burst(s2, s2.marker("stop")["time"] + 1.5, 20)
        except ui.Timeout:
            self.faults.append("%s: Space after its stop marker did not play on from there" % s2.name)
            self.note("%s did not play on; on with the next-marker key and Space" % s2.name)
            self.press_key("Right")
            self.s.wait_until_settled()
            self.press_key("space")
        # The "next song" marker starts song 4; continuous playback goes on
        # to the set list's end, where the transport stops.
        for song in self.songs[3:]:
            self.wait_song(song, 60 + song.length)
        self.wait_silent(self.songs[-1].length + 30, self.songs[-1])
        self.note("the set list's last song ended")

        # Song 3, chosen out of order with Page Up, transposed and slowed.
        self.s.show_page("Home")
        for _ in range(len(self.songs) - 3):
            before = self.s.region(self.song_name_region())
            self.press_key("Prior")
            self.wait_song_shown(before, "Page Up to show the previous song")
            self.s.wait_until_settled()
        self.type_slider_value((647, 198), "2")
        self.type_slider_value((799, 198), "0.9")
        self.s.capture(os.path.join(self.s.workdir, "transposed.png"))
        self.press_key("space")
        self.note("play %s transposed" % s3.name)
        self.wait_song(s3, 60)
        # It runs into song 4 (continuous playback), which is stopped with
        # Space 4 s after it starts.
        self.wait_song(s4, s3.length / SLOW + 60)
        self.wait_burst(s4, 4.0, 60)
        self.press_key("space")
        self.note("stop in %s" % s4.name)
        self.wait_silent(30, s4)
        self.s.capture(os.path.join(self.s.workdir, "after-show.png"))
        self.stop_recording()

    def wait_song(self, song, timeout):
        ui.wait_for(lambda: self.ears.song_now() is song, timeout, "%s to sound" % song.name, 0.2)
        self.note("%s sounds" % song.name)

    def wait_silent(self, timeout, song):
        ui.wait_for(lambda: self.ears.silent(), timeout, "the transport to stop in %s" % song.name, 0.2)
        self.note("silent after %s" % song.name)

    def wait_burst(self, song, position, timeout, occurrences=1):
        """Waits until the song has passed a position (its position-code burst
        of that second has come occurrences times), then until the position
        itself."""
        second = int(math.floor(position - CUE_OFFSET))
        seen = set()

        def passed():
            heard = self.ears.last_code()
            if heard is None or self.ears.song_now() is not song:
                return False
            code, age, sample = heard
            if code == second % CUE_CODES:
                seen.add(sample // BLOCK // 8)  # one burst, however often it is heard
            return len(seen) >= occurrences and (code != second % CUE_CODES or age >= position - second - CUE_OFFSET)

        ui.wait_for(passed, timeout, "%s to reach %.2f s (%d times)" % (song.name, position, occurrences), 0.05)

    def prepare_vamp_leave(self, song):
        """Opens the marker editor on the vamp's jump marker with a double
        click on it in the timeline, then puts the cursor back at the song's
        start; the editor's jump switch ends the vamp during the show."""
        self.s.show_page("Home")
        self.timeline_click(song.marker("vamp_jump")["time"], song, double=True)
        self.s.page = None
        self.s.capture(os.path.join(self.s.workdir, "marker-editor.png"))
        self.jump_switch = (190 + 42, 164 + 18)
        self.timeline_click(0.0, song)

    def import_stems(self, song):
        """The song's FLAC and MP3 through the mixer's + FILES: both files
        chosen in the file chooser, "Convert" to the import question, the
        song saved."""
        self.s.show_page("Home")
        # Select the song with Page Down from the first.
        for _ in range(song.index):
            before = self.s.region(self.song_name_region())
            self.press_key("Next")
            self.wait_song_shown(before, "Page Down to show the next song")
            self.s.wait_until_settled()
        self.s.show_page("Mixer")
        strips = self.s.design_rect(4, 160, 1000, 340)
        before_strips = self.s.region(strips)
        before = set(self.s.program_windows())
        self.s.click("MixerAddFiles")
        chooser = sorted(ui.wait_for(lambda: set(self.s.program_windows()) - before, 60, "the file chooser"))[0]
        self.s.choose_files(chooser, song.import_folder)
        question = sorted(ui.wait_for(lambda: set(self.s.program_windows()) - before, 60, "the import question"))[0]
        x, y, w, h = self.s.geometry(question)
        self.s.click_at(x + w // 2, y + 40)
        self.s.xdotool(["key", "Return"])
        ui.wait_for(lambda: question not in self.s.program_windows(), 30, "the import question to close")
        ui.wait_for(lambda: self.s.difference(self.s.region(strips), before_strips) > 0.02, 120,
                    "the imported stems on the mixer", 0.3)
        self.s.wait_until_settled()
        # SAVE on the main page and OK to "SAVE SONG?".
        self.s.show_page("Home")
        self.s.press((815, 125))
        self.s.press((460, 444))
        self.s.page = None
        names = sorted(stem["name"] for stem in song.imports)

        def saved(root):
            for e in (root.iter("Song") if root is not None else []):
                if e.get("UUID") == song.uuid:
                    return all(any(t.get("Name") == n for t in e.findall("Track")) for n in names)
            return False

        ui.wait_for(lambda: saved(self.s.library()), 60, "the imported stems saved", 0.3)
        self.log("imported %s into %s and saved" % (", ".join(names), song.name))
        # Back to the first song.
        self.s.show_page("Home")
        for _ in range(song.index):
            before = self.s.region(self.song_name_region())
            self.press_key("Prior")
            self.wait_song_shown(before, "Page Up to show the previous song")
            self.s.wait_until_settled()

    def quit_and_restart(self):
        self.library_before_quit = self.s.library()
        code = self.s.quit_app()
        if code != 0:
            raise AssertionError("the program quit with code %s" % code)
        saved = self.s.library()
        self.s.start_app()
        ui.wait_for(lambda: self.s.app_output_ports(), 60, "the program's JACK output ports")
        self.s.show_page("SetList")
        self.s.capture(os.path.join(self.s.workdir, "after-restart.png"))
        return saved, self.s.library()


# ---------------------------------------------------------------------------
# Reading the recording


class Recording:
    """The recording's channels as (channels, frames) of floats, read from
    the file as they are asked for: a whole show's recording is gigabytes,
    more than the analysis should hold at once. Indexed as a numpy array:
    [channel or channels, samples]."""

    def __init__(self, raw, channels):
        self.raw = raw  # memory-mapped (frames, all channels) of int16 or int32
        self.channels = channels
        self.scale = 1.0 / (32768.0 if raw.dtype.itemsize == 2 else 2147483648.0)
        self.shape = (len(channels), raw.shape[0])

    def __getitem__(self, key):
        ch, samples = key if isinstance(key, tuple) else (key, slice(None))
        if isinstance(ch, (int, np.integer)):
            chans = self.channels[ch]
        elif isinstance(ch, slice):
            chans = self.channels[ch]
        else:
            chans = [self.channels[c] for c in ch]
        data = self.raw[samples, chans]
        return (data.T.astype(np.float32) * np.float32(self.scale))


def read_recording(path):
    """(rate, Recording of every channel) of jack_rec's WAV, also when it
    was stopped before it could write its header's sizes."""
    with open(path, "rb") as f:
        head = f.read(65536)
    if head[:4] != b"RIFF" or head[8:12] != b"WAVE":
        raise AssertionError("the recording %s is not a WAV file" % path)
    pos, fmt, offset = 12, None, None
    while pos + 8 <= len(head):
        cid, size = head[pos:pos + 4], struct.unpack("<I", head[pos + 4:pos + 8])[0]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", head[pos + 8:pos + 24])
        if cid == b"data":
            offset = pos + 8
            break
        pos += 8 + size + (size & 1)
    if fmt is None or offset is None:
        raise AssertionError("the recording %s has no data" % path)
    _, channels, rate, _, _, bits = fmt
    if bits not in (16, 32):
        raise AssertionError("unsupported sample width %d" % bits)
    width = bits // 8
    frames = (os.path.getsize(path) - offset) // (width * channels)
    raw = np.memmap(path, dtype="<i2" if bits == 16 else "<i4", mode="r", offset=offset, shape=(frames, channels))
    return rate, Recording(raw, list(range(channels)))


QUARTER = RATE // 4
_WINDOW = None


def window():
    """A 4-term Blackman-Harris window: its side lobes lie 92 dB down, so a
    stem 24 Hz away does not show in another's bin."""
    global _WINDOW
    if _WINDOW is None:
        n = np.arange(QUARTER)
        a = [0.35875, 0.48829, 0.14128, 0.01168]
        _WINDOW = (a[0] - a[1] * np.cos(2 * np.pi * n / QUARTER) + a[2] * np.cos(4 * np.pi * n / QUARTER)
                   - a[3] * np.cos(6 * np.pi * n / QUARTER))
    return _WINDOW


def spectra(block):
    """Amplitude spectra of one quarter second (channels, QUARTER), 8 times
    zero-padded (0.5 Hz bins) for the peak's frequency, scaled so a sine
    reads its amplitude."""
    w = window()
    spectrum = np.abs(np.fft.rfft(block[:, :QUARTER] * w, n=QUARTER * 8, axis=1))
    return spectrum * 2.0 / w.sum()


QUARTERS_AT_ONCE = 32


def quarter_spectra(block):
    """Amplitude spectra of consecutive quarter seconds: block (channels,
    frames) gives (channels, frames // QUARTER, QUARTER // 2 + 1), 4 Hz
    bins (every stem's frequency is a multiple of 4 Hz), scaled as spectra()."""
    w = window()
    channels, frames = block.shape
    n = frames // QUARTER
    out = np.empty((channels, n, QUARTER // 2 + 1), dtype=np.float32)
    for i in range(0, n, QUARTERS_AT_ONCE):
        m = min(QUARTERS_AT_ONCE, n - i)
        part = block[:, i * QUARTER:(i + m) * QUARTER].reshape(channels, m, QUARTER) * w
        out[:, i:i + m] = np.abs(np.fft.rfft(part, axis=2)) * (2.0 / w.sum())
    return out


def bins_of(hz):
    """The 4 Hz bins around a frequency that hold its tone's peak (also when
    the frequency lies between bins, as a shifted one does)."""
    k = int(math.floor(hz / (RATE / QUARTER)))
    return [k - 1, k, k + 1, k + 2]


def coarse_level(sp, hz):
    """The level of a tone in quarter_spectra() (..., bins): the largest of
    its bins."""
    return sp[..., bins_of(hz)].max(axis=-1)


def peak(spectrum, hz, search=0.008):
    """(frequency, amplitude) of the strongest bin within +-0.8 % of hz
    (the next stem lies 2 % or more away)."""
    bin_hz = RATE / (QUARTER * 8)
    lo, hi = int(hz * (1 - search) / bin_hz), int(hz * (1 + search) / bin_hz) + 1
    k = lo + int(np.argmax(spectrum[lo:hi]))
    if 0 < k < len(spectrum) - 1:
        a, b, c = spectrum[k - 1], spectrum[k], spectrum[k + 1]
        d = 0.5 * (a - c) / (a - 2 * b + c) if (a - 2 * b + c) != 0 else 0.0
        return (k + d) * bin_hz, b - 0.25 * (a - c) * d
    return k * bin_hz, spectrum[k]


def level_at(spectrum, hz):
    bin_hz = RATE / (QUARTER * 8)
    k = int(round(hz / bin_hz))
    return float(spectrum[max(0, k - 8):k + 9].max())


class Analysis:
    def __init__(self, rate, channels, songs, log):
        if rate != RATE:
            raise AssertionError("the recording runs at %d Hz" % rate)
        self.out = Recording(channels.raw, channels.channels[:OUTPUTS])
        self.ref = Recording(channels.raw, [channels.channels[OUTPUTS]])
        self.songs = songs
        self.log = log
        self.failures = []
        self.rows = []
        self.figures = {}

    def fail(self, text):
        self.failures.append(text)
        self.log("FAULT: " + text)

    # -- the position code ------------------------------------------------------
    def cue_onsets(self):
        """Every burst of the position code: (sample, code), from the cue pair
        (outputs 11 and 12): its first sample above half its height."""
        cue = self.out[2 * CUE_GROUP]
        above = np.flatnonzero(np.abs(cue) > 0.05)
        onsets = above[np.diff(above, prepend=-10 * RATE) > int(0.1 * RATE)]
        result = []
        for i in (int(i) for i in onsets):
            seg = cue[i:i + int(0.035 * RATE)]
            if len(seg) < 256:
                continue
            w = np.hanning(len(seg))
            sp = np.abs(np.fft.rfft(seg * w, n=8192))
            hz = np.argmax(sp) * RATE / 8192
            result.append((i, hz))
        return result

    def segments(self):
        """Splits the recording into the stretches each song sounded in:
        [(song, first sample, last sample)], from which songs' tones each
        quarter second holds on the stem pairs."""
        total = (self.out.shape[1] - 1) // QUARTER
        owners = []
        chunk = 240  # a minute at a time
        for q0 in range(0, total, chunk):
            n = min(chunk, total - q0)
            sp = quarter_spectra(self.out[:2 * STEM_GROUPS, q0 * QUARTER:(q0 + n) * QUARTER])
            scores = np.zeros((len(self.songs), n))
            for k, song in enumerate(self.songs):
                # at its own pitch or shifted as the transposed song is (a
                # song that keeps another's pitch and speed is still found)
                for f in (1.0, transposition()):
                    levels = np.stack([coarse_level(sp[2 * st["group"]], st["hz"] * f) for st in song.all_stems()])
                    scores[k] = np.maximum(scores[k], np.median(levels, axis=0))
            best = np.argmax(scores, axis=0)
            owners += [self.songs[k] if scores[k, j] > 0.01 else None for j, k in enumerate(best)]
        segs = []
        for n, owner in enumerate(owners):
            if owner is None:
                continue
            if segs and segs[-1][0] is owner and segs[-1][2] >= (n - 2) * QUARTER:
                segs[-1][2] = (n + 1) * QUARTER
            else:
                segs.append([owner, n * QUARTER, (n + 1) * QUARTER])
        segs = [s for s in segs if s[2] - s[1] >= QUARTER * 3]
        merged = []
        for seg in segs:  # a song stopped at a marker and played on is one song
            if merged and merged[-1][0] is seg[0]:
                merged[-1][2] = seg[2]
            else:
                merged.append(seg)
        return [tuple(s) for s in merged]

    # -- the checks -------------------------------------------------------------
    def run(self, events, late):
        self.late = late
        cues = self.cue_onsets()
        segs = self.segments()
        self.log("songs in the recording: %s" % ", ".join(
            "%s %.2f-%.2f s" % (s.name, a / RATE, b / RATE) for s, a, b in segs))
        self.check_order(segs)
        self.figures.update({"largest_pitch_speed_cents": 0.0, "largest_tail_leak_db": -200.0,
                             "largest_routing_leak_db": -200.0, "longest_silence_samples": 0})
        for n, (song, a, b) in enumerate(segs):
            starts = [(i, hz) for i, hz in cues if a - RATE // 2 <= i < b]
            row = {"song": song.name, "from_s": a / RATE, "to_s": b / RATE}
            previous = list({id(s): s for s, _, _ in segs[:n] if s is not song}.values())
            first = self.song_start(song, starts)
            row["start_sample"] = first
            transposed_now = song.transposed and not any(s is song for s, _, _ in segs[:n])
            self.check_tones(song, a, b, first, transposed_now, row)
            self.check_tails(song, a, b, first, starts, previous, row)
            self.check_silence(song, a, b, first, starts, row)
            if song.count_in and first is not None and not any(s is song for s, _, _ in segs[:n]):
                self.check_count_in(song, first, row)
            if song.marker("vamp_jump") and first is not None:
                self.check_vamp(song, starts, first, row)
            if song.marker("stop") and first is not None and not any(s is song for s, _, _ in segs[:n]):
                self.check_stop(song, starts, b, row)
            if song.midi:
                self.check_synth(song, a, b, row)
            self.rows.append(row)
        self.figures["late_cycles"] = late
        program = {k: v for k, v in late.items() if k.startswith("Tovrana2")}
        if program:
            self.fail("the JACK server found the program's cycle unfinished (a client later than the server's "
                      "timeout): %s" % program)
        return self.rows

    def check_order(self, segs):
        names = [s.name for s, _, _ in segs]
        s1, s2, s3, s4 = (s.name for s in self.songs[:4])
        expected = [s1, s2, s4] + [s.name for s in self.songs[4:]] + [s3, s4]
        if names != expected:
            self.fail("songs played in the order %s, expected %s" % (names, expected))

    def song_start(self, song, cues):
        """The sample of the song's position 0: its first position-code burst
        (0.25 s) less 0.25 s."""
        if not cues:
            self.fail("%s: no position code found" % song.name)
            return None
        i, hz = cues[0]
        code = int(round((hz - CUE_BASE_HZ) / CUE_STEP_HZ))
        return i - int(round((code + CUE_OFFSET) * RATE))

    def whole_quarters(self, a, b):
        """The quarter seconds in [a, b) in which the reference tone came
        through whole (as the walk does: 97 % of its largest level)."""
        starts = list(range(a, b - QUARTER, QUARTER))
        if not starts:
            return []
        sp = quarter_spectra(self.ref[:, a:a + len(starts) * QUARTER])[0]
        ref = coarse_level(sp, ui.Session.REFERENCE_HZ)
        full = float(ref.max())
        return [q for q, r in zip(starts, ref) if full > 0 and r > 0.97 * full]

    def check_tones(self, song, a, b, first, transposed, row):
        """Every stem at its frequency (pitch 0 and speed 1 unless
        transposed) on its pair at its faders' level, and on no other stem
        pair."""
        quarters = [q for q in self.whole_quarters(a + RATE // 2, b - RATE // 4)]
        if len(quarters) < 3:
            self.fail("%s: the reference came through whole in only %d quarter seconds" % (song.name, len(quarters)))
            return
        quarters = quarters[:12]
        sps = [spectra(self.out[:2 * STEM_GROUPS, q:q + QUARTER]) for q in quarters]
        factor = transposition() if transposed else 1.0
        worst_cents, worst_level_db, worst_leak_db = 0.0, 0.0, -200.0
        for stem in song.all_stems():
            hz = stem["hz"] * factor
            gain = fader_gain(stem["volume"]) * fader_gain(song.group_volume(stem["group"]))
            expected = stem["amp"] * gain
            ch = 2 * stem["group"]
            found = [peak(sp[ch], hz) for sp in sps]
            f = float(np.median([p[0] for p in found]))
            level = float(np.median([p[1] for p in found]))
            cents = 1200 * math.log2(f / hz) if f > 0 else 9999
            if abs(cents) > abs(worst_cents):
                worst_cents = cents
            if abs(cents) > 5 or level < 0.3 * expected:
                self.fail("%s: %s at %.2f Hz (%.4f), expected %.2f Hz (%+.1f cents) at %.4f"
                          % (song.name, stem["name"], f, level, hz, cents, expected))
            for c in (ch, ch + 1):
                lv = float(np.median([level_at(sp[c], hz) for sp in sps]))
                db = 20 * math.log10(max(lv, 1e-9) / expected)
                if not transposed and abs(db) > abs(worst_level_db):
                    worst_level_db = db
                if not transposed and abs(db) > 1.5:
                    self.fail("%s: %s on output %d at %.4f, its faders give %.4f (%+.2f dB)"
                              % (song.name, stem["name"], c + 1, lv, expected, db))
            # Shifted, every pair carries the shifter's by-products of its own
            # stems, which lie tens of hertz around them, where the other
            # pairs' stems are: no routing is measured there.
            for other in ([] if transposed else range(STEM_GROUPS)):
                if other == stem["group"]:
                    continue
                lv = float(np.median([level_at(sp[2 * other], hz) for sp in sps]))
                db = 20 * math.log10(max(lv, 1e-9) / expected)
                worst_leak_db = max(worst_leak_db, db)
                if db > -40:
                    self.fail("%s: %s leaks onto output %d (%.1f dB)" % (song.name, stem["name"], 2 * other + 1, db))
        row["pitch_cents"] = worst_cents
        row["level_db"] = worst_level_db
        row["routing_leak_db"] = None if transposed else worst_leak_db
        if not transposed:
            self.figures["largest_pitch_speed_cents"] = max(self.figures["largest_pitch_speed_cents"], abs(worst_cents))
        self.figures["largest_routing_leak_db"] = max(self.figures["largest_routing_leak_db"], worst_leak_db)
        row["transposed"] = transposed

    def check_tails(self, song, a, b, first, cues, previous, row):
        """No tone of a song played before (any transposition) on any output
        but the position code's from 100 ms after this song's start."""
        if first is None or not previous:
            row["tail_db"] = None
            return
        start = first + RATE // 10
        # Every tone an earlier song played (at each pitch it was played at)
        # that lies clear of this song's own, once; then all of them in
        # every quarter second at once: the work grows with the song's
        # length and the tones, not with their product.
        own = [s["hz"] * g for s in song.all_stems() for g in ({1.0, transposition()} if song.transposed else {1.0})]
        targets = {}
        for old in previous:
            for stem in old.all_stems():
                for f in ({1.0, transposition()} if old.transposed else {1.0}):
                    hz = stem["hz"] * f
                    if all(abs(hz - o) >= 40 for o in own):
                        targets[round(hz, 3)] = (hz, stem["amp"], old.name, stem["name"])
        # Not the position code's pair: its bursts start at their crest and
        # spread over the whole spectrum, the more so shifted and resampled;
        # nor the click's pair while the song's own metronome clicks there
        # (check_count_in finds its clicks on its beats).
        # A pitch-shifted song's own outputs carry the shifter's by-products,
        # which are no tails: there only the outputs without its stems count.
        outputs = [c for c in range(OUTPUTS) if c // 2 != CUE_GROUP and not (song.count_in and c // 2 == CLICK_GROUP)]
        if song.transposed:
            used = {2 * st["group"] for st in song.all_stems()}
            outputs = [c for c in outputs if c - c % 2 not in used]
        worst, worst_what = -200.0, None
        # to the song's end (the next one's count-in may follow at once),
        # short of the quarter second it ends in (a stop's edge spreads)
        end = min(b - QUARTER, first + int(song.length * RATE / (SLOW if song.transposed else 1.0)))
        count = max(0, (end - start) // QUARTER)
        # Nor the quarter seconds around a stop marker's stop and the replay
        # after it: the song's own tones cut off and start there, and their
        # edges spread too.
        edges = None
        if song.marker("stop") is not None:
            stop_sample = self.find_stop(song, cues)
            if stop_sample is not None:
                resume = next((i for i, _ in cues if i > stop_sample), end)
                edges = (stop_sample, resume)
        if targets and count:
            found = list(targets.values())
            bins = np.array([bins_of(t[0]) for t in found])  # (tones, 4)
            amps = np.array([t[1] for t in found])
            chunk = 240
            for q0 in range(0, count, chunk):
                n = min(chunk, count - q0)
                lo = start + q0 * QUARTER
                sp = quarter_spectra(self.out[outputs, lo:lo + n * QUARTER])  # (outputs, quarters, bins)
                levels = sp[:, :, bins].max(axis=3)  # (outputs, quarters, tones)
                db = 20 * np.log10(np.maximum(levels, 1e-9) / amps)
                if edges is not None:
                    q_starts = lo + QUARTER * np.arange(n)
                    db[:, (q_starts < edges[1]) & (q_starts + QUARTER > edges[0])] = -200.0
                c, q, t = np.unravel_index(int(np.argmax(db)), db.shape)
                if db[c, q, t] > worst:
                    worst = float(db[c, q, t])
                    worst_what = (found[t][2], found[t][3], (lo + q * QUARTER - first) / RATE, outputs[c] + 1)
        row["tail_db"] = worst
        if worst_what is not None:
            row["tail_of"] = "%s of %s, %.2f s into the song, output %d" % (worst_what[1], worst_what[0], worst_what[2],
                                                                          worst_what[3])
        self.figures["largest_tail_leak_db"] = max(self.figures["largest_tail_leak_db"], worst)
        if worst > -50:
            self.fail("%s: %s still sounds (%.1f dB)" % (song.name, row["tail_of"], worst))

    def check_silence(self, song, a, b, first, cues, row):
        """No run of exact zeros on every output longer than one block while
        the song plays (from its start to its last position code, less the
        stops' silence, which check_stop measures)."""
        if first is None:
            return
        end = cues[-1][0] if cues else b
        stop = song.marker("stop")
        spans = [(first + BLOCK, end)]
        if stop is not None:
            # from the start to the stop, and from the replay to the end
            stop_sample = self.find_stop(song, cues)
            if stop_sample is not None:
                resume = next((i for i, _ in cues if i > stop_sample), None)
                spans = [(first + BLOCK, stop_sample - BLOCK)] + ([(resume, end)] if resume else [])
        longest = 0
        for lo, hi in spans:
            if hi <= lo:
                continue
            silent = ~np.any(self.out[:, lo:hi] != 0, axis=0)
            run = longest_run(silent)
            longest = max(longest, run)
        row["longest_silence_samples"] = longest
        self.figures["longest_silence_samples"] = max(self.figures["longest_silence_samples"], longest)
        if longest > BLOCK:
            self.fail("%s: %d samples of silence on every output while it plays" % (song.name, longest))

    def find_stop(self, song, cues):
        """The sample at which the sound of the song's first stretch ends:
        the start of the first 20 ms in which every output is silent, after
        the position-code burst of the second before the stop marker."""
        stop = song.marker("stop")["time"]
        code = int(math.floor(stop - CUE_OFFSET)) % CUE_CODES
        dry = list(range(2 * STEM_GROUPS)) + [2 * CUE_GROUP, 2 * CUE_GROUP + 1]
        # The code repeats every 16 s: the burst of that second is the one
        # the silence follows within the second.
        for burst in (i for i, hz in cues if self.code_of(hz) == code):
            span = self.out[dry, burst:burst + int(1.5 * RATE)]  # not the effects' tails, the click or the synthesiser
            quiet = ~np.any(np.abs(span) > 1e-4, axis=0)
            run = int(0.02 * RATE)
            csum = np.concatenate([[0], np.cumsum(quiet)])
            silent_from = np.flatnonzero(csum[run:] - csum[:-run] == run)
            if len(silent_from):
                return burst + int(silent_from[0])
        return None

    @staticmethod
    def code_of(hz):
        return int(round((hz - CUE_BASE_HZ) / CUE_STEP_HZ)) % CUE_CODES

    def check_stop(self, song, cues, b, row):
        """The sound ends at the stop marker's position: measured from the
        last position-code burst before it."""
        stop = song.marker("stop")["time"]
        code_second = int(math.floor(stop - CUE_OFFSET))
        end = self.find_stop(song, cues)
        burst = max(((i, hz) for i, hz in cues if self.code_of(hz) == code_second % CUE_CODES
                     and end is not None and i < end), default=None)
        if burst is None or end is None:
            self.fail("%s: the stop could not be found in the recording" % song.name)
            return
        position = code_second + CUE_OFFSET + (end - burst[0]) / RATE
        row["stop_error_ms"] = (position - stop) * 1000.0
        if abs(position - stop) > 0.05:
            self.fail("%s: stopped at %.3f s, its stop marker is at %.3f s" % (song.name, position, stop))

    def check_count_in(self, song, first, row):
        """The clicks on the click pair: the count-in's, one beat apart, the
        last one beat before the song's first beat, and the song's own clicks
        on its beats."""
        beat = 60.0 / song.tempo * RATE
        lo = max(0, int(first - beat * (4 * song.count_in + 1)))
        hi = int(first + 4 * beat)
        onsets = click_onsets(self.out[2 * CLICK_GROUP, lo:hi])
        onsets = [lo + o for o in onsets]
        count = [o for o in onsets if o < first - beat / 2]
        on_song = [o for o in onsets if o >= first - beat / 2]
        row["count_in_clicks"] = len(count)
        if len(count) < 4 * song.count_in:
            self.fail("%s: %d count-in clicks, expected %d" % (song.name, len(count), 4 * song.count_in))
            return
        gaps = np.diff(count) / RATE if len(count) > 1 else []
        last_to_first = (first - count[-1]) / RATE
        row["count_in_to_song_ms"] = (last_to_first - beat / RATE) * 1000.0
        if any(abs(g - beat / RATE) > 0.001 for g in gaps):
            self.fail("%s: count-in clicks %s s apart, a beat is %.3f s" % (song.name, list(np.round(gaps, 4)), beat / RATE))
        if abs(last_to_first - beat / RATE) > 0.001:
            self.fail("%s: the last count-in click is %.4f s before the song's first beat, a beat is %.4f s"
                      % (song.name, last_to_first, beat / RATE))
        for o in on_song:
            off = ((o - first) / beat - round((o - first) / beat)) * beat / RATE
            if abs(off) > 0.001:
                self.fail("%s: a click %.4f s off the song's beat" % (song.name, off))
                break

    def check_vamp(self, song, cues, first, row):
        """The vamp's passes from the position code: each pass starts with
        the burst of the vamp's first second; every pass the same length
        (the vamp's length to the sample), bursts one second apart all
        through (no gap, nothing twice)."""
        a = song.marker("vamp_start")["time"]
        b = song.marker("vamp_jump")["time"]
        code = int(a) % CUE_CODES
        expected = int(round((b - a) * RATE))
        # The burst of the vamp's first second, as often as the vamp came
        # round: each one a vamp's length after the one before (the code
        # comes again 16 s later in a song played on past the vamp).
        passes = []
        for i, hz in cues:
            if self.code_of(hz) == code and i >= first:
                if passes and i - passes[-1] > expected + RATE // 2:
                    break
                passes.append(i)
        lengths = np.diff(passes)
        row["vamp_passes"] = len(passes) - 1
        if len(passes) < 4:
            self.fail("%s: %d vamp passes, expected at least 3" % (song.name, len(passes) - 1))
        repeats = [int(x) for x in lengths]
        # The passes must be equal; a marker fires within 2 samples of its
        # time (the schedule's trigger window), so a pass may differ from the
        # vamp's length by that much.
        if len(set(repeats)) > 1 or any(abs(x - expected) > 2 for x in repeats):
            self.fail("%s: vamp passes of %s samples, the vamp is %d" % (song.name, repeats, expected))
        row["vamp_pass_samples"] = sorted(set(repeats))
        stop = song.marker("stop")["time"] if song.marker("stop") else song.length
        inside = [i for i, hz in cues if first <= i]
        spacing = np.diff(inside[:int(stop - 1) + 2 * len(passes)])
        odd = [int(x) for x in spacing if abs(x - RATE) > 2 and abs(x - RATE) < RATE // 2]
        if odd:
            self.fail("%s: position-code bursts %s samples apart around the vamp (a gap or a repeat)" % (song.name, odd))

    def check_synth(self, song, a, b, row):
        """The MIDI file's note through the synthesiser on its group's pair."""
        quarters = self.whole_quarters(a + RATE // 2, b - RATE)[:12]
        if not quarters:
            return
        ch = 2 * SYNTH_GROUP
        levels = [level_at(spectra(self.out[ch:ch + 1, q:q + QUARTER])[0], SYNTH_HZ) for q in quarters]
        row["synth_level"] = float(np.median(levels))
        if row["synth_level"] < 0.001:
            self.fail("%s: the MIDI file's note does not sound through the synthesiser (%.4f)" % (song.name, row["synth_level"]))


def transposition():
    """The pitch factor of the transposed song: +2 semitones, and the speed
    of 0.9 without "keep pitch" lowers it with the tempo."""
    return 2 ** (TRANSPOSE / 12.0) * SLOW


def longest_run(mask):
    if not mask.any():
        return 0
    padded = np.concatenate([[0], mask.astype(np.int8), [0]])
    d = np.diff(padded)
    starts, ends = np.flatnonzero(d == 1), np.flatnonzero(d == -1)
    return int((ends - starts).max())


def click_onsets(x):
    """Onsets of the clicks in a stretch of the click channel: the first
    sample above a tenth of the click's own peak."""
    env = np.abs(x)
    above = np.flatnonzero(env > 0.02)
    onsets, last = [], -RATE
    for i in above:
        if i - last > RATE // 20:
            onsets.append(int(i))
        last = i
    result = []
    for o in onsets:
        start = max(0, o - 64)
        seg = env[start:o + 480]
        top = seg.max()
        result.append(start + int(np.flatnonzero(seg > 0.1 * top)[0]))
    return result


# ---------------------------------------------------------------------------
# The screen and the state


def check_text_capture(showkit, path, analysis):
    """The marker text page shows the text in its colour: enough pixels of
    that colour in the capture."""
    out = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True).stdout
    if not out:
        analysis.fail("the text marker's capture could not be read")
        return
    px = np.frombuffer(out, dtype=np.uint8).reshape(-1, 3).astype(int)
    target = np.array([0xc9, 0xff, 0x9e])
    near = int((np.abs(px - target).sum(axis=1) < 40).sum())
    analysis.figures["text_pixels"] = near
    if near < 500:
        analysis.fail("the text marker's text is not shown (%d pixels of its colour)" % near)


def check_video_capture(showkit, path, position, analysis):
    """The video page shows the frame of the music's position: the frame's
    number, drawn into its picture, read from the capture."""
    # The picture's place: the largest area of the video page that is not the
    # page's own background, found by the frame's own light and dark columns.
    out = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True).stdout
    info = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True).stdout.split()
    w, h = int(info[0]), int(info[1])
    px = np.frombuffer(out, dtype=np.uint8).reshape(h, w, 3).astype(int)
    grey = px.mean(axis=2)
    # Rows and columns of the video: pixels that are the frame's dark (16) or
    # bright (235) grey, with little colour.
    frame_like = ((np.abs(grey - 16) < 10) | (np.abs(grey - 235) < 14)) & (np.ptp(px, axis=2) < 12)
    rows = np.flatnonzero(frame_like.sum(axis=1) > w * 0.15)
    if len(rows) == 0:
        analysis.fail("the video page shows no video picture")
        return
    top, bottom = rows[0], rows[-1]
    cols = np.flatnonzero(frame_like[top:bottom + 1].sum(axis=0) > (bottom - top) * 0.5)
    left, right = cols[0], cols[-1]
    crop = os.path.join(os.path.dirname(path), "video-picture.png")
    subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (right - left + 1, bottom - top + 1, left, top),
                    "+repage", crop], check=True)
    frame = int(subprocess.run([showkit, "frame", crop], capture_output=True, text=True).stdout.strip() or -1)
    expected = int(position * VIDEO_FPS)
    analysis.figures["video_frame"] = (frame, expected)
    if abs(frame - expected) > 5:
        analysis.fail("the video page shows frame %d at %.2f s, the music's position is frame %d"
                      % (frame, position, expected))


def check_restart(saved, after, songs, analysis):
    """After a restart the library holds the set list, songs, markers and
    routing the program saved when it quit."""
    def summary(root):
        if root is None:
            return None
        out = []
        for sl in root.iter("SetList"):
            for song in sl.findall("Song"):
                out.append((sl.get("Name"), song.get("Name"), song.get("UUID"),
                            [(m.get("Time"), m.get("Name"), m.find("JumpEvent").get("jumpToWhat")
                              if m.find("JumpEvent") is not None else None) for m in song.findall("Marker")],
                            sorted((t.get("Name"), t.get("OutputSubGroup")) for t in song.findall("Track")),
                            [(g.get("ID"), g.get("Channel1"), g.get("Channel2")) for g in song.findall("SubGroup")]))
        return out

    s, a = summary(saved), summary(after)
    if s is None or a is None:
        analysis.fail("the library file could not be read around the restart")
        return
    if s != a:
        analysis.fail("the library after a restart differs from the one saved at quitting")
    names = [x[1] for x in a]
    if names != [song.name for song in songs]:
        analysis.fail("songs after a restart: %s" % names)
    for song, entry in zip(songs, a):
        routing = dict(entry[4])
        for stem in song.stems:
            if routing.get(stem["name"]) != str(stem["group"]):
                analysis.fail("%s: %s routed to %s after a restart" % (song.name, stem["name"], routing.get(stem["name"])))
        for stem in song.imports:
            if stem["name"] not in routing:
                analysis.fail("%s: the imported %s is gone after a restart" % (song.name, stem["name"]))
        pairs = entry[5]
        if pairs != [(str(g), str(2 * g), str(2 * g + 1)) for g in range(8)]:
            analysis.fail("%s: the subgroups' outputs after a restart: %s" % (song.name, pairs))
        times = [float(m[0]) for m in entry[3]]
        if times != [m["time"] for m in song.markers]:
            analysis.fail("%s: markers after a restart at %s" % (song.name, times))


# ---------------------------------------------------------------------------


def table(rows, figures, late):
    lines = ["| song | from (s) | to (s) | pitch/speed (cents) | level (dB) | tail of earlier songs (dB) | "
             "silence (samples) | count-in to song (ms) | vamp passes | stop (ms) |",
             "|---|---|---|---|---|---|---|---|---|---|"]

    def f(v, fmt):
        return "" if v is None else fmt % v

    for r in rows:
        lines.append("| %s%s | %.2f | %.2f | %s | %s | %s | %s | %s | %s | %s |" % (
            r["song"], " (transposed)" if r.get("transposed") else "", r["from_s"], r["to_s"],
            f(r.get("pitch_cents"), "%+.2f"), f(r.get("level_db"), "%+.2f"), f(r.get("tail_db"), "%.1f"),
            f(r.get("longest_silence_samples"), "%d"), f(r.get("count_in_to_song_ms"), "%+.2f"),
            "" if "vamp_passes" not in r else "%d of %s" % (r["vamp_passes"], r.get("vamp_pass_samples")),
            f(r.get("stop_error_ms"), "%+.1f")))
    lines.append("")
    lines.append("Unfinished cycles the JACK server reported, by client, during the show: %s" % (
        ", ".join("%s: %d" % kv for kv in sorted(late.items())) or "none"))
    cycles = figures.get("cycles") or {}
    if cycles:
        lines.append("Cycles of the server while recording: %d; the longest %.2f ms (a block is %.2f ms); %d longer "
                     "than two blocks; xruns reported by the server's driver (cycles that ended after their time, "
                     "waited for, nothing lost): %d, the latest by %.2f ms" % (
                         cycles["cycles"], cycles["longest_us"] / 1000.0, cycles["period_us"] / 1000.0,
                         cycles["over_two_periods"], cycles.get("server_late_cycles", cycles["xruns"]),
                         cycles.get("server_latest_us", 0) / 1000.0))
    if figures.get("video_frame"):
        lines.append("Video page at the stop marker: frame %d shown, frame %d is the music's position"
                     % tuple(figures["video_frame"]))
    if "text_pixels" in figures:
        lines.append("Text marker: %d pixels of its text's colour on the capture" % figures["text_pixels"])
    lines.append("Largest pitch/speed deviation of an untransposed song: %.2f cents; largest tail of an earlier "
                 "song: %.1f dB; largest routing leak: %.1f dB; longest silence while playing: %d samples"
                 % (figures["largest_pitch_speed_cents"], figures["largest_tail_leak_db"],
                    figures["largest_routing_leak_db"], figures["longest_silence_samples"]))
    return "\n".join(lines)


START = time.monotonic()


def log(text):
    print("[%7.1f s] %s" % (time.monotonic() - START, text), flush=True)


def analyse(workdir, songs, showkit):
    """Checks a played show from what its run left in workdir (show-run.json,
    the recording, the captures, the library around the restart); writes
    the table and the figures beside them. Returns whether it passed."""
    with open(os.path.join(workdir, "show-run.json")) as f:
        run = json.load(f)
    saved, after = (ET.fromstring(run[k]) if run.get(k) else None for k in ("library_saved", "library_after"))
    log("analysing the recording")
    rate, channels = read_recording(os.path.join(workdir, "show.wav"))
    analysis = Analysis(rate, channels, songs, log)
    for text in run["faults"]:
        analysis.fail(text)
    rows = analysis.run(run["events"], run["late"])
    analysis.figures["cycles"] = run.get("cycles", {})
    check_text_capture(showkit, run["text_capture"], analysis)
    check_video_capture(showkit, run["video_capture"], run["video_position"], analysis)
    check_restart(saved, after, songs, analysis)
    text = table(rows, analysis.figures, run["late"])
    print(text)
    with open(os.path.join(workdir, "show-table.md"), "w") as f:
        f.write(text + "\n")
    with open(os.path.join(workdir, "show-figures.json"), "w") as f:
        json.dump({"figures": analysis.figures, "rows": rows, "events": run["events"]}, f, indent=1, default=str)
    log("analysed")
    if analysis.failures:
        print("%d faults found:" % len(analysis.failures))
        for text in analysis.failures:
            print("  - " + text)
    return not analysis.failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", help="the program (Tovrana2) to play the show with")
    parser.add_argument("--showkit", required=True)
    parser.add_argument("--short", action="store_true", help="4 songs of 9-12 s (the suite's form)")
    parser.add_argument("--seconds", type=float, default=90.0, help="length of each song of the long show")
    parser.add_argument("--workdir", help="where the session's files go (kept); default a new temporary folder")
    parser.add_argument("--analyse", metavar="WORKDIR",
                        help="checks again the show a run kept in WORKDIR (with the same --short and --seconds)")
    args = parser.parse_args()

    if args.analyse:
        if np is None:
            print("SKIPPED: missing numpy (python3-numpy)")
            return SKIP
        ok = analyse(os.path.abspath(args.analyse), plan_show(args.short, args.seconds), os.path.abspath(args.showkit))
        print("done in %.1f s" % (time.monotonic() - START))
        return 0 if ok else 1
    if not args.app:
        parser.error("--app is needed to play the show")

    missing = ui.tool_missing(["Xvfb", "jackd", "jack_lsp", "jack_rec", "jack_simple_client", "xdotool", "import",
                               "convert", "lame"])
    if np is None:
        missing.append("numpy (python3-numpy)")
    if missing:
        print("SKIPPED: missing %s (tools/setup.sh installs them)" % ", ".join(missing))
        return SKIP

    songs = plan_show(args.short, args.seconds)
    workdir = args.workdir
    if workdir:
        os.makedirs(workdir, exist_ok=True)
    session = ui.Session(os.path.abspath(args.app), workdir=workdir, jack_outputs=OUTPUTS)
    keep = not args.short
    ok = False
    try:
        session.start()
        generate(session.workdir, session.data_folder, songs, os.path.abspath(args.showkit), log)
        session.start_reference_tone()
        session.start_app()
        ui.wait_for(lambda: session.app_output_ports(), 60, "the program's JACK output ports")
        show = Show(session, songs, os.path.abspath(args.showkit), log)
        total = sum(s.length for s in songs) * 2 + 600
        show.play(total)
        saved, after = show.quit_and_restart()
        session.quit_app()
        with open(os.path.join(session.workdir, "show-run.json"), "w") as f:
            json.dump({"events": show.events, "late": show.late, "faults": show.faults, "cycles": show.cycles,
                       "text_capture": show.text_capture, "video_capture": show.video_capture,
                       "video_position": show.video_position,
                       "library_saved": ET.tostring(saved, encoding="unicode") if saved is not None else None,
                       "library_after": ET.tostring(after, encoding="unicode") if after is not None else None},
                      f, indent=1)
        ok = analyse(session.workdir, songs, os.path.abspath(args.showkit))
    except Exception:
        traceback.print_exc()
        session.report_failure()
    finally:
        session.close(keep_workdir=keep or not ok)
    if keep or not ok:
        print("the session's files (recording, captures, logs, HOME) are kept in", session.workdir)
    print("done in %.1f s" % (time.monotonic() - START))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
