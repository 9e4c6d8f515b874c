#!/usr/bin/env python3
"""A newcomer's first set list, end to end, on the real program.

In a fresh HOME, with its own JACK dummy server and X display, the test
starts Tovrana 2 and, through the window only (xdotool): creates a set list
and two songs, adds two generated WAV stems to each, routes the first song's
stems to two subgroups with different output pairs, saves, plays and records
the program's output ports with jack_rec, checks each tone on its pair at
the level the faders give, steps to the next song with Page Down and checks
that its stems sound, quits, starts again and finds everything as it was.

Steps the program cannot do through its window yet (adding songs, importing
audio) are reported as skipped; the test then writes those songs and stems
into the library file itself, in the program's format, and carries on with
the rest of the walk. Exit code: 0 all passed, 77 passed with skipped steps
(CTest's SKIP_RETURN_CODE), 1 failed.
"""

import argparse
import math
import os
import sys
import time
import traceback
import uuid
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools"))
import uidriver as ui  # noqa: E402

SKIP = 77
SET_LIST = "First Gig"
SONGS = ["Opening Song", "Second Song"]
# (name, tone in Hz, amplitude); the first song's second stem goes to group 2.
STEMS = [[("Guitar", 500, 0.4), ("Keys", 750, 0.3)],
         [("Bass", 1000, 0.35), ("Pad", 1200, 0.25)]]
GROUP2_OUTPUT = 3  # the first channel of group 2's pair: outputs 3 + 4
FADER = 0.757  # where a new track's and subgroup's fader stand
RECORD_SECONDS = 4


def fader_gain(position):
    """The mixer's fader law (Source/dsp/MixerLaws.h)."""
    db = 78.0 * position ** 0.2857143 - 72.0
    return 0.0 if db <= -72.0 else 10.0 ** (db / 20.0)


class SilentTake(Exception):
    pass


