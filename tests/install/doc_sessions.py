#!/usr/bin/env python3
"""Runs the example sessions of a document and compares what they print with what it shows.

A session is a fenced block marked `console`: lines starting with "$ " are commands, the other
lines what they print (standard output and error together).  Each session runs as one bash
script in a fresh folder, with the folder given as the first argument put first on PATH, so that
the commands reach the installed programs.  Prints each session that prints otherwise and exits
with status 1 when there is one.

    doc_sessions.py <bin folder> <document.md> ...
"""
import os
import re
import subprocess
import sys
import tempfile

SESSION = re.compile(r"^```console\n(.*?)^```", re.M | re.S)


def run_session(bin_dir, text):
    commands = [line[2:] for line in text.splitlines() if line.startswith("$ ")]
    expected = [line for line in text.splitlines() if not line.startswith("$ ")]
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, PATH=bin_dir + ":" + os.environ.get("PATH", ""))
        done = subprocess.run(["bash", "-c", "\n".join(commands) + "\n"], cwd=folder, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return commands, expected, done.stdout.splitlines()


def main():
    bin_dir, documents = sys.argv[1], sys.argv[2:]
    failed = 0
    sessions = 0
    for document in documents:
        with open(document, encoding="utf-8") as f:
            for match in SESSION.finditer(f.read()):
                sessions += 1
                commands, expected, actual = run_session(bin_dir, match.group(1))
                if actual != expected:
                    failed += 1
                    print(f"{document}: the session starting with `{commands[0]}` prints")
                    print("\n".join(actual))
                    print("instead of")
                    print("\n".join(expected))
    if sessions == 0:
        print("no sessions found")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
