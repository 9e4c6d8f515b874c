#!/usr/bin/env python3
"""Checks that the program's sources include only downward across layers.

Usage: check_layers.py SOURCE_DIR

Every .h and .cpp below SOURCE_DIR sits in a layer folder (only the
application's entry point, Main.cpp, sits at the top). A file may include
headers of its own layer and of the layers below it, never of a layer above
it or of a sibling service. The layers, lowest first:

    platform             seams to the operating system, usable by anyone
    library              records, storage, value checks
    dsp                  signal processing
    media, online        services (neither includes the other)
    engine               processor, transport, strips' and buses' audio cores
    ui, widgets          the XML UI engine and the widget types
    shell                application, window, holder, device settings
    editor               the main editor and its pages
    Main.cpp             the entry point, which puts the layers together

library and dsp include no JUCE GUI module: they stay usable without a
display. Includes that name no file below SOURCE_DIR (JUCE, the standard
library, generated headers) are not layer includes.

Prints one line per fault and exits with 1 when there is any, else 0.
"""

import os
import re
import sys

# folder -> (rank, group); a file may include from its own group or from any
# folder of a lower rank.
LAYERS = {
    "platform": (0, "platform"),
    "library": (1, "library"),
    "dsp": (2, "dsp"),
    "media": (3, "media"),
    "online": (3, "online"),
    "engine": (4, "engine"),
    "ui": (5, "ui"),
    "widgets": (5, "ui"),
    "shell": (6, "shell"),
    "editor": (7, "editor"),
}
ENTRY_POINT = (8, "app")
NO_GUI_LAYERS = {"library", "dsp"}
GUI_MODULES = re.compile(r"^(juce_gui_|juce_audio_processors|juce_audio_utils|juce_opengl|JuceHeader)")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]', re.M)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp")


def layer_of(relative_path):
    """The layer folder of a path relative to the source folder, or None
    for a file at the top."""
    parts = relative_path.split("/")
    return parts[0] if len(parts) > 1 else None


def place(relative_path):
    """(rank, group, name) of a file, or None when it sits in no layer."""
    layer = layer_of(relative_path)
    if layer is None:
        return ENTRY_POINT + ("the entry point",) if relative_path == "Main.cpp" else None
    if layer not in LAYERS:
        return None
    return LAYERS[layer] + (layer,)


def resolve(source_dir, including_dir, quote, name):
    """The included file relative to source_dir, or None when it is not one
    of the program's files. Quoted names are looked up next to the including
    file first, as the compiler does."""
    candidates = [os.path.join(including_dir, name)] if quote == '"' else []
    candidates.append(os.path.join(source_dir, name))
    root = os.path.realpath(source_dir)
    for candidate in candidates:
        if os.path.isfile(candidate):
            real = os.path.realpath(candidate)
            if real.startswith(root + os.sep):
                return os.path.relpath(real, root).replace(os.sep, "/")
            return None
    return None


def check(source_dir):
    faults = []
    for folder, subfolders, files in os.walk(source_dir):
        subfolders.sort()
        for file_name in sorted(files):
            if not file_name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, file_name)
            relative = os.path.relpath(path, source_dir).replace(os.sep, "/")
            mine = place(relative)
            if mine is None:
                faults.append("%s: not in a layer folder (%s)" % (relative, ", ".join(sorted(LAYERS))))
                continue
            rank, group, name = mine
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for match in INCLUDE.finditer(text):
                quote, included = match.group(1), match.group(2)
                line = text.count("\n", 0, match.start()) + 1
                if name in NO_GUI_LAYERS and GUI_MODULES.match(included):
                    faults.append("%s:%d: includes %s, but %s stays free of the GUI modules"
                                  % (relative, line, included, name))
                    continue
                target = resolve(source_dir, folder, quote, included)
                if target is None:
                    continue
                theirs = place(target)
                if theirs is None:
                    continue
                their_rank, their_group, their_name = theirs
                if their_group != group and their_rank >= rank:
                    faults.append("%s:%d: includes %s, but %s may not use %s (layers include only downward)"
                                  % (relative, line, target, name, their_name))
    return faults


def main(argv):
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print("usage: check_layers.py SOURCE_DIR", file=sys.stderr)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
