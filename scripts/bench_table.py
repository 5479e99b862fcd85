#!/usr/bin/env python3
"""The performance table: every row's figure, its anchor measured in the same run, their ratio
and the row's goal, read from the benchmark programs' JSON output.

    bench_table.py run <build folder> <results folder>   runs the rows' programs, then prints
    bench_table.py print <results folder>                 prints from the JSON already there

`run` starts each program the rows name once, with the rows' filter and sizes, and keeps its
JSON output (<program>.json) and the load average before and after it (<program>.load) in the
results folder; scripts/bench.sh, which runs whole programs, keeps the same files, so `print`
reads either.  A row whose benchmark did not run, or ran without the counters the row reads,
shows "-".

A row reads counters of one benchmark (by name): the program's figure, the anchor's, and the
ratio; where the benchmark reports no ratio the table divides the two figures.  Ratios below 1
mean the program is faster or smaller (times, memory); a rate row (MB/s) divides the anchor's
rate by the program's so that the same holds.  The goal says what the ratio (or, for a row
without an anchor, the figure) must not exceed.
"""

import json
import os
import re
import subprocess
import sys


class Row:
    def __init__(self, label, program, name, ours, anchor=None, ratio="ratio", goal=None, unit="ms",
                 env=None, rate=False):
        self.label = label          # what the row measures
        self.program = program      # benchmark program
        self.name = name            # regular expression of the benchmark's name
        self.ours = ours            # counter of the program's figure
        self.anchor = anchor        # counter of the anchor's figure (None: no anchor)
        self.ratio = ratio          # counter of the ratio (None: figures divided)
        self.goal = goal            # the ratio's (or the figure's) upper bound
        self.unit = unit
        self.env = env or {}        # sizes the run sets for the program
        self.rate = rate            # figures are rates (higher is better)


HIDDEN = [Row(f"hidden surfaces {n} x {n}, whole process to SVG (gnuplot hidden3d)", "bench_hidden3d",
              rf"BM_hidden3d_process_vs_gnuplot/{n}/", "kelvo_ms", "gnuplot_ms", goal=0.4)
          for n in (50, 100, 200, 400)]
EPS = [Row(f"hidden surfaces {n} x {n} in the program to EPS (gnuplot EPS)", "bench_eps",
           rf"BM_eps_vs_gnuplot/{n}/", "kelvo_ms", "gnuplot_ms", goal=0.4) for n in (50, 100, 200)]
HELP = [Row(f"help query, one word, top 20, {n:,} topics (SQLite FTS5)", "bench_hdb",
            rf"BM_hdb_batch_vs_fts5/{n}/", "query1_top20_hdb_us", "query1_top20_fts5_us",
            ratio="query1_top20_ratio", goal=0.7, unit="us", env={"KELVO_BENCH_TOPICS": "1000,10000,50000"})
        for n in (1000, 10000, 50000)]

# The writer's and reader's time of a sum against GiNaC's printer of the same sum: at least 3x.
DAG_TEXT = [Row(f"DAG text {way}, a sum of {label} terms (GiNaC's printer of the same sum)", "bench_dag_encoding",
                rf"BM_dag_{way}_{name}$", "dag_ms", "ginac_ms", goal=1 / 3)
            for name, label in (("sum", "100k"), ("sum_1m", "1M")) for way in ("encode", "decode")]

ROWS = [
    Row("wkelvo start-up to its event loop, offscreen (Qt hello with an MDI child)", "bench_startup_process",
        r"BM_startup_whole_process_vs_qt_hello", "wkelvo_ms", "qt_hello_ms", goal=1.5),
    *HIDDEN,
    *EPS,
    Row("3-D surface 50 x 50 drawn inline, a style change (gnuplot's work per extra picture)",
        "bench_inline_plot_options", r"BM_inline_option_change_vs_gnuplot", "kelvo_ms", "gnuplot_ms", goal=0.4,
        env={"KELVO_BENCH_GRID": "50"}),
    *HELP,
    Row("arcman -a of one 1 KB member into 10,000 (ar rS and one fsync)", "bench_arcman",
        r"BM_arcman_vs_ar_add_one_1k_member_to_10000", "arcman_ms", "ar_ms", goal=0.03),
    Row("arcman -x by name from 10,000 members (ar x)", "bench_arcman", r"BM_arcman_vs_ar_extract_10000_by_name",
        "arcman_ms", "ar_ms", goal=0.03, env={"KELVO_BENCH_EXTRACTS": "200"}),
    *DAG_TEXT,
    Row("parser, 10 MB of statements (a bison-generated C parser of the same grammar, MB/s)",
        "bench_parse_print", r"BM_parse_mixed_10MB_vs_bison", "MB/s", "bison_MB/s", goal=1, unit="MB/s",
        rate=True),
    # Rows whose benchmarks other work owns: the counters they report today, and `ratio` where a
    # benchmark gives one.
    # The goal of < 1 s is the real program's under Xvfb, which bench/app/execute_worksheet_xvfb.py
    # measures outside this table (it drives wkelvo with xdotool); this is the benchmark's own
    # offscreen figure through kernsrv.
    Row("Execute Worksheet, 2,000 statements through kernsrv, offscreen (s)", "bench_execute_worksheet",
        r"BM_execute_worksheet_assignments", "kernsrv_2000_seconds", unit="s"),
    # The goal of 2 KB a group is the whole open worksheet's heap (records, window and layout),
    # worksheet_bytes_per_group; the benchmark's bytes_per_group is the heap its window adds alone.
    Row("memory of an open worksheet, 100,000 typeset groups (bytes a group)", "bench_worksheet_window",
        r"BM_open_to_first_paint/groups:100000/results:1", "worksheet_bytes_per_group", goal=2048, unit="B"),
]
KERNEL_PEERS = "bench_kernel_peers"   # every workload a row: kernel_ms against the faster peer, goal 0.3


