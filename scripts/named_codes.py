#!/usr/bin/env python3
"""Checks that the program's codes travel by name in app/, document/ and typeset/.  It fails on:

- a number in a switch label (`case 42:`, `case (7):`, `case kFirst + 1:`), where a named
  enumerator or constant belongs;
- `commandValue(` (a command id turned back into a number to be compared with one);
- a number compared with a kind or an id: a kind or id function (`documentKind() == 1`,
  `elementKind() != 11`, `contextId() == 3050`), a menu-bar id (`barId == 1024`), or a variable
  holding a code, id or command compared with a number of three digits or more (`code == 2507`:
  the ids; the small numbers such variables meet are their callers' own states);
- `isOneOf(code, 57, 67)`: a code, id or kind tested against numbers;
- a kind or id function that returns a number (`int documentKind() const { return 2; }`,
  one-line bodies);
- a number of five digits that is a value of one of the code vocabularies (a plot command or
  a plot menu item, `{10045, "LINE"}` where PLOT_2D_STYLE_DEFAULT belongs), a power of ten (a
  count) let pass;
- a constant that repeats a value of one of the code vocabularies, under a name of that
  vocabulary's sort (`constexpr int kViewMenu = 1200;` beside CommandId::ViewMenu, a context
  menu's `ENTRY_FOLLOW = 1853` beside CommandId::FollowLink, `kInputBar = 7` beside
  kSpreadsheetContextBar, `kOleKind = 11` beside KIND_OLE): each code has one name, in the enum
  of the lowest layer that uses it.

Prints each finding as path:line: what: text and exits with status 1 when there is one.  Run
from anywhere:

    python3 scripts/named_codes.py            # every tracked source file of app/, document/, typeset/
    python3 scripts/named_codes.py FILE...    # the files named, whatever their folder

Comments and string literals are not searched.  ALLOWED lists the few labels and constants that
are true numbers, each with its reason; an entry that matches nothing any more is reported too,
so that the list stays true (only in the whole-tree run).
"""
import os
import re
import subprocess
import sys

FOLDERS = ("app/", "document/", "typeset/")
NUMBER = r"(?<![\w.])(?:0[xX][0-9a-fA-F]+|\d+)\b"
CASE = re.compile(r"\bcase\s+((?:[^:;{}]|::)+?)\s*:(?!:)")
COMMAND_VALUE = re.compile(r"\bcommandValue\s*\(")
# Kind and id functions, menu-bar ids: any number compared with them is a code.
KIND_OR_ID = r"(?:\b(?:viewKind|menuBar\w*|\w*[bB]arId)\b(?:\s*\(\s*\))?|\b\w*(?:Kind|Id)\s*\(\s*\))"
COMPARED = re.compile(KIND_OR_ID + r"\s*[!=]=\s*-?\d+\b|(?<![\w.])\d+\s*[!=]=\s*" + KIND_OR_ID)
# A variable holding a code, an id or a command compared with an id-sized number.
CODE_VARIABLE = r"\b(?:code|id|\w+Id|command\w*)\b"
CODE_COMPARED = re.compile(CODE_VARIABLE + r"\s*[!=]=\s*\d{3,}\b|(?<![\w.])\d{3,}\s*[!=]=\s*" + CODE_VARIABLE)
IS_ONE_OF = re.compile(r"\bisOneOf\s*\(\s*(?:" + CODE_VARIABLE + r"|\w*[kK]ind\b(?:\s*\(\s*\))?)\s*,[^;]*?" + NUMBER)
# A one-line kind or id function whose return value is a number (or a choice of numbers); 0,
# the "none" of every kind and id, is let pass.
RETURNED_NUMBER = r"(?!0\s*[;:])(?:0[xX][0-9a-fA-F]+|\d+)"
RETURNED = re.compile(r"\b\w*(?:Kind|Id)\s*\(\s*\)\s*const\b[^{;]*\{\s*return\s+(?:[^;?]*\?\s*)?"
                      + RETURNED_NUMBER + r"\s*(?::\s*-?\d+\s*)?;\s*\}")
# A five-digit number: the plot commands' and plot menu items' ids are the only codes this long.
ID_NUMBER = re.compile(r"(?<![\w.])\d{5}\b")
CONSTANT = re.compile(r"(?:\bconstexpr\b[^=;(){}]*?\b|^\s*|,\s*)(k\w+|[A-Z][A-Z0-9_]*)\s*=\s*(\d+)(?=\s*[;,}])")

