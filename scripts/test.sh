#!/usr/bin/env bash
# Builds and runs the whole test suite twice: with AddressSanitizer and UndefinedBehaviorSanitizer
# (build/test), and in the optimised build that scripts/run.sh makes (build/release), since a
# fault may show with only one of the two allocators.  Tests labelled "long" run in both; pass
# ctest options after the script's name to narrow the run, e.g. `bash scripts/test.sh -LE long`.
# The optimised build includes the benchmark programs, so that they keep building.  Without
# ctest options, once both builds' tests have run, each benchmark program is run once at small
# sizes (scripts/bench_smoke.sh: no timing looked at, a failure fails the run; KELVO_BENCH_SMOKE=0
# leaves it out); the libFuzzer targets, built with clang (build/fuzz, kept between runs) while
# the optimised build's tests run, then each run for KELVO_FUZZ_SECONDS (default 5) seconds, a
# finding failing the run; and last the DDE client library's tests run under ThreadSanitizer
# (scripts/tsan.sh, build/tsan).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVO_SANITIZE=ON -DKELVO_TESTS=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -UKELVO_SUBDIRS
cmake --build build/test -j "$jobs"
KELVO_RELEASE_TESTS=ON KELVO_RELEASE_BENCH=ON bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The virtual X servers have no D-Bus session bus.  Without an address, the D-Bus library starts
# one by forking from a thread of the program; a sanitized program forked while another thread
# holds the sanitizer's allocator lock leaves a child that never runs the starter, and the
# program waits for it at start-up.  An address that fails at once starts nothing.
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/kelvo-test-bus}
# One slot more than the processors: the runs of the real program (a few at a time, see
# cmake/KelvoHelpers.cmake) mostly wait, and the tests beside them use what they leave.
ctest_jobs=$((jobs + 1))
status=0
failed=()
tails=()
# The last lines of one test's output, from ctest's log of the run (enough for the stack a
# test program prints when it dies of a fault).
output_tail() {
    awk -v name="$2" '
        $0 ~ "^[0-9]+/[0-9]+ Test: " && $NF == name { keep = 1; n = 0; next }
        keep && /^<end of output>/ { keep = 0 }
        keep { lines[n++ % 30] = $0 }
        END { for (i = (n > 30 ? n - 30 : 0); i < n; i++) print lines[i % 30] }
    ' "$1/Testing/Temporary/LastTest.log" 2>/dev/null | cut -c1-200
}
# Each build's failures are named again at the very end: a log cut to its last lines then still
# says which tests failed and in which build.
run_suite() {
    local name=$1 dir=$2
    shift 2
    echo "== $name ($dir)"
    rm -f "$dir/Testing/Temporary/LastTestsFailed.log"
    if ! ctest --test-dir "$dir" --output-on-failure -j "$ctest_jobs" "$@"; then
        status=1
        local log="$dir/Testing/Temporary/LastTestsFailed.log" line
        if [[ -f $log ]]; then
            while IFS= read -r line; do
                failed+=("$name: $line")
                tails+=("== $name: last lines of ${line#*:}")
                tails+=("$(output_tail "$dir" "${line#*:}")")
            done < "$log"
        else
            failed+=("$name: ctest failed before running its tests")
        fi
    fi
}
run_suite "sanitizer build" build/test "$@"
# The whole run (no ctest options) builds the fuzz targets while the optimised build's tests
# run, at the lowest priority: those tests keep the processors they ask for (they leave more
# than half of them idle), and the build takes the rest.  Not beside the sanitizer build's
# tests: one of its slower runs of the real program missed a wait on a machine that busy.  The
# build runs in a process group of its own, ended with the script.
fuzz_build=
if (($# == 0)); then
    setsid nice -n 19 bash scripts/fuzz.sh --build >build/fuzz-build.log 2>&1 &
    fuzz_build=$!
    trap 'kill -- -"$fuzz_build" 2>/dev/null || true' EXIT
fi
run_suite "optimised build" build/release "$@"
if (($# == 0)); then
    # The benchmark programs are built above; each runs once at small sizes unless
    # KELVO_BENCH_SMOKE=0.
    if [[ ${KELVO_BENCH_SMOKE:-1} != 0 ]]; then
        echo "== benchmark programs, once each (build/release)"
        bash scripts/bench_smoke.sh build/release || { status=1; failed+=("benchmark programs"); }
    fi
    echo "== fuzz targets (build/fuzz)"
    if wait "$fuzz_build"; then
        bash scripts/fuzz.sh --all "${KELVO_FUZZ_SECONDS:-5}" || { status=1; failed+=("fuzz targets"); }
    else
        tail -n 40 build/fuzz-build.log
        status=1
        failed+=("fuzz targets: the build failed (build/fuzz-build.log)")
    fi
    # The DDE client library under ThreadSanitizer (build/tsan), as docs/architecture.md shows it.
    echo "== ThreadSanitizer: DdeSend (build/tsan)"
    TSAN_JOBS=$jobs bash scripts/tsan.sh DdeSend ddesend_test || { status=1; failed+=("ThreadSanitizer: DdeSend"); }
fi
if ((status != 0)); then
    ((${#tails[@]} == 0)) || printf '%s\n' "${tails[@]}"
    echo "== failed"
    printf '%s\n' "${failed[@]}"
fi
exit $status
