#!/usr/bin/env python3
"""Execute Worksheet in the real worksheet program under Xvfb, as a user runs it: wkelvo opens a
worksheet of one-line assignments ("a1:=1;" ...) with a kernel server of its own ("-kd l -km p"),
and the keys Alt+E, X, W choose Edit > Execute > Worksheet.  The time runs from the W key to
the kernel server's last pipe read or write (its /proc/<pid>/io counters, sampled every
millisecond, then unchanged for 3 s); the worksheet is then saved with Ctrl+S and its results
counted, so a run that lost statements shows.  Prints each run and the median.

    execute_worksheet_xvfb.py [build folder] [--statements N] [--runs N] [-- wkelvo words]

Needs Xvfb and xdotool.  A benchmark, not a test: the machine's load moves the figure.

Measured (RelWithDebInfo, 8 shared cores, 2,000 statements, five runs each; beside it
bench_execute_worksheet's kernsrv figure under the same Xvfb, QT_QPA_PLATFORM=xcb):
  load 23 to 26: median 0.67 s (0.50 to 0.75 s), the benchmark 0.62 s; the program took 0.35 to
    0.5 s of processor time, the kernel server 0.12 to 0.2 s.  The two processes take turns
    (three pipe round trips a statement), so the time was about the sum of the two; perf sched
    counted 27 ms of scheduler delay over the program's 7,700 wake-ups.  Of the program's samples
    9 % went to reading /proc/meminfo for the low-memory check before each queued region, now
    read at most once in 100 ms (2,004 opens of it a run -> 8).
  load 29 to 30, after that: median 1.05 s (0.74 to 1.23 s), the benchmark 0.66 s (0.48 to
    0.82 s); processor time 0.36 to 0.54 s and 0.14 to 0.24 s: for the rest neither process ran,
    between the five wake-ups a statement takes (a run under perf sched at that load: 0.49 s,
    scheduler delay 2.6 ms of the program's and 21 ms of the server's).
"""

import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TITLE = "^Kelvo V Release 5$"


def sheet_text(count):
    groups = []
    for i in range(1, count + 1):
        text = f"a{i}:={i};"
        groups.append('{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 %d "%s" }}}' % (len(text), text))
    return '{VERSION 5 0 "Linux" "5.0" }\n{USTYLETAB }\n{SECT 0 ' + "".join(groups) + "}\n"


def children(pid):
    found = []
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            text = open(stat).read()
        except OSError:
            continue
        if int(text[text.rfind(")") + 2:].split()[1]) == pid:
            found.append(int(stat.split("/")[2]))
    return found


def io_counters(pid):
    """Bytes and calls read and written so far: they move with every pipe exchange."""
    fields = dict(line.split(":") for line in open(f"/proc/{pid}/io"))
    return tuple(int(fields[k]) for k in ("rchar", "wchar", "syscr", "syscw"))


def cpu_seconds(pid):
    text = open(f"/proc/{pid}/stat").read()
    rest = text[text.rfind(")") + 2:].split()
    return (int(rest[11]) + int(rest[12])) / os.sysconf("SC_CLK_TCK")


def xdotool(env, *words):
    return subprocess.run(["xdotool", *words], env=env, capture_output=True, text=True).stdout


def wait_until(check, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise RuntimeError("no " + what)


def quiet(sample, seconds, step):
    """Samples until the value has not changed for `seconds`; answers when it last changed."""
    last, changed = sample(), time.monotonic()
    while time.monotonic() - changed < seconds:
        time.sleep(step)
        value = sample()
        if value != last:
            last, changed = value, time.monotonic()
    return changed


def one_run(program, display, count, words):
    work = tempfile.mkdtemp(prefix="kelvo_xvfb_execute")
    config = os.path.join(work, "config")
    os.makedirs(config)
    # Settings of a program that has shown its introduction page before: no help window.
    with open(os.path.join(config, "rezuru5.ini"), "w") as f:
        f.write("[Options]\nLast Revision Startup=0\n")
    sheet = os.path.join(work, "assignments.kws")
    with open(sheet, "w") as f:
        f.write(sheet_text(count))
    env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=config)
    env.pop("QT_QPA_PLATFORM", None)
    with open(os.path.join(work, "wkelvo.log"), "w") as log:
        wkelvo = subprocess.Popen([program, sheet, "-nosplash", *words], env=env, stdout=log,
                                  stderr=subprocess.STDOUT)
    try:
        window = wait_until(lambda: xdotool(env, "search", "--name", TITLE).split(), 60, "main frame")[0]
        server = wait_until(lambda: children(wkelvo.pid), 60, "kernel server")[0]
        # The session has started and the window is drawn once both processes are quiet.
        quiet(lambda: (io_counters(server), cpu_seconds(wkelvo.pid)), 1.5, 0.05)
        xdotool(env, "windowfocus", window)
        time.sleep(0.3)
        xdotool(env, "key", "alt+e")
        time.sleep(0.5)
        xdotool(env, "key", "x")
        time.sleep(0.5)
        cpu_before = cpu_seconds(wkelvo.pid), cpu_seconds(server)
        begin = time.monotonic()
        xdotool(env, "key", "w")
        end = quiet(lambda: io_counters(server), 3.0, 0.001)
        cpu = cpu_seconds(wkelvo.pid) - cpu_before[0], cpu_seconds(server) - cpu_before[1]
        saved = os.path.getmtime(sheet)
        xdotool(env, "key", "ctrl+s")
        wait_until(lambda: os.path.getmtime(sheet) != saved, 30, "save")
        time.sleep(0.5)
        results = open(sheet, errors="replace").read().count("XPPMATH")
        return end - begin, cpu, results
    finally:
        wkelvo.kill()
        wkelvo.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(here, "..", "..", "build", "release"))
    parser.add_argument("--statements", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=5)
    # The words after "--" go to wkelvo in place of the kernel server per worksheet.
    argv = sys.argv[1:]
    words = ["-kd", "l", "-km", "p"]
    if "--" in argv:
        words = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    args = parser.parse_args(argv)
    program = os.path.join(args.build, "app", "wkelvo")
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-noreset", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        display = ":" + xvfb.stdout.readline().decode().strip()
        times = []
        for run in range(args.runs):
            seconds, cpu, results = one_run(program, display, args.statements, words)
            times.append(seconds)
            print(f"run {run + 1}: {seconds:.3f} s, wkelvo {cpu[0]:.2f} s and kernsrv {cpu[1]:.2f} s of processor "
                  f"time, {results} of {args.statements} results, load {os.getloadavg()[0]:.1f}", flush=True)
        print(f"median {statistics.median(times):.3f} s ({min(times):.3f} to {max(times):.3f} s)")
    finally:
        xvfb.kill()
        xvfb.wait()


if __name__ == "__main__":
    main()
