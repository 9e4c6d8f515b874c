#!/usr/bin/env python3
"""Checks that the relative links and images of the README and of every
Markdown file under docs/ lead somewhere: the file exists inside the
repository and, for a link to a heading ("file.md#heading" or "#heading"),
the heading exists in that file. Web links are not fetched.

    check_links.py ROOT

Before the real documents it checks a small tree of its own with a broken
link, a missing image and a missing heading, and fails unless it finds all
three: a checker that finds nothing would pass every document.
"""

import os
import re
import sys
import tempfile

LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HTML_LINK = re.compile(r"<(?:a|img)\s[^>]*?(?:href|src)\s*=\s*\"([^\"]+)\"", re.IGNORECASE)
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")


def slug(heading):
    """The anchor a Markdown renderer gives a heading: lower case, no
    punctuation but hyphens and underscores, spaces as hyphens."""
    text = re.sub(r"`|\*\*|__", "", heading).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def prose_lines(path):
    """(line number, text) outside fenced code blocks and indented code."""
    in_fence = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                in_fence = not in_fence
                continue
            if in_fence or line.startswith("    ") or line.startswith("\t"):
                continue
            yield number, line.rstrip("\n")


def anchors(path):
    seen, result = {}, set()
    for _, line in prose_lines(path):
        m = HEADING.match(line)
        if m:
            base = slug(m.group(2))
            count = seen.get(base, 0)
            seen[base] = count + 1
            result.add(base if count == 0 else "%s-%d" % (base, count))
    return result


def targets(path):
    for number, line in prose_lines(path):
        # Inline code is not a link.
        line = re.sub(r"`[^`]*`", "", line)
        for m in list(LINK.finditer(line)) + list(HTML_LINK.finditer(line)):
            yield number, m.group(1)


def check(root, documents):
    root = os.path.realpath(root)
    problems = []
    for doc in documents:
        where = os.path.relpath(doc, root)
        for number, target in targets(doc):
            if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target):
                continue  # https:, mailto: ...: not checked here
            file_part, _, anchor = target.partition("#")
            linked = os.path.realpath(os.path.join(os.path.dirname(doc), file_part) if file_part else doc)
            if not (linked == root or linked.startswith(root + os.sep)):
                problems.append("%s:%d: %s leads out of the repository" % (where, number, target))
            elif not os.path.exists(linked):
                problems.append("%s:%d: %s does not exist" % (where, number, target))
            elif anchor and linked.endswith(".md") and anchor not in anchors(linked):
                problems.append("%s:%d: %s has no heading #%s" % (where, number, target, anchor))
    return problems


def documents(root):
    found = [os.path.join(root, "README.md")]
    for folder, _, files in os.walk(os.path.join(root, "docs")):
        found += [os.path.join(folder, f) for f in sorted(files) if f.endswith(".md")]
    return [d for d in found if os.path.isfile(d)]


def self_check():
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "docs", "img"))
        open(os.path.join(root, "docs", "img", "there.png"), "wb").close()
        with open(os.path.join(root, "docs", "guide.md"), "w") as f:
            f.write("# Guide\n\n## The mixer page\n\n![here](img/there.png) [top](#guide)\n"
                    "[up](../README.md#first-steps) [self](#nowhere)\n")
        with open(os.path.join(root, "README.md"), "w") as f:
            f.write("# T\n\n## First steps\n\n[guide](docs/guide.md#the-mixer-page) "
                    "[web](https://example.org/x) `[code](nowhere.md)`\n\n    [indented](nowhere.md)\n\n"
                    "[gone](docs/gone.md) ![missing](docs/img/missing.png)\n"
                    "[bad heading](docs/guide.md#the-mixer) <img src=\"docs/img/there.png\">\n")
        found = check(root, documents(root))
        expected = ["docs/gone.md does not exist", "docs/img/missing.png does not exist",
                    "docs/guide.md#the-mixer has no heading", "#nowhere has no heading"]
        if len(found) != len(expected) or not all(any(e in p for p in found) for e in expected):
            print("the link check itself is wrong: on its own fixture it found")
            print("\n".join(found) or "(nothing)")
            return False
    return True


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if not self_check():
        sys.exit(1)
    root = sys.argv[1]
    docs = documents(root)
    problems = check(root, docs)
    for p in problems:
        print(p)
    if problems:
        sys.exit(1)
    print("checked the links of %d documents" % len(docs))


if __name__ == "__main__":
    main()
