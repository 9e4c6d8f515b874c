#!/usr/bin/env python3
"""Installs the built program with `cmake --install` under a fresh prefix and
checks what a desktop needs: the program, the desktop entry naming it, and
the icon in the hicolor theme (the drawing as scalable, PNGs at each size).

    check_install.py --cmake CMAKE --build BUILD_DIR --icon AppIcon.svg [--validate]

The prefix's name holds a space and a quote, as a user's folder may, so the
entry's Exec key must be quoted to name the program. With --validate the
entry must also pass desktop-file-validate (exit code 77, a skip, without it).
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

DESKTOP_ID = "tovrana2"
PROGRAM = "Tovrana2"
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]
CATEGORIES = ["AudioVideo", "Audio", "Player"]


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def read_entry(path):
    """The keys of the [Desktop Entry] group."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line
                continue
            if group == "[Desktop Entry]" and "=" in line:
                key, value = line.split("=", 1)
                keys[key.strip()] = value
    return keys


def exec_argv(value):
    """The Exec value as an argument list, read by the desktop entry
    format's rules: the string's own escapes first (a doubled backslash
    is one), then arguments split at spaces, where an argument in double
    quotes may hold spaces and takes \\", \\`, \\$ and \\\\ for those characters."""
    text, i = "", 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            text += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1])
            i += 2
        else:
            text += value[i]
            i += 1
    argv, current, quoted, i = [], None, False, 0
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\" and i + 1 < len(text) and text[i + 1] in "\"`$\\":
                current += text[i + 1]
                i += 1
            elif c == '"':
                quoted = False
            else:
                current += c
        elif c == '"':
            quoted, current = True, current or ""
        elif c == " ":
            if current is not None:
                argv.append(current)
            current = None
        else:
            current = (current or "") + c
        i += 1
    if quoted:
        fail("Exec %r has an unterminated quote" % value)
    if current is not None:
        argv.append(current)
    return [a.replace("%%", "%") for a in argv]


def png_size_and_ink(path):
    """(width, height, whether any pixel is not fully transparent)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("%s is not a PNG" % path)
    pos, idat, width, height, colour_type = 8, b"", 0, 0, None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    if colour_type != 6:  # RGBA: the drawing is painted on a transparent image
        return width, height, any(raw)
    stride = 1 + width * 4
    ink = any(raw[row * stride + 1 + x * 4 + 3] for row in range(height) for x in range(width))
    return width, height, ink


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--icon", required=True)
    parser.add_argument("--validate", action="store_true")
    args = parser.parse_args()

    validator = shutil.which("desktop-file-validate")
    if args.validate and validator is None:
        print("desktop-file-validate is missing (Debian's desktop-file-utils): skipped")
        sys.exit(77)

    work = tempfile.mkdtemp(prefix="tovrana-install-")
    try:
        prefix = os.path.join(work, "Stage prefix 'n' $HOME")
        done = subprocess.run([args.cmake, "--install", args.build, "--prefix", prefix],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(done.stdout)
        if done.returncode != 0:
            fail("cmake --install failed")

        program = os.path.join(prefix, "bin", PROGRAM)
        if not (os.path.isfile(program) and os.access(program, os.X_OK)):
            fail("no program at %s" % program)

        entry_path = os.path.join(prefix, "share", "applications", DESKTOP_ID + ".desktop")
        if not os.path.isfile(entry_path):
            fail("no desktop entry at %s" % entry_path)
        entry = read_entry(entry_path)
        for key in ("Name", "Comment", "Icon", "Exec", "Categories"):
            if not entry.get(key):
                fail("the desktop entry has no %s" % key)
        if entry.get("Type") != "Application":
            fail("Type is %r, not Application" % entry.get("Type"))
        if entry["Icon"] != DESKTOP_ID:
            fail("Icon is %r, not the theme's %r" % (entry["Icon"], DESKTOP_ID))
        categories = [c for c in entry["Categories"].split(";") if c]
        if categories[:3] != CATEGORIES:
            fail("Categories are %r" % categories)
        argv = exec_argv(entry["Exec"])
        if argv != [program]:
            fail("Exec %r starts %r, not the installed program %r" % (entry["Exec"], argv, program))

        icons = os.path.join(prefix, "share", "icons", "hicolor")
        svg = os.path.join(icons, "scalable", "apps", DESKTOP_ID + ".svg")
        with open(args.icon, "rb") as a, open(svg, "rb") as b:
            if a.read() != b.read():
                fail("%s is not the program's icon drawing" % svg)
        for size in ICON_SIZES:
            png = os.path.join(icons, "%dx%d" % (size, size), "apps", DESKTOP_ID + ".png")
            if not os.path.isfile(png):
                fail("no icon at %s" % png)
            width, height, ink = png_size_and_ink(png)
            if (width, height) != (size, size):
                fail("%s is %d x %d" % (png, width, height))
            if not ink:
                fail("%s is empty" % png)

        if args.validate:
            checked = subprocess.run([validator, entry_path], stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
            print(checked.stdout)
            # It prints hints as well; errors and warnings fail.
            if checked.returncode != 0 or "error:" in checked.stdout or "warning:" in checked.stdout:
                fail("desktop-file-validate does not accept %s" % entry_path)
        print("installed and checked under", prefix)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
