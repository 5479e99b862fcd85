#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them for a bounded time:
#   scripts/fuzz.sh <target> <seconds> [extra libFuzzer flags]     one target
#   scripts/fuzz.sh --all <seconds>                                 every target
#   scripts/fuzz.sh --build                                         builds every target, runs none
# The corpus lives in build/fuzz-corpus/<target>, seeded from any folder tests/data/**/<target>.
# With --all the targets run side by side, one per processor, each with its output in
# build/fuzz-logs/<target>.log; a target that finds a fault (crash, sanitizer report, leak,
# timeout) keeps the input in build/fuzz-findings/ and makes the run fail.
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1
if [[ $target == --build ]]; then
    seconds=0
    shift
else
    seconds=$2
    shift 2
fi
# Several single-target runs started at one moment share the build folder: one at a time sets it
# up and builds (side by side, CMake's configure steps broke each other's files); the runs then
# go on side by side.
mkdir -p build
exec 9> build/fuzz.lock
flock 9
bash scripts/install-deps.sh
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_TESTS=OFF -DKELVO_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -UKELVO_SUBDIRS >/dev/null
# CLN, behind the kernel library, keeps a start-up block that LeakSanitizer would report.
export LSAN_OPTIONS=suppressions=$PWD/tests/data/kernsrv/lsan.supp

# Runs one built target (name, seconds, libFuzzer flags...) over its corpus and seeds.
run_target() {
    local name=$1 time=$2 bin corpus seeds
    shift 2
    corpus=build/fuzz-corpus/$name
    mkdir -p "$corpus"
    mapfile -t seeds < <(find tests/data -type d -name "$name")
    bin=$(find build/fuzz/fuzz -type f -executable -name "$name" | head -n 1)
    "$bin" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 "$@" "$corpus" "${seeds[@]}"
}

if [[ $target != --all && $target != --build ]]; then
    cmake --build build/fuzz -j "${FUZZ_JOBS:-$(nproc)}" --target "$target"
    exec 9>&-
    run_target "$target" "$seconds" "$@"
    exit
fi

mapfile -t targets < <(ninja -C build/fuzz -t targets all | sed -n 's/^\(fuzz_[a-z0-9_]*\): phony$/\1/p' | sort)
((${#targets[@]})) || { echo "fuzz: no targets" >&2; exit 1; }
cmake --build build/fuzz -j "${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]}"
exec 9>&-
[[ $target == --build ]] && exit 0
rm -rf build/fuzz-logs
mkdir -p build/fuzz-logs build/fuzz-findings
export -f run_target
export seconds
start=$SECONDS
failed=$(printf '%s\n' "${targets[@]}" | xargs -P "${FUZZ_JOBS:-$(nproc)}" -I{} bash -c '
    if ! run_target {} "$seconds" -artifact_prefix=build/fuzz-findings/{}- > build/fuzz-logs/{}.log 2>&1; then
        echo {}
    fi' || true)
echo "fuzz: ${#targets[@]} targets, ${seconds} s each, $((SECONDS - start)) s in all"
if [[ -n $failed ]]; then
    for name in $failed; do
        echo "== fuzz target $name found a fault (input in build/fuzz-findings/):"
        tail -n 60 "build/fuzz-logs/$name.log"
    done
    exit 1
fi
