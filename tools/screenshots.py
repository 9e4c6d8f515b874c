#!/usr/bin/env python3
"""Writes the README's screenshots: docs/screenshots/<page>.png.

Starts Tovrana 2 on a private X display (Xvfb) with a JACK dummy server in a
fresh HOME holding a small generated demo library (two songs, WAV stems made
here), walks to the main, set-list, mixer, track-edit, effect, marker and
settings pages by clicking as a user would, and captures the window's
content at 1024 x 768.

    python3 tools/screenshots.py [--app build/Source/Tovrana2] [--out docs/screenshots]

Without --app it uses build/Source/Tovrana2, building it first with
tools/setup.sh if it is missing. Needs xvfb, jackd2, xdotool and imagemagick
(tools/setup.sh installs them).
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import uidriver as ui  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SONG_LENGTH = 30.0


def demo_library(session):
    """Two songs of generated stems on three subgroups with their own output pairs."""
    media = os.path.join(session.home, "Music", "Demo stems")
    os.makedirs(media, exist_ok=True)
    stems = [("Drums", 110, 2.0, 0), ("Bass", 55, 0.5, 0), ("Keys", 220, 0.25, 1),
             ("Guitar", 330, 1.0, 1), ("Lead vocal", 440, 0.75, 2), ("Backing vocals", 660, 0.5, 2)]
    tracks = []
    for i, (name, frequency, pulse, group) in enumerate(stems):
        path = os.path.join(media, name + ".wav")
        ui.write_tone_wav(path, frequency, SONG_LENGTH, amplitude=0.35 + 0.05 * (i % 3), pulse=pulse)
        tracks.append({"name": name, "file": path, "group": group, "volume": 0.757,
                       "pan": (0.35, 0.5, 0.65)[i % 3]})
    groups = {0: ("Rhythm", 0, 1), 1: ("Band", 2, 3), 2: ("Vocals", 4, 5), 3: ("Click", 6, 7)}
    ui.write_library(session.data_folder, [
        {"name": "Friday Night", "songs": [
            {"name": "Opening Number", "notes": "Count in from the drums", "tempo": 124.0, "length": SONG_LENGTH,
             "markers": [(4.0, "Verse"), (12.0, "Chorus"), (20.0, "Bridge")], "groups": groups, "tracks": tracks},
            {"name": "Slow One", "notes": "Capo 2", "tempo": 72.0, "bars": 3, "beats": 4, "length": SONG_LENGTH,
             "markers": [(8.0, "Verse")], "groups": groups, "tracks": tracks[1:4]},
            {"name": "Encore", "tempo": 140.0, "length": SONG_LENGTH, "groups": groups, "tracks": tracks[:2]},
        ]},
        {"name": "Sunday Rehearsal", "songs": [
            {"name": "New Song", "tempo": 100.0, "length": SONG_LENGTH, "groups": groups, "tracks": tracks[2:4]},
        ]},
    ], current=(0, 0))


def capture(session, out, name):
    path = os.path.join(out, name + ".png")
    session.wait_until_settled()
    session.capture(path)
    print("wrote", os.path.relpath(path, ROOT))


def walk(session, out):
    capture(session, out, "main")

    session.show_page("SetList")
    capture(session, out, "set-list")

    session.show_page("Mixer")
    capture(session, out, "mixer")

    session.press(ui.strip_edit_key(2))  # the Keys stem
    capture(session, out, "track-edit")

    session.show_page("Mixer")
    session.press("MixerEditEffects")
    capture(session, out, "effects")

    # A double click on the chorus marker opens it in the marker editor.
    session.show_page("Home")
    session.click((ui.timeline_x(12.0, SONG_LENGTH), 60), double=True)
    capture(session, out, "markers")

    session.show_page("Settings")
    capture(session, out, "settings")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", help="the Tovrana2 binary (default: build/Source/Tovrana2)")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "screenshots"))
    parser.add_argument("--keep", action="store_true", help="keep the session's folder (logs, HOME)")
    args = parser.parse_args()

    missing = ui.tool_missing(["Xvfb", "jackd", "jack_lsp", "xdotool", "import"])
    if missing:
        sys.exit("missing tools: %s (run tools/setup.sh build)" % ", ".join(missing))

    app = args.app or os.path.join(ROOT, "build", "Source", "Tovrana2")
    if not os.path.exists(app):
        if args.app:
            sys.exit("no program at %s" % app)
        subprocess.run(["bash", os.path.join(ROOT, "tools", "setup.sh"), "build"], check=True)

    os.makedirs(args.out, exist_ok=True)
    session = ui.Session(os.path.abspath(app))
    ok = False
    try:
        session.start()
        demo_library(session)
        session.start_app()
        walk(session, args.out)
        session.quit_app()
        ok = True
    finally:
        session.close(keep_workdir=args.keep or not ok)
        if not ok:
            print("the session's files are kept in", session.workdir, file=sys.stderr)


if __name__ == "__main__":
    main()