def programs():
    """The programs of the rows, each with the filter of its rows and the sizes they set."""
    plan = {}
    for r in ROWS:
        names, env = plan.setdefault(r.program, ([], {}))
        names.append(r.name)
        env.update(r.env)
    plan[KERNEL_PEERS] = ([r"BM_peers_"], {})
    return plan


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def run(build, results):
    os.makedirs(results, exist_ok=True)
    for program, (names, env) in programs().items():
        path = None
        for root, _, files in os.walk(os.path.join(build, "bench")):
            if program in files:
                path = os.path.join(root, program)
                break
        if not path:
            print(f"== {program}: not built", flush=True)
            continue
        out = os.path.join(results, program + ".json")
        before = load()
        print(f"== {program} (load {before})", flush=True)
        subprocess.run([path, "--benchmark_filter=" + "|".join(names), "--benchmark_out=" + out,
                        "--benchmark_out_format=json"], env={**os.environ, **env}, check=False)
        with open(os.path.join(results, program + ".load"), "w") as f:
            f.write(f"{before} {load()}\n")
    print_table(results)


def benchmarks(results, program):
    try:
        with open(os.path.join(results, program + ".json")) as f:
            return json.load(f).get("benchmarks", [])
    except (OSError, ValueError):
        return []


def figure(value, unit):
    if value is None:
        return "-"
    if unit in ("ms", "us", "s"):
        return f"{value:,.3g} {unit}" if value < 10 else f"{value:,.0f} {unit}"
    return f"{value:,.4g} {unit}"


def print_table(results):
    rows = list(ROWS)
    for b in benchmarks(results, KERNEL_PEERS):
        if b.get("name", "").startswith("BM_peers_"):
            label = "kernel beside Maxima and SymPy: " + b["name"].split("/")[0][len("BM_peers_"):]
            rows.append(Row(label, KERNEL_PEERS, re.escape(b["name"]), "kernel_ms", goal=0.3))
    print()
    print("| row | ours | anchor | ratio | goal | met | load |")
    print("|---|---|---|---|---|---|---|")
    for r in rows:
        found = [b for b in benchmarks(results, r.program) if re.match(r.name, b.get("name", ""))]
        b = found[0] if found else {}
        ours = b.get(r.ours)
        if ours is None and r.ours == "kernsrv_2000_seconds" and b.get("kernsrv_2000_statements_per_s"):
            ours = 2000 / b["kernsrv_2000_statements_per_s"]
        anchor = b.get(r.anchor) if r.anchor else None
        ratio = b.get(r.ratio) if r.ratio else None
        if r.program == KERNEL_PEERS and b:
            # The ratio is ours over the faster peer that ran (a peer that did not reports -1);
            # with neither, the benchmark's own ratio of 0 would read as met: no ratio.
            peers = [v for v in (b.get("maxima_ms"), b.get("sympy_ms")) if v is not None and v > 0]
            anchor = min(peers) if peers else None
            ratio = None
        if ratio is None and ours is not None and anchor:
            ratio = anchor / ours if r.rate else ours / anchor
        absolute = not r.anchor and r.program != KERNEL_PEERS and ratio is None
        measured = ours if absolute else ratio
        met = "-" if measured is None or r.goal is None else ("yes" if measured <= r.goal else "no")
        goal = "-" if r.goal is None else (f"<= {r.goal:g}" + (f" {r.unit}" if absolute else ""))
        try:
            with open(os.path.join(results, r.program + ".load")) as f:
                loads = " to ".join(f.read().split())
        except OSError:
            loads = "-"
        print(f"| {r.label} | {figure(ours, r.unit)} | {figure(anchor, r.unit)} | "
              f"{'-' if ratio is None else f'{ratio:.3f}'} | {goal} | {met} | {loads} |")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "run":
        run(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "print":
        print_table(sys.argv[2])
    elif len(sys.argv) == 2 and sys.argv[1] == "programs":
        print(" ".join(programs()))
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main()
