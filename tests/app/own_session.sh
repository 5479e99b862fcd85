# Runs a test script (the first argument; the others are passed on) in a session of its own: a
# fresh HOME and XDG_RUNTIME_DIR, so that the programs it starts have their own settings, caches
# and DDE socket folder, never those of a wkelvo the same user runs meanwhile (a second program
# that finds another's service talks to it instead of being the test's).  The folder goes when
# the script ends.
set -u
session=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-session-XXXXXX") || exit 1
trap 'rm -rf "$session"' EXIT
mkdir -m 700 "$session/home" "$session/run"
HOME=$session/home XDG_RUNTIME_DIR=$session/run bash "$@"
