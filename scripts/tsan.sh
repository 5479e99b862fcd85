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
# halt_on_error: the first report fails the test.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    ctest --test-dir build/tsan --output-on-failure -j "${TSAN_JOBS:-3}" -LE long -R "$regex"
