#!/usr/bin/env python3
"""How hard the real program works with its window shown: a tovrana_bench
figure (bench/UiCpuBench.cpp runs this script and reports its lines).

Starts Tovrana 2 on a private X display (Xvfb) with a JACK dummy server in a
fresh HOME holding one song of eight generated stems, shows the main page,
and measures the CPU time of the whole process (every thread, from
/proc/<pid>/stat) over 20 s: first with the song loaded and nothing playing,
then with its eight stems playing. The figures are shares of one core: CPU
seconds per wall-clock second, times 100. CPU time counts only what the
program itself does, so the other work of a shared machine changes it far
less than it changes wall-clock figures. Also given: the message thread's
own share in each state.

Prints "name value unit" lines:
    ui_idle_cpu_percent, ui_idle_message_thread_cpu_percent,
    ui_playing_cpu_percent_8, ui_playing_message_thread_cpu_percent_8

    python3 tools/ui_cpu.py --app build/Source/Tovrana2 [--seconds 20]

Exit code 77 when a tool it needs (Xvfb, jackd, xdotool, ImageMagick) is missing.
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import uidriver as ui  # noqa: E402

SKIP = 77
NUM_STEMS = 8
SONG_SECONDS = 90.0
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid, tid=None):
    """User + system CPU seconds of a process (all its threads) or one thread."""
    path = "/proc/%d/stat" % pid if tid is None else "/proc/%d/task/%d/stat" % (pid, tid)
    with open(path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # After the command's closing parenthesis: state is field 3, utime 14, stime 15.
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def measure(pid, seconds):
    """(process %, message thread %) of one core over the next seconds."""
    wall0, all0, main0 = time.monotonic(), cpu_seconds(pid), cpu_seconds(pid, pid)
    time.sleep(seconds)
    wall1, all1, main1 = time.monotonic(), cpu_seconds(pid), cpu_seconds(pid, pid)
    wall = wall1 - wall0
    return 100.0 * (all1 - all0) / wall, 100.0 * (main1 - main0) / wall


def one_song_of_stems(session):
    media = os.path.join(session.home, "Music", "Stems")
    os.makedirs(media, exist_ok=True)
    tracks = []
    for i in range(NUM_STEMS):
        path = os.path.join(media, "Stem %d.wav" % (i + 1))
        ui.write_tone_wav(path, 110 * (i + 1), SONG_SECONDS, amplitude=0.2, pulse=0.5 + 0.25 * i)
        tracks.append({"name": "Stem %d" % (i + 1), "file": path, "group": i % 4, "volume": 0.757})
    groups = {g: ("Group %d" % (g + 1), 2 * g, 2 * g + 1) for g in range(4)}
    ui.write_library(session.data_folder, [{"name": "Bench", "songs": [
        {"name": "Eight Stems", "tempo": 120.0, "length": SONG_SECONDS, "groups": groups, "tracks": tracks}]}],
        current=(0, 0))
    ui.write_device_settings(session.data_folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--seconds", type=float, default=20.0)
    args = parser.parse_args()

    missing = ui.tool_missing(["Xvfb", "jackd", "jack_lsp", "xdotool", "import"])
    if missing:
        print("missing tools: " + ", ".join(missing), file=sys.stderr)
        return SKIP

    with ui.Session(os.path.abspath(args.app), log=lambda text: print(text, file=sys.stderr)) as session:
        one_song_of_stems(session)
        session.start_app()
        ui.wait_for(lambda: session.app_output_ports(), 60, "the program's JACK output ports")
        session.show_page("Home")
        session.wait_until_settled()
        pid = session.app.pid

        # Settled: the page slides and the first paints are over.
        time.sleep(2.0)
        idle, idle_main = measure(pid, args.seconds)

        session.click("Play")
        time.sleep(2.0)
        playing, playing_main = measure(pid, args.seconds)
        session.click("Play")

        print("ui_idle_cpu_percent %.2f %%" % idle)
        print("ui_idle_message_thread_cpu_percent %.2f %%" % idle_main)
        print("ui_playing_cpu_percent_8 %.2f %%" % playing)
        print("ui_playing_message_thread_cpu_percent_8 %.2f %%" % playing_main)
        sys.stdout.flush()
        session.quit_app()
    return 0


if __name__ == "__main__":
    sys.exit(main())
