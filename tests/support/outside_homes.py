#!/usr/bin/env python3
"""The test run's check of the homes outside the tests' own.

Each test program keeps to a HOME and temp folder of its own (its folder
tovrana_tests-XXXXXX in the temp folder, see testkit::runInFoldersOfItsOwn)
and fails for what it leaves there. What appears in the homes outside, the
HOME the run started with and the account's home, cannot be told apart from
what other programs on the machine make there meanwhile, so it is compared
once for the whole run: CTest runs "note" before every other test and
"compare" after them all.

  outside_homes.py note STATE      notes what the homes hold, in STATE
  outside_homes.py compare STATE   names what appeared there since it was
                                   noted (left in place) and exits with 1

A home is looked at where programs keep their caches, settings and data: its
own entries and those of its .cache, .config, .local, .local/share and
.local/state. --home FOLDER (repeated) looks at those folders instead.

Both also remove the folders of test programs that ended without their exit
check (crashed, or killed at a time-out) from the temp folder (TMPDIR, else
/tmp), and name them. A test program holds a lock (flock) on its folder
while it lives; a folder that is not locked has lost its program, unless it
is still empty and new (a program between making it and locking it).
"""

import argparse
import fcntl
import json
import os
import pwd
import shutil
import sys
import time

INSIDE_A_HOME = ("", ".cache", ".config", ".local", ".local/share", ".local/state")
PRIVATE_FOLDER_PREFIX = "tovrana_tests-"
STARTING_SECONDS = 60


def default_homes():
    homes = []
    if os.environ.get("HOME"):
        homes.append(os.environ["HOME"])
    try:
        account = pwd.getpwuid(os.getuid()).pw_dir
    except KeyError:
        account = ""
    if account and account not in homes:
        homes.append(account)
    return homes


def entries_of_home(home):
    found = []
    for inside in INSIDE_A_HOME:
        folder = os.path.join(home, inside) if inside else home
        try:
            found.extend(os.path.join(folder, name) for name in os.listdir(folder))
        except OSError:
            pass
    return sorted(found)


def remove_private_folders_of_ended_programs():
    """Removes the test programs' folders that no program holds, and names them."""
    temp = os.environ.get("TMPDIR") or "/tmp"
    try:
        names = sorted(os.listdir(temp))
    except OSError:
        return
    for name in names:
        if not name.startswith(PRIVATE_FOLDER_PREFIX):
            continue
        path = os.path.join(temp, name)
        try:
            fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW)
        except OSError:
            continue  # not a folder, or another account's
        try:
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                continue  # its program still runs
            inside = sum(len(dirs) + len(files) for _, dirs, files in os.walk(path))
            if inside == 0 and time.time() - os.stat(fd).st_mtime < STARTING_SECONDS:
                continue
            shutil.rmtree(path, ignore_errors=True)
            print(f"Removed the folder of a test program that did not end normally: {path} "
                  f"({inside} {'entry' if inside == 1 else 'entries'})")
        finally:
            os.close(fd)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("action", choices=("note", "compare"))
    parser.add_argument("state", help="the file that holds what the homes held")
    parser.add_argument("--home", action="append", help="a home to look at instead of HOME and the account's")
    arguments = parser.parse_args()

    remove_private_folders_of_ended_programs()

    if arguments.action == "note":
        homes = arguments.home or default_homes()
        with open(arguments.state, "w", encoding="utf-8") as state:
            json.dump({home: entries_of_home(home) for home in homes}, state, indent=1)
        print("Noted the homes outside the tests' own: " + ", ".join(homes))
        return 0

    with open(arguments.state, encoding="utf-8") as state:
        noted = json.load(state)
    made = []
    for home, before in noted.items():
        before = set(before)
        made.extend(entry for entry in entries_of_home(home) if entry not in before)
    if not made:
        print("Nothing new in the homes outside the tests' own: " + ", ".join(noted))
        return 0

    # Left there: a program outside the tests may have made it meanwhile.
    print("Made in a home folder outside the tests' own during the run (left there; "
          "it may come from a test or from another program):")
    for entry in made:
        print("  " + entry)
    return 1


if __name__ == "__main__":
    sys.exit(main())
