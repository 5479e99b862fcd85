#!/usr/bin/env bash
# Runs the developer commands that docs/architecture.md shows, against the build folder given
# (the document writes build/test or build/release; any build folder answers the same way), and
# fails when one of them does not do what the document says:
#   the help pages checked by helpbuild into a database of their own;
#   a ctest selection by name, a GoogleTest binary with a filter, the "long" and "screen" labels;
#   the syntax checker with the options the document lists;
#   clang-tidy through scripts/tidy.sh on one file;
#   one benchmark through scripts/bench.sh (when the build folder is build/release with them);
#   the documents' pictures made by scripts/docs-shots.sh (into a folder of the test's own).
# The program's command line is run by the screen tests (-nosplash, -kd l, -km p); scripts/test.sh
# itself, scripts/fuzz.sh --all and the scripts/tsan.sh example are what CI runs.
#   docs_commands.sh <build folder>
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "docs commands: $*" >&2; exit 1; }
doc=$source/docs/architecture.md
# Each command below is checked to stand in the document as it is run here.
shown() { grep -qF -- "$1" "$doc" || fail "docs/architecture.md no longer shows: $1"; }

# Help pages checked while writing.
shown 'tools/helpbuild/helpbuild -l -k build/test/platform/kernel/libkkernel.so -o /tmp/t.hdb help/topics'
(cd "$source" && "$build/tools/helpbuild/helpbuild" -l -k "$build/platform/kernel/libkkernel.so" \
    -o "$work/t.hdb" help/topics) > "$work/helpbuild.log" 2>&1 || { tail -20 "$work/helpbuild.log"; fail "helpbuild failed"; }
[[ -s $work/t.hdb ]] || fail "helpbuild wrote no database"
# -l shows each example with its output, one line each: the page "int" has one.
grep -q '^int: int(' "$work/helpbuild.log" || fail "helpbuild -l listed no example of int"
grep -q '^helpbuild: [0-9]* pages, [1-9][0-9]* examples run' "$work/helpbuild.log" || fail "helpbuild ran no example"

# Tests by name, by binary and filter, by label.  ctest writes its logs under the folder it
# runs in, where the ctest running this test keeps its own: these run in a copy of the build's
# test files (which name the programs by absolute paths).
tests=$work/tests
(cd "$build" && find . -name CTestTestfile.cmake | while read -r f; do mkdir -p "$tests/$(dirname "$f")"; cp "$f" "$tests/$f"; done)
shown "ctest --test-dir build/test -R '^KernelQueue\$' --output-on-failure"
ctest --test-dir "$tests" -R '^KernelQueue$' --output-on-failure > "$work/ctest.log" 2>&1 \
    || { tail -20 "$work/ctest.log"; fail "the KernelQueue tests failed"; }
grep -q '100% tests passed' "$work/ctest.log" || fail "ctest -R '^KernelQueue\$' ran no test"
shown "tests/document/exec/document_exec_test --gtest_filter='ExecTest.*'"
"$build/tests/document/exec/document_exec_test" --gtest_filter='ExecTest.*' > "$work/gtest.log" 2>&1 \
    || { tail -20 "$work/gtest.log"; fail "document_exec_test --gtest_filter='ExecTest.*' failed"; }
grep -q '^\[  PASSED  \] [1-9]' "$work/gtest.log" || fail "the filter ExecTest.* selected no test"
for label in '-LE long' '-L screen'; do
    shown "ctest --test-dir build/test $label"
    # shellcheck disable=SC2086
    count=$(ctest --test-dir "$tests" $label -N | sed -n 's/^Total Tests: //p')
    [[ ${count:-0} -gt 0 ]] || fail "ctest $label selects no test"
done

# The syntax checker, as the document gives its options: a clean file exits 0, a syntax error 3.
shown 'tools/vetlin/vetlin [-i level] [-x] [-l] [-p] [-S] [-t n]'
printf 'f := proc(x) local y; y := x^2; y + 1 end:\n' > "$work/clean.kl"
printf 'f := proc(x) x + end:\n' > "$work/broken.kl"
"$build/tools/vetlin/vetlin" -i 4 -x "$work/clean.kl" > "$work/vetlin.log" 2>&1 \
    || { cat "$work/vetlin.log"; fail "vetlin -i 4 -x on a clean file did not exit 0"; }
set +e
"$build/tools/vetlin/vetlin" -S "$work/broken.kl" > "$work/vetlin.log" 2>&1
status=$?
set -e
[[ $status == 3 ]] || { cat "$work/vetlin.log"; fail "vetlin -S on a syntax error exited $status, not 3"; }

# clang-tidy on one file of the tree, with this build's compile commands.
shown 'bash scripts/tidy.sh [build folder]'
if command -v run-clang-tidy > /dev/null; then
    (cd "$source" && TIDY_JOBS=1 bash scripts/tidy.sh "$build" "$source/tools/srcmend/main.cpp") \
        > "$work/tidy.log" 2>&1 || { tail -20 "$work/tidy.log"; fail "scripts/tidy.sh failed"; }
    grep -q 'clang-tidy: no findings' "$work/tidy.log" || fail "scripts/tidy.sh said nothing"
    grep -qF "$source/tools/srcmend/main.cpp" "$build/tidy.log" || fail "scripts/tidy.sh checked no file"
else
    fail "run-clang-tidy is not installed (scripts/packages.txt names clang-tidy)"
fi

# A benchmark through scripts/bench.sh, which builds and runs it in the optimised build: run
# when that build is the one under test and has the benchmarks, so that the script changes no
# setting of the tree whose tests are running.
shown 'bash scripts/bench.sh [bench_name ...]'
if [[ $build == "$(realpath -m "$source/build/release")" ]] && grep -qx 'KELVO_BENCH:BOOL=ON' "$build/CMakeCache.txt"; then
    (cd "$source" && bash scripts/bench.sh bench_vetlin) > "$work/bench.log" 2>&1 \
        || { tail -20 "$work/bench.log"; fail "scripts/bench.sh bench_vetlin failed"; }
    grep -q '^== bench_vetlin$' "$work/bench.log" || fail "scripts/bench.sh did not run bench_vetlin"
    grep -q '^BM_' "$work/bench.log" || fail "bench_vetlin printed no benchmark"
else
    echo "docs commands: scripts/bench.sh not run ($build is not $source/build/release with the benchmarks)"
fi

# The documents' pictures, from the real program under Xvfb.
shown 'bash scripts/docs-shots.sh [build folder]'
KELVO_DOCS_IMAGES=$work/images bash "$source/scripts/docs-shots.sh" "$build" > "$work/shots.log" 2>&1 \
    || { tail -20 "$work/shots.log"; fail "scripts/docs-shots.sh failed"; }
for picture in worksheet help plot-window spreadsheet; do
    [[ $(stat -c %s "$work/images/$picture.png" 2>/dev/null || echo 0) -gt 10000 ]] \
        || fail "scripts/docs-shots.sh made no picture $picture.png"
done
echo "The commands of docs/architecture.md work"
