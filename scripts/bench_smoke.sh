#!/usr/bin/env bash
# Runs every benchmark program of a build (default build/release) once as a smoke test, so that
# the benchmarks, which no test times, keep building and running: each benchmark one iteration
# (--benchmark_min_time=0; a benchmark with a fixed iteration count keeps its count), at the
# small sizes set below, which each program that needs them reads from the environment
# (bench/support/bench_env.h; the programs' own sizes, which scripts/bench.sh runs, are their
# figures' sizes).  The programs run side by side, one per two processors (at least one;
# KELVO_BENCH_SMOKE_JOBS sets another count): no figure is looked at, so a program slowed by its
# neighbours fails nothing.  The whole run takes about a minute on two cores.  A program that
# fails, crashes or runs longer than KELVO_BENCH_SMOKE_SECONDS (default 120) fails the run.  The outside programs some benchmarks compare with are not needed
# (scripts/bench.sh installs them): without them those benchmarks report an error of their own
# and the program still ends normally.
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
limit=${KELVO_BENCH_SMOKE_SECONDS:-120}
export QT_QPA_PLATFORM=offscreen
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/kelvo-test-bus}
# The small sizes, each beside the programs that read it.
export KELVO_BENCH_LAUNCHES=20 KELVO_BENCH_PASTES=5  # bench_app_events
export KELVO_BENCH_BIG_MB=2  # bench_big_worksheets
export KELVO_BENCH_STATEMENT_MB=1  # bench_long_statement
export KELVO_BENCH_STATEMENTS=20  # bench_execute_worksheet
export KELVO_BENCH_HELP_PAGES=100 KELVO_BENCH_HELP_LOOKUPS=20  # bench_help_topic
export KELVO_BENCH_SMALL_GROUPS=2 KELVO_BENCH_GROUPS=20 KELVO_BENCH_EXECUTED_GROUPS=20  # bench_idle_cpu
export KELVO_BENCH_IDLE_SECONDS=1  # bench_idle_cpu
export KELVO_BENCH_SAVE_GROUPS=500 KELVO_BENCH_SAVE_MS=1  # bench_save
export KELVO_BENCH_STARTS=3  # bench_startup_process
export KELVO_BENCH_GRID=20  # bench_gl_region, bench_inline_plot, bench_inline_plot_options
export KELVO_BENCH_GNUPLOT_RUNS=1  # bench_gl_region, bench_inline_plot_options, bench_smart_plot
export KELVO_BENCH_GRIDS=20  # bench_gl3d, bench_hidden3d
export KELVO_BENCH_SECTIONS=40  # bench_html_export
export KELVO_BENCH_CURVE_POINTS=2000  # bench_inline_plot
export KELVO_BENCH_BMP_ROWS=100 KELVO_BENCH_ACTIONS=2000  # bench_pictures
export KELVO_BENCH_RECORDS_MB=1  # bench_records
export KELVO_BENCH_SHEET_SIDE=10  # bench_sheet_eval
export KELVO_BENCH_TEXT_MB=1 KELVO_BENCH_BREAK_KB=64 KELVO_BENCH_KEYS=500  # bench_text
export KELVO_BENCH_VIEWS_MB=1  # bench_views
export KELVO_BENCH_TOPICS=200 KELVO_BENCH_TOPIC_CHANGES=50 KELVO_BENCH_QUERIES=50  # bench_hdb
export KELVO_BENCH_LINK_ROUNDS=2 KELVO_BENCH_LINK_STATEMENTS=100  # bench_links
export KELVO_SOAK_REQUESTS=${KELVO_SOAK_REQUESTS:-100}  # bench_soak
export KELVO_BENCH_DRAW_TEXTS=500  # bench_gui_draw
export KELVO_BENCH_PEER_RUNS=1 KELVO_BENCH_PEER_WORKLOADS=1  # bench_kernel_peers
export KELVO_BENCH_MEMBERS=8 KELVO_BENCH_ADDS=2  # bench_arcman
export KELVO_BENCH_LINES=2000  # bench_vetlin
export KELVO_BENCH_ROUNDS=1  # bench_eps
# Programs the benchmarks start, not benchmarks themselves.
helpers=" bench_qt_hello_mdi bench_startup_driver "
jobs=${KELVO_BENCH_SMOKE_JOBS:-$(( $(nproc) / 2 ))}
((jobs >= 1)) || jobs=1
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# Seconds since a time of $EPOCHREALTIME, to a tenth.
seconds_since() {
    awk -v from="$1" -v to="$EPOCHREALTIME" 'BEGIN { printf "%.1f", to - from }'
}
# One program, its output in its own log; the line it prints says how it ended, and its exit
# status is the program's.
run_one() {
    local program=$1 name start code=0
    name=$(basename "$program")
    start=$EPOCHREALTIME
    # A program that holds SIGTERM for its own shut-down is killed 10 s later.
    timeout -k 10 "$limit" "$program" --benchmark_min_time=0 > "$logs/$name.log" 2>&1 || code=$?
    if ((code == 0)); then
        echo "ok   $name ($(seconds_since "$start") s)"
    else
        echo "FAIL $name ($(seconds_since "$start") s, exit $code)"
        tail -n 12 "$logs/$name.log" | cut -c1-200
        touch "$logs/$name.failed"
    fi
}
begin=$EPOCHREALTIME
running=0
while IFS= read -r program; do
    [[ $helpers == *" $(basename "$program") "* ]] && continue
    if ((running >= jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
    # Each program's lines come out whole: its report is printed at once when it ends.
    ( report=$(run_one "$program"); printf '%s\n' "$report" ) &
    running=$((running + 1))
done < <(find "$dir/bench" -type f -executable -name 'bench_*' | sort)
wait
echo "benchmark smoke run: $(seconds_since "$begin") s"
failed=$(cd "$logs" && ls -- *.failed 2>/dev/null | sed 's/\.failed$//' | tr '\n' ' ')
if [[ -n $failed ]]; then
    echo "benchmark smoke run failed: ${failed% }"
    exit 1
fi
