#!/usr/bin/env bash
# Builds chosen test targets with ThreadSanitizer and runs their tests (the tests labelled
# "long" left out):
#   scripts/tsan.sh <ctest regex> <target...>
# e.g. scripts/tsan.sh DdeSend ddesend_test
# Only the named targets and what they link are built (in build/tsan), so libraries that are not
# thread-safe by design, or that link outside code built without ThreadSanitizer, stay out.
set -euo pipefail
cd "$(dirname "$0")/.."
regex=$1; shift
bash scripts/install-deps.sh
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_TESTS=ON -DKELVO_TSAN=ON \
      -UKELVO_SUBDIRS >/dev/null
cmake --build build/tsan -j "${TSAN_JOBS:-3}" --target "$@"
# Of the tests the regex matches, those that run one of the named programs: the build folder
# lists the tests of every program, and the others are not built here.
names=$(ctest --test-dir build/tsan --show-only=json-v1 -LE long -R "$regex" | python3 -c '
import json, os, re, sys
programs = set(sys.argv[1:])
tests = json.load(sys.stdin)["tests"]
names = [t["name"] for t in tests
         if any(os.path.basename(word) in programs for word in t.get("command", []))]
print("|".join(re.escape(name) for name in names))
' "$@")
if [[ -z $names ]]; then
    echo "tsan.sh: no test of ${*} matches $regex" >&2
    exit 1
fi
# halt_on_error: the first report fails the test.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    ctest --test-dir build/tsan --output-on-failure -j "${TSAN_JOBS:-3}" -LE long -R "^($names)\$"