class Walk:
    def __init__(self, session):
        self.s = session
        self.skipped = []
        self.media = os.path.join(session.home, "Music", "stems")
        os.makedirs(self.media, exist_ok=True)
        self.stem_files = [[os.path.join(self.media, name + ".wav") for name, _, _ in song] for song in STEMS]
        for song, files in zip(STEMS, self.stem_files):
            for (name, hz, amp), path in zip(song, files):
                ui.write_tone_wav(path, hz, 30.0, amplitude=amp)

    def log(self, text):
        print("[%7.1f s] %s" % (time.monotonic() - START, text), flush=True)

    def skip(self, step, why):
        self.skipped.append(step)
        self.log("SKIPPED %s: %s" % (step, why))

    # -- reading the library --------------------------------------------------
    def set_list(self, root=None):
        root = root if root is not None else self.s.library()
        if root is None:
            return None
        for e in root.iter("SetList"):
            if e.get("Name") == SET_LIST:
                return e
        return None

    def songs(self, root=None):
        sl = self.set_list(root)
        return [] if sl is None else sl.findall("Song")

    def song(self, name, root=None):
        return next((e for e in self.songs(root) if e.get("Name") == name), None)

    def wait_library(self, condition, what, timeout=60):
        return ui.wait_for(lambda: condition(self.s.library()), timeout, what, interval=0.25)

    # -- the steps ------------------------------------------------------------
    def start(self):
        self.s.start_app()
        ui.wait_for(lambda: self.s.app_output_ports(), 60, "the program's JACK output ports")

    def create_set_list(self):
        self.s.show_page("SetList")
        if not self.s.press("AddSetList"):
            raise AssertionError("+ LIST showed no name form")
        self.enter_text(SET_LIST)
        self.wait_library(lambda root: self.set_list(root) is not None, "the set list in the library file")
        self.log("set list created and saved")

    def enter_text(self, text):
        """Into the name form: a click into its field, select all, type, Return."""
        self.s.click((450, 123))
        self.s.key("ctrl+a")
        self.s.type_text(text)
        self.s.key("Return")
        self.s.wait_until_settled()

    def create_songs(self):
        """Through + SONG; returns False when the program does not offer it."""
        for index, name in enumerate(SONGS):
            self.s.show_page("SetList")
            if not self.s.press("AddSong", change_timeout=6):
                if index == 0:
                    return False
                raise AssertionError("+ SONG showed no name form the second time")
            self.enter_text(name)
            self.wait_library(lambda root, n=name: self.song(n, root) is not None, "song %r in the library" % name)
        self.log("songs created and saved")
        return True

    def select_song(self, index):
        """A click on the song's card on the set-list page (cards 248 units apart)."""
        self.s.show_page("SetList")
        self.s.press((8 + 120 + 248 * index, 170 + 8 + 120))

    def new_window(self, before, timeout, what):
        """A window of the program's that was not in before, or None."""
        try:
            return sorted(ui.wait_for(lambda: set(self.s.program_windows()) - before, timeout, what))[0]
        except ui.Timeout:
            return None

    def import_stems(self):
        """Through the mixer's + FILES and the file chooser, one stem at a
        time. Returns None when done, else why it could not be done."""
        for song_index, files in enumerate(self.stem_files):
            self.select_song(song_index)
            for path in files:
                self.s.show_page("Mixer")
                before = set(self.s.program_windows())
                self.s.click("MixerAddFiles")
                chooser = self.new_window(before, 15, "the file chooser")
                if chooser is None:
                    self.s.wait_until_settled()
                    return "no file chooser opened"
                # The framework's own chooser: a path typed into its file
                # name field and Return shows the file, a second Return opens it.
                self.s.xdotool(["windowfocus", "--sync", chooser], check=False)
                self.s.xdotool(["key", "ctrl+a"], check=False)
                self.s.xdotool(["type", "--delay", "20", "--", path], check=False)
                for _ in range(2):
                    self.s.xdotool(["key", "Return"], check=False)
                    time.sleep(0.5)  # the chooser gives no other sign that it took the first Return
                try:
                    ui.wait_for(lambda: chooser not in self.s.program_windows(), 30, "the file chooser to close")
                except ui.Timeout:
                    self.s.xdotool(["key", "Escape"], check=False)
                    return "the file chooser did not take a typed path"
                # "ADD AUDIO TRACK(s)": Return takes its first answer, Convert.
                question = self.new_window(before, 5, "the import question")
                if question is not None:
                    self.s.xdotool(["windowfocus", "--sync", question], check=False)
                    self.s.xdotool(["key", "Return"], check=False)
                self.s.wait_until_settled()
            self.save_song()
            name = SONGS[song_index]
            self.wait_library(lambda root, n=name, k=len(files):
                              self.song(n, root) is not None and len(self.song(n, root).findall("Track")) == k,
                              "the stems of %r in the library" % name)
        self.log("stems imported and saved")
        return None

    def write_songs_into_library(self, with_songs):
        """Stands in for what the window cannot do yet: adds the songs (or
        only their stems) to the library file while the program is closed."""
        self.s.quit_app()
        tree = ET.parse(os.path.join(self.s.data_folder, ui.LIBRARY_FILE))
        sl = self.set_list(tree.getroot())
        for index, name in enumerate(SONGS):
            tracks = [{"name": n, "file": f, "group": 0} for (n, _, _), f in zip(STEMS[index], self.stem_files[index])]
            if with_songs:
                ui.add_song(sl, {"name": name, "length": 30.0, "tracks": tracks}, index)
            else:
                song = next(e for e in sl.findall("Song") if e.get("Name") == name)
                song.set("maxLength", "30.0")
                for t in tracks:
                    ET.SubElement(song, "Track", UUID=str(uuid.uuid4()), Position=str(len(song.findall("Track"))),
                                  Name=t["name"], fileURL="file://" + ui.urllib.parse.quote(t["file"]), volume="0.757", pan="0.5",
                                  OutputSubGroup="0")
        tree.write(os.path.join(self.s.data_folder, ui.LIBRARY_FILE), encoding="UTF-8", xml_declaration=True)
        self.start()
        self.log("songs and stems written into the library; program started again")

    def save_song(self):
        """SAVE on the main page's file buttons, and OK to "SAVE SONG?"."""
        self.s.show_page("Home")
        self.s.press((815, 125))
        self.s.press((460, 444))

    def route(self):
        """The first song's second stem to group 2, and group 2 to outputs 3 + 4."""
        self.select_song(0)
        self.s.show_page("Mixer")
        strip = 1  # the second strip
        self.s.press((102 * strip + 85, 254 + 10))  # its subgroup list
        self.s.tap((102 * strip + 28, 289 + 30 * 1))  # tick group 2
        self.s.tap((102 * strip + 28, 289 + 30 * 0))  # untick group 1
        self.s.key("Escape")
        self.s.wait_until_settled()
        self.s.show_page("Home")
        self.s.press((64 + 128 * 1, 530))  # group 2's OUTPUTS
        # The pair shown is 1 + 2: both off, then both of the new pair on.
        for channel in (1, 2, GROUP2_OUTPUT, GROUP2_OUTPUT + 1):
            self.s.tap((32 + 64 * (channel - 1), 126))
        self.s.press((512, 707))  # OK
        self.save_song()

        def routed(root):
            song = self.song(SONGS[0], root)
            if song is None:
                return False
            tracks = {t.get("Name"): t for t in song.findall("Track")}
            groups = {g.get("ID"): g for g in song.findall("SubGroup")}
            return (tracks.get(STEMS[0][1][0]) is not None and tracks[STEMS[0][1][0]].get("OutputSubGroup") == "1"
                    and groups.get("1") is not None and groups["1"].get("Channel1") == str(GROUP2_OUTPUT - 1)
                    and groups["1"].get("Channel2") == str(GROUP2_OUTPUT))

        self.wait_library(routed, "the routing saved in the library")
        self.log("routing set and saved")

    def play_and_measure(self, name, frequencies, takes=3):
        """Presses Play, records outputs 1-4 and measures the tones, then
        stops. A take in which the song hardly sounds is taken again: on a
        loaded machine the dummy server can run a burst of cycles the
        program missed, which record as silence."""
        ports = ["Tovrana2:out_%d" % n for n in range(1, 5)]
        ports = [p for p in self.s.app_output_ports() if p in ports] or self.s.app_output_ports()[:4]
        self.s.show_page("Home")
        self.s.tap("Play")
        try:
            for take in range(1, takes + 1):
                path = os.path.join(self.s.workdir, "%s-%d.wav" % (name, take))
                recorder = self.s.record(ports, RECORD_SECONDS, path)
                recorder.wait(timeout=RECORD_SECONDS + 60)
                try:
                    return self.tones(*ui.read_wav(path), frequencies)
                except SilentTake as e:
                    if take == takes:
                        raise AssertionError("%s, in each of %d takes" % (e, takes))
                    self.log("%s: take %d spoiled (%s), recording again" % (name, take, e))
        finally:
            self.s.capture(os.path.join(self.s.workdir, name + "-playing.png"))
            self.s.tap("Play")  # stop

    def tones(self, rate, channels, frequencies):
        """Level of each frequency on each channel: the median over the
        quarter seconds in which the song sounds, so that a late device cycle
        on a loaded machine does not count as the program's level."""
        block = rate // 4
        starts = range(0, len(channels[0]) - block + 1, block)
        peak = [max(abs(x) for ch in channels for x in ch[i:i + block]) for i in starts]
        if not peak or max(peak) == 0:
            raise SilentTake("the recording is silent on every port")
        sounding = [i for i, p in zip(starts, peak) if p > 0.5 * max(peak)][1:-1]  # not the edges
        if len(sounding) < 4:
            raise SilentTake("the song sounded for under 1.5 s of the recording")
        middle = len(sounding) // 2
        sounding = sounding[max(0, middle - 4):middle + 4]

        def median(values):
            values = sorted(values)
            return values[len(values) // 2]

        return [{f: median([ui.tone_level(ch[i:i + block], f, rate) for i in sounding]) for f in frequencies}
                for ch in channels]

    def check_level(self, levels, channel, hz, expected, what):
        got = levels[channel][hz]
        ratio_db = 20 * math.log10(max(got, 1e-9) / expected)
        self.log("%s: %d Hz on output %d at %.3f (expected %.3f, %+.2f dB)" % (what, hz, channel + 1, got, expected, ratio_db))
        if abs(ratio_db) > 1.5:
            raise AssertionError("%s: %d Hz on output %d is %.2f dB off the faders' level" % (what, hz, channel + 1, ratio_db))

    def check_absent(self, levels, channel, hz, reference, what):
        got = levels[channel][hz]
        if got > reference * 0.01:
            raise AssertionError("%s: %d Hz leaks onto output %d (%.4f)" % (what, hz, channel + 1, got))

    def play_first_song(self):
        self.select_song(0)
        (a_name, a_hz, a_amp), (b_name, b_hz, b_amp) = STEMS[0]
        levels = self.play_and_measure("first-song", [a_hz, b_hz])
        gain = fader_gain(FADER) * fader_gain(FADER)  # track fader, then subgroup fader; centred pan passes unity
        for ch in (0, 1):
            self.check_level(levels, ch, a_hz, a_amp * gain, a_name + " (group 1)")
            self.check_absent(levels, ch, b_hz, b_amp * gain, b_name)
        for ch in (2, 3):
            self.check_level(levels, ch, b_hz, b_amp * gain, b_name + " (group 2)")
            self.check_absent(levels, ch, a_hz, a_amp * gain, a_name)
        self.log("first song: each stem on its own pair at the faders' level")

    def play_next_song(self):
        self.s.show_page("Home")
        self.s.key("Next")  # Page Down: the next song
        self.s.wait_until_settled()
        self.s.capture(os.path.join(self.s.workdir, "after-page-down.png"))
        (c_name, c_hz, c_amp), (d_name, d_hz, d_amp) = STEMS[1]
        levels = self.play_and_measure("second-song", [c_hz, d_hz, STEMS[0][0][1]])
        gain = fader_gain(FADER) ** 2
        for ch in (0, 1):
            self.check_level(levels, ch, c_hz, c_amp * gain, c_name)
            self.check_level(levels, ch, d_hz, d_amp * gain, d_name)
            self.check_absent(levels, ch, STEMS[0][0][1], c_amp, "the first song after Page Down")
        self.log("Page Down: the second song's stems sound")

    def restart_and_check(self):
        code = self.s.quit_app()
        if code != 0:
            raise AssertionError("the program quit with code %s" % code)
        self.start()
        root = self.s.library()
        if self.set_list(root) is None:
            raise AssertionError("the set list is gone after a restart")
        names = [e.get("Name") for e in self.songs(root)]
        if names != SONGS:
            raise AssertionError("songs after a restart: %r" % names)
        for index, name in enumerate(SONGS):
            tracks = self.song(name, root).findall("Track")
            files = [ui.url_to_path(t.get("fileURL")) for t in tracks]
            stems = sorted(os.path.splitext(os.path.basename(f))[0] for f in files)
            if stems != sorted(n for n, _, _ in STEMS[index]) or not all(os.path.isfile(f) for f in files):
                raise AssertionError("the stems of %r after a restart: %r" % (name, files))
        song = self.song(SONGS[0], root)
        routing = {t.get("Name"): t.get("OutputSubGroup") for t in song.findall("Track")}
        group2 = [g for g in song.findall("SubGroup") if g.get("ID") == "1"][0]
        if routing != {STEMS[0][0][0]: "0", STEMS[0][1][0]: "1"} or \
                (group2.get("Channel1"), group2.get("Channel2")) != (str(GROUP2_OUTPUT - 1), str(GROUP2_OUTPUT)):
            raise AssertionError("the routing after a restart: %r, group 2 on %s+%s"
                                 % (routing, group2.get("Channel1"), group2.get("Channel2")))
        self.log("after a restart: set list, songs, stems and routing as left")

    def run(self):
        self.start()
        self.create_set_list()
        songs_by_ui = self.create_songs()
        if not songs_by_ui:
            self.skip("songs through + SONG", "the program adds no song yet")
        why_not = self.import_stems() if songs_by_ui else None
        stems_by_ui = songs_by_ui and why_not is None
        if songs_by_ui and not stems_by_ui:
            self.skip("stems through + FILES", why_not)
        elif not songs_by_ui:
            self.skip("stems through + FILES", "there are no songs to add them to")
        if not stems_by_ui:
            self.write_songs_into_library(with_songs=not songs_by_ui)
        self.route()
        self.play_first_song()
        self.play_next_song()
        self.restart_and_check()
        self.s.quit_app()


START = time.monotonic()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    args = parser.parse_args()

    missing = ui.tool_missing(["Xvfb", "jackd", "jack_lsp", "jack_rec", "xdotool", "import"])
    if missing:
        print("SKIPPED: missing tools %s (tools/setup.sh installs them)" % ", ".join(missing))
        return SKIP

    session = ui.Session(os.path.abspath(args.app))
    walk = None
    try:
        session.start()
        walk = Walk(session)
        walk.run()
    except Exception:
        traceback.print_exc()
        try:
            print("window at the failure:", session.capture(os.path.join(session.workdir, "failure.png")))
        except Exception:
            pass
        session.close(keep_workdir=True)
        print("the session's files (logs, HOME, recordings) are kept in", session.workdir)
        return 1
    session.close()
    print("done in %.1f s" % (time.monotonic() - START))
    if walk.skipped:
        print("SKIPPED steps: %s" % "; ".join(walk.skipped))
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main())
