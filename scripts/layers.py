#!/usr/bin/env python3
"""Checks that project includes run one way: a source file may include headers of its own
folder and of folders below it in LAYERS, never of a folder above it.  Prints each include that
runs upwards and exits with status 1 when there is one.  Run from anywhere:

    python3 scripts/layers.py                         # every tracked source file
    python3 scripts/layers.py --as PATH FILE ...      # FILE read as though it stood at PATH

The list is the layout table of docs/architecture.md from the bottom up; folders not built yet are listed so
that their place is fixed before they are written.  tests/, bench/ and fuzz/ follow the folder
they mirror, except that those of app/'s sub-folders follow app/: they run the dialogs inside the
program that owns them.
"""
import os
import re
import subprocess
import sys

LAYERS = [
    "platform/os", "util", "tovu", "platform/gdi", "platform/gui", "platform/registry", "platform/dde",
    "platform/grid", "platform/ole",
    "platform/kernel", "platform/matlab", "kernel_link", "kernsrv", "update", "image", "typeset", "plot",
    "platform/gl3d", "platform/psdriver", "help", "options", "document/records", "document/styles",
    "document/export", "document/tree", "document/edit", "document/elements", "document/exec",
    "document/views", "app/dialogs", "app/help", "app", "tools", "bridges",
]
# Folders beside the stack: each may include what is below its own place.
BESIDE = {"tools/arcman": "tools", "tools/srcmend": "tools", "tools/vetlin": "tools",
          "tools/console": "tools", "tools/helpbuild": "tools"}
# The element classes are filed by family; each family is part of the elements layer.  A file
# in another sub-folder of document/elements/ is reported, so that a new family is named here
# (and in the layout table) first.
ELEMENT_FAMILIES = {"text", "math", "object", "plot", "sheet"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    for prefix in ("tests/", "bench/", "fuzz/"):
        if path.startswith(prefix):
            path = path[len(prefix):]
            if path.startswith("app/"):
                path = "app"
    best = None
    for name in list(BESIDE) + LAYERS:
        if path == name or path.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    if best in BESIDE:
        best = BESIDE[best]
    return LAYERS.index(best) if best in LAYERS else None


def upward_includes(path, text):
    """The findings of one file: each include of a header whose folder lies above the file's."""
    own = layer_of(path)
    if own is None:
        return []
    found = []
    for header in INCLUDE.findall(text):
        if "/" not in header or header.startswith("tests/"):
            continue   # the file's own folder, or a shared test helper
        other = layer_of(header)
        if other is not None and other > own:
            found.append(f"{path}: includes {header} ({LAYERS[other]} is above {LAYERS[own]})")
    return found


def read(path):
    with open(path, encoding="latin-1") as f:
        return f.read()


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if argv:
        if len(argv) % 3 or any(flag != "--as" for flag in argv[::3]):
            print(__doc__, file=sys.stderr)
            return 2
        files = [(argv[i + 1], argv[i + 2]) for i in range(0, len(argv), 3)]
    else:
        tracked = subprocess.check_output(["git", "ls-files", "*.h", "*.cpp", "*.y"], cwd=root, text=True)
        files = [(path, os.path.join(root, path)) for path in tracked.split()]
    bad = 0
    for path, source in files:
        parts = path.split("/")
        if parts[:2] == ["document", "elements"] and len(parts) > 3 and parts[2] not in ELEMENT_FAMILIES:
            print(f"{path}: document/elements/{parts[2]} is not a family of the elements layer")
            bad += 1
        for finding in upward_includes(path, read(source)):
            print(finding)
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
