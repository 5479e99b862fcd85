#!/usr/bin/env bash
# Other programs' events into the real worksheet program under Xvfb: with a worksheet open, a
# DDE client pokes "BM_LAUNCH_TEXT" with "1+2;" and then "BM_PASTE_TEXT" with the path of a
# worksheet file of three groups.  Screenshots before and after (app-events-before.png,
# app-events-after.png): the new group with its result 3 at the end, then the three inserted
# groups, scrolled into view.  The program runs with an empty GUI script, so SIGTERM saves the
# modified worksheet as a recovery copy, whose outline must hold the groups in that order.
#   app_events_xvfb.sh <wkelvo> <dde_poke> <worksheet_outline> <artefact folder>
set -euo pipefail
wkelvo=$1
poke=$2
outline=$3
out=$4
if [[ -z ${EVENTS_UNDER_XVFB:-} ]]; then
    mkdir -p "$out"
    EVENTS_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$wkelvo" "$poke" "$outline" "$out"
fi
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    import -window root "$out/app-events-failed.png" || true
    cat "$work"/*.err || true
    exit 1
}

cat > "$work/a.kws" <<'KWS'
{VERSION 3 0 "Linux" "3.0" }
{USTYLETAB }
{SECT 0 {PARA 0 "" 0 "" {TEXT -1 31 "A worksheet open at the events." }}{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 11 "alpha := 1;" }}}}
KWS
cat > "$work/three.kws" <<'KWS'
{VERSION 3 0 "Linux" "3.0" }
{USTYLETAB }
{SECT 0 {EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 9 "p1 := 11;" }}}{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 9 "p2 := 22;" }}}{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 9 "p3 := 33;" }}}}
KWS
: > "$work/empty.script"

mkdir -m 700 "$work/run"
export XDG_CONFIG_HOME=$work XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb QT_XCB_NO_XI2=1
# Settings of a program that has shown its introduction page before: no help window over
# the worksheet at the start.
mkdir -p "$XDG_CONFIG_HOME" && printf '[Options]\nLast Revision Startup=0\n' > "$XDG_CONFIG_HOME/rezuru5.ini"
export LSAN_OPTIONS=suppressions=$here/../data/app/lsan.supp
export WKELVO_GUI_SCRIPT=$work/empty.script
(cd "$work" && exec "$wkelvo" a.kws -nosplash > a.out 2> a.err) & pid=$!
for _ in $(seq 1 300); do
    id=$(xdotool search --name "^Kelvo V Release 5$" 2>/dev/null | head -1 || true)
    [[ -n $id ]] && break
    sleep 0.1
done
[[ -n ${id:-} ]] || fail "the program did not show its frame"
sleep 2
import -window root "$out/app-events-before.png"

"$poke" BM_LAUNCH_TEXT "1+2;" || fail "the math text was not taken"
sleep 3
"$poke" BM_PASTE_TEXT "$work/three.kws" || fail "the file was not taken"
sleep 2
import -window root "$out/app-events-after.png"

kill -TERM "$pid"
wait "$pid" || true
pid=
[[ -f $work/a.recovered.kws ]] || fail "no recovery copy of the modified worksheet"
"$outline" "$work/a.recovered.kws" > "$work/outline.txt" || fail "the recovery copy does not load"
cp "$work/outline.txt" "$out/outline.txt"
order=$(grep -E 'INPUT|MATH' "$work/outline.txt" | sed 's/^ *//' | tr '\n' '|')
echo "$order"
[[ $order == *"INPUT alpha := 1;|"*"MATH 3|"*"INPUT p1 := 11;|"*"INPUT p2 := 22;|"*"INPUT p3 := 33;|"* ]] ||
    fail "the worksheet's groups are not in order: $order"
echo "the events reached the worksheet"
