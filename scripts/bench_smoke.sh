#!/usr/bin/env bash
# Runs every benchmark program of a build (default build/release) once as a smoke test, so that
# the benchmarks, which no test runs, keep building and running: each benchmark one iteration
# (--benchmark_min_time=0; a benchmark with a fixed iteration count keeps its count), at the
# small sizes that the programs with a size setting read from the environment below.  A program
# that fails, crashes or runs longer than KELVO_BENCH_SMOKE_SECONDS (default 120) fails the run;
# no figure is looked at.  The outside programs some benchmarks compare with are not needed
# (scripts/bench.sh installs them): without them those benchmarks report an error of their own
# and the program still ends normally.
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
limit=${KELVO_BENCH_SMOKE_SECONDS:-120}
export QT_QPA_PLATFORM=offscreen
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/kelvo-test-bus}
export KELVO_BENCH_STATEMENTS=20 KELVO_BENCH_SMALL_GROUPS=2 KELVO_BENCH_GROUPS=20 KELVO_BENCH_EXECUTED_GROUPS=20 KELVO_BENCH_IDLE_SECONDS=1
export KELVO_BENCH_BIG_MB=2
export KELVO_SOAK_REQUESTS=${KELVO_SOAK_REQUESTS:-100}
# Programs the benchmarks start, not benchmarks themselves.
helpers=" bench_qt_hello_mdi bench_startup_driver "
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
failed=()
while IFS= read -r program; do
    name=$(basename "$program")
    [[ $helpers == *" $name "* ]] && continue
    start=$SECONDS
    # A program that holds SIGTERM for its own shut-down is killed 10 s later.
    if timeout -k 10 "$limit" "$program" --benchmark_min_time=0 > "$log" 2>&1; then
        echo "ok   $name ($((SECONDS - start)) s)"
    else
        echo "FAIL $name ($((SECONDS - start)) s, exit $?)"
        tail -n 12 "$log" | cut -c1-200
        failed+=("$name")
        status=1
    fi
done < <(find "$dir/bench" -type f -executable -name 'bench_*' | sort)
((status == 0)) || printf 'benchmark smoke run failed: %s\n' "${failed[*]}"
exit $status
