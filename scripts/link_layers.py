#!/usr/bin/env python3
"""Checks that the document library's folders depend on each other one way at link time too:
every symbol an object of a folder needs is defined in that folder, in a folder below it, or
outside the document library, never only in a folder above it.  (scripts/layers.py checks the
includes; a body can still call upwards through a declaration alone.)

    python3 scripts/link_layers.py <build folder>

Prints each such reference and exits with status 1 when there is one.
"""
import json
import os
import re
import subprocess
import sys

FOLDERS = ["records", "styles", "export", "tree", "edit", "elements", "exec", "views"]


def symbols(paths, defined):
    if not paths:
        return set()
    args = ["nm", "--defined-only" if defined else "--undefined-only", "--format=posix"] + paths
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        # posix format: name type [value size]; file headers end with ":".
        if len(parts) >= 2 and not parts[0].endswith(":"):
            names.add(parts[0])
    return names


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip())
        return 2
    build = sys.argv[1]
    objects = os.path.join(build, "document", "CMakeFiles", "document.dir")
    # The library's objects as the build compiles them now (objects of sources that moved away
    # may still lie in the build folder).
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    outputs = re.compile(r"-o (\S*document/CMakeFiles/document\.dir/(\w+)/\S+\.o)")
    files = {folder: [] for folder in FOLDERS}
    for entry in commands:
        m = outputs.search(entry["command"])
        if not m:
            continue
        if m.group(2) not in files:
            print(f"{m.group(1)}: a folder this check does not know")
            return 2
        files[m.group(2)].append(os.path.join(entry["directory"], m.group(1)))
    missing = [p for paths in files.values() for p in paths if not os.path.exists(p)]
    if missing:
        print(f"not built yet: {missing[0]} (and {len(missing) - 1} more)")
        return 2
    defined = {folder: symbols(files[folder], True) for folder in FOLDERS}
    bad = 0
    for i, folder in enumerate(FOLDERS):
        reachable = set().union(*(defined[f] for f in FOLDERS[:i + 1]))
        for path in files[folder]:
            for name in sorted(symbols([path], False) - reachable):
                above = [f for f in FOLDERS[i + 1:] if name in defined[f]]
                if above:
                    rel = os.path.relpath(path, objects)
                    print(f"document/{rel}: needs {name}, defined only in document/{above[0]}/ above it")
                    bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
