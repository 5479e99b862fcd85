#!/usr/bin/env python3
"""Checks that the program's codes travel by name in app/ and document/: fails on a bare
`case N:` (a number as a switch label, where a named enumerator or constant belongs) and on
`commandValue(` (a command id turned back into a number to be compared with one), and on a bare
number compared with a document kind, a view kind or a menu bar id (`documentKind() == 1`,
`barId == 1024`: the kinds have is*() queries and the ids names).  Prints each
finding as path:line: text and exits with status 1 when there is one.  Run from anywhere:

    python3 scripts/named_codes.py            # every tracked source file of app/ and document/
    python3 scripts/named_codes.py FILE...    # the files named, whatever their folder

Comments and string literals are not searched.  ALLOWED lists the few labels that are true
numbers, each with its reason; an entry that matches nothing any more is reported too, so that
the list stays true (only in the whole-tree run).
"""
import os
import re
import subprocess
import sys

FOLDERS = ("app/", "document/")
CASE = re.compile(r"\bcase\s+(-?(?:0[xX][0-9a-fA-F]+|\d+))\s*:(?!:)")
COMMAND_VALUE = re.compile(r"\bcommandValue\s*\(")
KIND_OR_ID = r"\b(?:documentKind|viewKind|menuBar\w*|\w*[bB]arId)\b(?:\s*\(\s*\))?"
COMPARED = re.compile(KIND_OR_ID + r"\s*[!=]=\s*-?\d+\b|\b\d+\s*[!=]=\s*" + KIND_OR_ID)

# (path, label) -> why the number is the meaning itself.
ALLOWED = {
    # Bits per pixel of a bitmap header: the counts the format defines.
    ("document/elements/object/PictureStreams.cpp", "1"): "bits per pixel",
    ("document/elements/object/PictureStreams.cpp", "4"): "bits per pixel",
    ("document/elements/object/PictureStreams.cpp", "8"): "bits per pixel",
    ("document/elements/object/PictureStreams.cpp", "16"): "bits per pixel",
    ("document/elements/object/PictureStreams.cpp", "24"): "bits per pixel",
    ("document/elements/object/PictureStreams.cpp", "32"): "bits per pixel",
    # A section's depth 1..3 picks the heading style of that level.
    ("document/elements/text/SectionElement.cpp", "1"): "heading level",
    ("document/elements/text/SectionElement.cpp", "2"): "heading level",
    ("document/elements/text/SectionElement.cpp", "3"): "heading level",
}


def strip_comments_and_strings(text):
    """The text with comments and the insides of string and character literals blanked, line
    breaks kept (so that line numbers stay)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def findings(path, text):
    """(line number, label or None, line text) of each bare case label, commandValue call and
    number compared with a kind or a bar id (label None for the last two)."""
    code = strip_comments_and_strings(text)
    lines = text.split("\n")
    for number, line in enumerate(code.split("\n"), 1):
        shown = lines[number - 1].strip() if number <= len(lines) else line.strip()
        for m in CASE.finditer(line):
            yield number, m.group(1), shown
        if COMMAND_VALUE.search(line):
            yield number, None, shown
        if COMPARED.search(line):
            yield number, "", shown


def check(root, paths, whole_tree):
    bad = 0
    used = set()
    for path in paths:
        with open(os.path.join(root, path), encoding="latin-1") as f:
            text = f.read()
        for number, label, shown in findings(path, text):
            if label is not None and (path, label) in ALLOWED:
                used.add((path, label))
                continue
            what = "commandValue" if label is None else "bare number compared" if label == "" else f"bare case {label}"
            print(f"{path}:{number}: {what}: {shown}")
            bad += 1
    if whole_tree:
        for path, label in sorted(set(ALLOWED) - used):
            print(f"{path}: allowed case {label} no longer found: drop it from ALLOWED")
            bad += 1
    return bad


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if argv:
        paths = [os.path.relpath(os.path.abspath(p), root) for p in argv]
        whole_tree = False
    else:
        files = subprocess.check_output(["git", "ls-files", "--", "*.h", "*.cpp"], cwd=root, text=True)
        paths = [p for p in files.split() if p.startswith(FOLDERS)]
        whole_tree = True
    return 1 if check(root, paths, whole_tree) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