# The code vocabularies: (header, enum name, pattern of the names a constant repeating one of
# its values would have).
VOCABULARIES = [
    ("document/tree/CommandId.h", "CommandId", r"menu|item|command|button|cmd|toggle|popup|entry|contextid"),
    ("document/tree/MenuBarId.h", "MenuBarId", r"menubar"),
    ("document/tree/ContextBar.h", "ContextBar", r"contextbar|inputbar|expressionbar|inputlinebar"),
    ("document/styles/ElementKind.h", "ElementKindCode", r"^k(?!\w*(?:caret|document)kind$)\w*kind$"),
    ("document/styles/StyleSet.h", "DocumentKind", r"documentkind|dockind"),
    ("document/styles/ZoomStep.h", "ZoomStep", r"zoom"),
    ("typeset/mathedit/EditorCommand.h", "EditorCommand", r"menu|item|command|button|cmd|edit"),
    ("document/elements/plot/PlotMenuItem.h", "PlotMenuItem",
     r"popup|item|entry|menu|plot|style|scaling|colou?r|axes|symbol|line|shading|lighting|perspective"),
]
# The pattern is matched against the constant's name in lower case without underscores
# (PLOT_MENU_BAR_2D reads as plotmenubar2d).

# (path, case label or constant name) -> why the number is the meaning itself.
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
    # The character-cell device measures these font metrics as one line (the metrics are
    # numbered by the devices' fontMetric, without names).
    ("typeset/devices/charcell.cpp", "0"): "font metric index",
    ("typeset/devices/charcell.cpp", "1"): "font metric index",
    ("typeset/devices/charcell.cpp", "2"): "font metric index",
    ("typeset/devices/charcell.cpp", "3"): "font metric index",
    ("typeset/devices/charcell.cpp", "4"): "font metric index",
    ("typeset/devices/charcell.cpp", "6"): "font metric index",
    ("typeset/devices/charcell.cpp", "10"): "font metric index",
    ("typeset/devices/charcell.cpp", "11"): "font metric index",
    # Constants whose value meets a vocabulary's by chance, each of a vocabulary of its own.
    ("app/KContextBar.h", "kExcludedFontKind"): "a font kind, not an element kind",
    ("app/KMenuRules.h", "kContextBar"): "a bit of the frame's bar mask, not a context bar",
    ("document/elements/plot/KD_PlotWizard.h", "kNoKind"): "the wizard's reply kind, not an element kind",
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


def vocabularies(root):
    """(header, enum name, name pattern, {value: enumerator}) of each vocabulary."""
    out = []
    for header, name, pattern in VOCABULARIES:
        try:
            with open(os.path.join(root, header), encoding="latin-1") as f:
                text = strip_comments_and_strings(f.read())
        except OSError:
            continue
        m = re.search(r"\benum\s+(?:class\s+)?" + name + r"\b[^{;]*\{(.*?)\}", text, re.S)
        if not m:
            continue
        values = {}
        for e in re.finditer(r"(\w+)\s*=\s*(-?\d+)", m.group(1)):
            if e.group(1) != "None":   # the absence of a code, which any vocabulary may name
                values.setdefault(int(e.group(2)), e.group(1))
        out.append((header, name, re.compile(pattern), values))
    return out


def findings(path, text, vocabs=()):
    """(line number, what, key, line text) of each finding; key names what ALLOWED may excuse
    (a case label's text, a constant's name), None where nothing is excused."""
    code = strip_comments_and_strings(text)
    lines = text.split("\n")
    names = {n for _, _, _, values in vocabs for n in values.values()}
    for number, line in enumerate(code.split("\n"), 1):
        shown = lines[number - 1].strip() if number <= len(lines) else line.strip()
        for m in CASE.finditer(line):
            label = m.group(1).strip()
            if re.search(NUMBER, label):
                yield number, f"bare case {label}", label, shown
        if COMMAND_VALUE.search(line):
            yield number, "commandValue", None, shown
        if COMPARED.search(line) or CODE_COMPARED.search(line):
            yield number, "bare number compared", None, shown
        if IS_ONE_OF.search(line):
            yield number, "bare numbers tested", None, shown
        if RETURNED.search(line):
            yield number, "bare number returned", None, shown
        repeated = set()
        for m in CONSTANT.finditer(line):
            name, value = m.group(1), int(m.group(2))
            plain = name.replace("_", "").lower()
            for header, enum, pattern, values in vocabs:
                if path != header and value in values and pattern.search(plain) and name not in names:
                    yield number, f"constant repeats {enum} {values[value]}", name, shown
                    repeated.add(value)
                    break
        for m in ID_NUMBER.finditer(line):
            value = int(m.group(0))
            if value in repeated or str(value).rstrip("0") == "1":
                continue   # reported above, or a power of ten (a count)
            for header, enum, _, values in vocabs:
                if path != header and value in values:
                    yield number, f"bare id {value} ({enum} {values[value]})", m.group(0), shown
                    break


def check(root, paths, whole_tree):
    bad = 0
    used = set()
    vocabs = vocabularies(root)
    for path in paths:
        with open(os.path.join(root, path), encoding="latin-1") as f:
            text = f.read()
        for number, what, key, shown in findings(path, text, vocabs):
            if key is not None and (path, key) in ALLOWED:
                used.add((path, key))
                continue
            print(f"{path}:{number}: {what}: {shown}")
            bad += 1
    if whole_tree:
        for path, key in sorted(set(ALLOWED) - used):
            print(f"{path}: allowed {key} no longer found: drop it from ALLOWED")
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
