#!/usr/bin/env python3
"""A newcomer's first set list, end to end, on the real program.

In a fresh HOME, with its own JACK dummy server and X display, the test
starts Tovrana 2 and, through the window only (xdotool): creates a set list
and two songs, adds two generated WAV stems to each, routes the first song's
stems to two subgroups with different output pairs, saves, plays and records
the program's output ports with jack_rec, checks each tone on its pair at
the level the faders give, steps to the next song with Page Down and checks
that its stems sound, quits, starts again and finds everything as it was.
The stems are added through the mixer's + FILES and the file chooser.

Exit code: 0 passed, 1 failed, 77 (CTest's SKIP_RETURN_CODE) when a tool
the walk needs is missing.
"""

import argparse
import math
import os
import sys
import time
import traceback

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
    """The song hardly sounded in a take."""


class SpoiledTake(Exception):
    """Too little of a take came through whole to measure it (cycles the
    recorder or the server lost on a loaded machine)."""


class Walk:
    def __init__(self, session):
        self.s = session
        self.current_song = None  # index in SONGS, when known
        # A folder of stems for each song, as a band would bring them.
        self.stem_folders = [os.path.join(session.home, "Music", name) for name in SONGS]
        for song, folder in zip(STEMS, self.stem_folders):
            os.makedirs(folder, exist_ok=True)
            for name, hz, amp in song:
                ui.write_tone_wav(os.path.join(folder, name + ".wav"), hz, 30.0, amplitude=amp)

    def log(self, text):
        print("[%7.1f s] %s" % (time.monotonic() - START, text), flush=True)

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
        if self.s.REFERENCE_PORT not in self.s.jack_ports():
            self.s.start_reference_tone()
        self.s.start_app()
        ui.wait_for(lambda: self.s.app_output_ports(), 60, "the program's JACK output ports")

    def create_set_list(self):
        self.s.show_page("SetList")
        self.s.press("AddSetList")  # its name form
        self.enter_text(SET_LIST)
        self.wait_library(lambda root: self.set_list(root) is not None, "the set list in the library file")
        self.log("set list created and saved")

    def enter_text(self, text):
        """Into the name form, which takes the keys as it opens with its
        proposed name selected: the name typed over it, then Return. Each
        step waits until the form shows it (the field typed over, then the
        form gone), however long the program takes; the keys reach the field
        in the order they were sent."""
        field = self.design_rect(191, 105, 560, 36)
        proposed = self.s.region(field)
        self.s.key("ctrl+a")
        self.s.type_text(text)
        ui.wait_for(lambda: self.s.difference(self.s.region(field), proposed) > 0.02, 60,
                    "the name form's field to show what was typed", 0.2)
        self.s.wait_until_settled()  # the whole window: the field's caret blinks
        before = self.s.thumbnail()
        self.s.key("Return")
        ui.wait_for(lambda: self.s.difference(self.s.thumbnail(), before) > 0.01, 60,
                    "the name form to close after Return", 0.2)
        self.s.wait_until_settled()
        self.s.page = "SetList"  # the form closed over the page it came from

    def create_songs(self):
        """Through + SONG and its name form."""
        for name in SONGS:
            self.s.show_page("SetList")
            self.s.press("AddSong")  # its name form
            self.enter_text(name)
            self.wait_library(lambda root, n=name: self.song(n, root) is not None, "song %r in the library" % name)
        self.current_song = len(SONGS) - 1  # a new song becomes the current one
        self.log("songs created and saved")

    def select_song(self, index):
        """Makes a song current with a click on its card on the set-list page
        (cards 248 units apart), unless it is current already. Only the
        current song's card shows its edit, audio, MIDI-file and video
        buttons: the click counts once they have come. A busy program gets a
        minute to show the selection; a click that shows none fails the walk,
        after a second click has told a click the program never got from a
        card that does not select."""
        if index == self.current_song:
            return
        self.s.show_page("SetList")
        buttons = self.design_rect(8 + 248 * index + 50, 178 + 8, 185, 40)
        before = self.s.region(buttons)
        card = (8 + 120 + 248 * index, 178 + 120)
        selected = lambda: self.s.difference(self.s.region(buttons), before) > 0.02
        self.s.click(card)
        try:
            ui.wait_for(selected, 60, "the card of %r to show it selected after one click" % SONGS[index], 0.2)
        except ui.Timeout as lost:
            self.s.fail_after_second_press(lost, card, selected, ("selected it", "select it"))
        self.s.wait_until_settled()
        self.current_song = index

    def new_window(self, before, timeout, what):
        """A window of the program's that was not in before, or None."""
        try:
            return sorted(ui.wait_for(lambda: set(self.s.program_windows()) - before, timeout, what))[0]
        except ui.Timeout:
            return None

    def design_rect(self, x, y, w, h):
        return self.s.design_rect(x, y, w, h)

    def import_stems(self):
        """Each song's two stems through the mixer's + FILES: both files of
        the song's folder picked in the file chooser, "Convert" answered to
        the import question, then the song saved."""
        strips = self.design_rect(4, 160, 200, 340)
        menu = self.design_rect(0, 706, 700, 60)
        for song_index, folder in enumerate(self.stem_folders):
            self.select_song(song_index)
            self.s.show_page("Mixer")
            no_strips, menu_shown = self.s.region(strips), self.s.region(menu)
            before = set(self.s.program_windows())
            self.s.click("MixerAddFiles")
            chooser = self.new_window(before, 60, "the file chooser")
            if chooser is None:
                raise AssertionError("+ FILES opened no file chooser within 60 s")
            self.s.choose_files(chooser, folder)
            question = self.new_window(before, 60, "the import question")
            if question is None:
                raise AssertionError("no import question after the file chooser")
            # A click on the question's text gives it the keyboard; Return is Convert.
            x, y, w, h = self.s.geometry(question)
            self.s.click_at(x + w // 2, y + 40)
            self.s.xdotool(["key", "Return"])
            ui.wait_for(lambda: question not in self.s.program_windows(), 60, "the import question to close")
            # The conversion covers the window until the mixer shows the new
            # strips: the import's end, however long a loaded machine takes.
            ui.wait_for(lambda: self.s.difference(self.s.region(strips), no_strips) > 0.05
                        and self.s.difference(self.s.region(menu), menu_shown) <= 0.005,
                        180, "the converted stems on the mixer", 0.2)
            self.s.wait_until_settled()
            self.save_song()
            name = SONGS[song_index]
            stems = sorted(n for n, _, _ in STEMS[song_index])
            self.wait_library(lambda root, n=name, k=stems:
                              self.song(n, root) is not None
                              and sorted(t.get("Name") for t in self.song(n, root).findall("Track")) == k,
                              "the stems of %r in the library" % name)
        self.log("stems imported through the file chooser and saved")

    def save_song(self):
        """SAVE on the main page's file buttons, and OK to "SAVE SONG?"."""
        self.s.show_page("Home")
        self.s.press((815, 125))
        self.s.press((460, 444))
        self.s.page = "Home"  # the question closed over the page it came from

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
        """Presses Play, records outputs 1-4 with the reference tone and
        measures the tones, then stops. Each take is logged with how much of
        it the program and the reference sounded and the late cycles the
        JACK server reported meanwhile. A take in which the song hardly
        sounds may be taken again (see take_spoiled)."""
        ports = ["Tovrana2:out_%d" % n for n in range(1, 5)]
        ports = [p for p in self.s.app_output_ports() if p in ports] or self.s.app_output_ports()[:4]
        self.s.show_page("Home")
        self.s.tap("Play")
        try:
            for take in range(1, takes + 1):
                path = os.path.join(self.s.workdir, "%s-%d.wav" % (name, take))
                late_before = self.s.jack_late_cycles()
                recorder = self.s.record(ports + [self.s.REFERENCE_PORT], RECORD_SECONDS, path)
                recorder.wait(timeout=RECORD_SECONDS + 60)
                late = {k: v - late_before.get(k, 0) for k, v in self.s.jack_late_cycles().items()
                        if v > late_before.get(k, 0)}
                rate, channels = ui.read_wav(path)
                program, reference = channels[:-1], channels[-1]
                summary = self.take_summary(rate, program, reference, late)
                self.log("%s: take %d: %s" % (name, take, summary["text"]))
                try:
                    return self.tones(rate, program, reference, frequencies)
                except SpoiledTake as e:
                    self.log("%s: take %d spoiled (%s)" % (name, take, e))
                    if take == takes:
                        raise AssertionError("%s, in each of %d takes" % (e, takes))
                except SilentTake as e:
                    self.take_spoiled(name, take, e, summary)
                    if take == takes:
                        raise AssertionError("%s, in each of %d takes" % (e, takes))
        finally:
            self.s.capture(os.path.join(self.s.workdir, name + "-playing.png"))
            self.s.tap("Play")  # stop

    def take_summary(self, rate, program, reference, late):
        """How much of a take the program and the reference tone sounded in
        (quarter seconds), the program's silent cycles (256 frames of exact
        zeros on every port) and the late cycles the server reported
        meanwhile."""
        block = rate // 4
        starts = range(0, len(reference) - block + 1, block)
        program_sounds = sum(1 for i in starts if max(abs(x) for ch in program for x in ch[i:i + block]) > 0.05)
        reference_sounds = sum(1 for i in starts
                               if ui.tone_level(reference[i:i + block], self.s.REFERENCE_HZ, rate) > 0.1)
        cycle = 256
        silent_cycles = sum(1 for i in range(0, len(program[0]) - cycle + 1, cycle)
                            if not any(any(ch[i:i + cycle]) for ch in program))
        program_late = sum(v for (client, _), v in late.items() if client == "Tovrana2")
        text = ("the program sounded in %d of %d quarter seconds (%d silent cycles), the reference tone in %d; "
                "late cycles: %s" % (program_sounds, len(starts), silent_cycles, reference_sounds,
                                     ", ".join("%s %s %d" % (c, st, v) for (c, st), v in sorted(late.items()))
                                     or "none"))
        return {"silent_cycles": silent_cycles, "program_late": program_late, "text": text}

    def take_spoiled(self, name, take, why, summary):
        """A take in which the song hardly sounded is recorded again only
        when the cycles the server reported late for the program can account
        for its silence (a burst of lost cycles on a loaded machine);
        otherwise the program fell silent on its own, and the walk fails."""
        self.log("%s: take %d spoiled (%s)" % (name, take, why))
        if summary["silent_cycles"] > 2 * summary["program_late"] + 8:
            raise AssertionError("%s: the program fell silent, more than the server's late cycles explain (%s)"
                                 % (name, summary["text"]))

    def tones(self, rate, channels, reference, frequencies):
        """Level of each frequency on each channel: the median over the
        quarter seconds in which the song sounds and the reference tone came
        through whole. A cycle the recorder or the server lost spoils a
        quarter second on every port at once, so the reference shows which
        quarters hold what the program played."""
        block = rate // 4
        starts = range(0, len(channels[0]) - block + 1, block)
        ref_levels = [ui.tone_level(reference[i:i + block], self.s.REFERENCE_HZ, rate) for i in starts]
        full = max(ref_levels, default=0.0)
        whole = [i for i, level in zip(starts, ref_levels) if full > 0 and level > full * 0.97]
        if len(whole) < 3:
            raise SpoiledTake("the reference tone came through whole in only %d quarter seconds" % len(whole))
        peak = {i: max(abs(x) for ch in channels for x in ch[i:i + block]) for i in starts}
        if max(peak.values()) == 0:
            raise SilentTake("the recording is silent on every port")
        sounding = [i for i in starts if peak[i] > 0.5 * max(peak.values())][1:-1]  # not the edges
        if len(sounding) < 4:
            raise SilentTake("the song sounded for under 1.5 s of the recording")
        measured = [i for i in sounding if i in whole]
        if len(measured) < 3:
            raise SpoiledTake("the reference tone came through whole in only %d of the quarter seconds the song "
                              "sounded in" % len(measured))
        middle = len(measured) // 2
        measured = measured[max(0, middle - 4):middle + 4]

        def median(values):
            values = sorted(values)
            return values[len(values) // 2]

        return [{f: median([ui.tone_level(ch[i:i + block], f, rate) for i in measured]) for f in frequencies}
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
        song_name = self.design_rect(42, 104, 330, 42)  # the song list at the top of the main page
        before = self.s.region(song_name)
        self.s.key("Next")  # Page Down: the next song
        ui.wait_for(lambda: self.s.difference(self.s.region(song_name), before) > 0.02, 60,
                    "the main page to name the next song after Page Down", 0.2)
        self.current_song = 1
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
        self.create_songs()
        self.import_stems()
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

    missing = ui.tool_missing(["Xvfb", "jackd", "jack_lsp", "jack_rec", "jack_simple_client", "xdotool", "import"])
    if missing:
        print("SKIPPED: missing tools %s (tools/setup.sh installs them)" % ", ".join(missing))
        return SKIP

    session = ui.Session(os.path.abspath(args.app))
    try:
        session.start()
        walk = Walk(session)
        walk.run()
    except Exception:
        traceback.print_exc()
        session.report_failure()
        session.close(keep_workdir=True)
        print("the session's files (logs, HOME, recordings) are kept in", session.workdir)
        return 1
    session.close()
    print("done in %.1f s" % (time.monotonic() - START))
    return 0


if __name__ == "__main__":
    sys.exit(main())
