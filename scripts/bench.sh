#!/usr/bin/env bash
# Builds the benchmarks in the optimised build (build/release, where scripts/test.sh builds them
# too) and runs the ones named, or all of them:
#   scripts/bench.sh [bench_name ...]
# A tree configured without the benchmarks gets them added; its other settings stay.  Some
# benchmarks compare with outside programs (Maxima, SymPy, netpbm), which are listed in
# scripts/bench-packages.txt and installed by scripts/install-deps.sh given that list; without
# them those benchmarks report an error of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if ! grep -qx 'KELVO_BENCH:BOOL=ON' build/release/CMakeCache.txt 2>/dev/null; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_BENCH=ON -UKELVO_SUBDIRS
fi
# Programs the benchmarks start, not benchmarks themselves.
helpers=" bench_qt_hello_mdi bench_startup_driver "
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
    echo "== $name"
    "$program"
done
