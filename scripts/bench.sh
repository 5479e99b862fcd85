#!/usr/bin/env bash
# Builds the benchmarks in the optimised build (build/release, where scripts/test.sh builds them
# too) and runs the ones named, or all of them, then prints the performance table (every row's
# figure, its anchor from the same run, their ratio, the goal and the load average) of the rows
# whose programs ran:
#   scripts/bench.sh [bench_name ...]
#   scripts/bench.sh --table     only the rows' benchmarks, at the rows' sizes, then the table
# Each program's JSON output and the load average before and after it are kept in
# build/release/bench-results; scripts/bench_table.py holds the rows and prints the table
# (`python3 scripts/bench_table.py print build/release/bench-results` prints it again).
# A tree configured without the benchmarks gets them added; its other settings stay.  Some
# benchmarks compare with outside programs (Maxima, SymPy, netpbm), which are listed in
# scripts/bench-packages.txt and installed here by scripts/install-deps.sh given that list.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/install-deps.sh scripts/bench-packages.txt
if ! grep -qx 'KELVO_BENCH:BOOL=ON' build/release/CMakeCache.txt 2>/dev/null; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_BENCH=ON -UKELVO_SUBDIRS
fi
results=build/release/bench-results
mkdir -p "$results"
# Programs the benchmarks start, not benchmarks themselves.
helpers=" bench_qt_hello_mdi bench_startup_driver "
if [[ ${1:-} == --table ]]; then
    read -r -a names <<< "$(python3 scripts/bench_table.py programs)"
    # shellcheck disable=SC2086
    cmake --build build/release -j "$(nproc)" --target "${names[@]}" $helpers
    exec python3 scripts/bench_table.py run build/release "$results"
fi
names=("$@")
if ((${#names[@]} == 0)); then
    mapfile -t names < <(ninja -C build/release -t targets all | sed -n 's/^\(bench_[a-z0-9_]*\): phony$/\1/p' \
                         | sort | while read -r n; do [[ $helpers == *" $n "* ]] || echo "$n"; done)
fi
# The programs some benchmarks start are built with them.
# shellcheck disable=SC2086
cmake --build build/release -j "$(nproc)" --target "${names[@]}" $helpers
for name in "${names[@]}"; do
    program=$(find build/release/bench -type f -executable -name "$name" | head -n 1)
    before=$(cut -d' ' -f1 /proc/loadavg)
    echo "== $name"
    "$program" --benchmark_out="$results/$name.json" --benchmark_out_format=json
    echo "$before $(cut -d' ' -f1 /proc/loadavg)" > "$results/$name.load"
done
python3 scripts/bench_table.py print "$results"
