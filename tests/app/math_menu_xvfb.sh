#!/usr/bin/env bash
# The kernel-built context menu of a typeset result on a real X11 display under Xvfb: the
# worksheet program (worksheet_window_demo) computes x^2-1 with its kernel; a right click on the
# result opens its menu (Copy, a separator and the kernel's entries) and the Differentiate
# submenu is opened with the keys (shot kept); a second right click chooses Factor, which
# inserts factor(x^2-1); as a new group after the result's and executes it: its typeset result
# appears (shot kept).  The worksheet's tree shows the new input and its result.
#   math_menu_xvfb.sh <worksheet_window_demo> <artefact folder>
set -euo pipefail
demo=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z ${MATHMENU_UNDER_XVFB:-} ]]; then
    mkdir -p "$out"
    MATHMENU_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$demo" "$out"
fi
work=$(mktemp -d)
trap 'kill -KILL $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$here/../data/app/empty_worksheet.kws" "$work/sheet.kws"
fail() { echo "FAIL: $*"; cat "$work/err"; exit 1; }
source "$(dirname "$0")/xvfb_screen.sh"

XDG_CONFIG_HOME=$work KELVO_WRITE_REQUEST=$work/request QT_QPA_PLATFORM=xcb \
    LSAN_OPTIONS=suppressions=$here/../data/app/lsan.supp \
    "$demo" "$work/sheet.kws" -nosplash > "$work/out" 2> "$work/err" & pid=$!
for _ in $(seq 1 300); do grep -q '^READY' "$work/out" && break; sleep 0.1; done
grep -q '^READY' "$work/out" || fail "the program did not start"
window=$(window_named 60 "^Kelvo V Release 5$" | head -1) || fail "no main frame"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null || true
sleep 1
import -window root "$out/before.png"

request() {
    rm -f "$1"
    echo "$1" > "$work/request"
    for _ in $(seq 1 100); do [[ ! -e $work/request ]] && break; sleep 0.1; done
}
# Waits until the written worksheet's tree holds the pattern n times.
wait_tree() {
    for _ in $(seq 1 100); do
        request "$work/written.kws"
        [[ $(grep -c "$1" "$work/written.kws.tree" 2>/dev/null || true) -ge $2 ]] && return 0
        sleep 0.2
    done
    return 1
}
xdotool type --delay 60 'x^2-1;'
xdotool key --delay 60 Return
wait_tree 'MATH' 1 || fail "no result: $(cat "$work/written.kws.tree")"
sleep 0.3; settle
import -window root "$out/result.png"
read -r x y left top right bottom < <(python3 "$here/math_select_locate.py" --box "$out/before.png" "$out/result.png") ||
    fail "the result was not found on the screen"
echo "result at $x,$y ($left,$top .. $right,$bottom)"

# The menu: Copy, the kernel's Factor, Expand, Normal, Simplify, then Differentiate (the sixth
# item; separators are skipped by the keys), whose submenu opens with Right.
xdotool mousemove "$x" "$y" click 3
sleep 1; settle
import -window root "$out/menu.png"
xdotool key --delay 150 Down Down Down Down Down Down Right
sleep 0.5; settle
import -window root "$out/menu-differentiate.png"
xdotool key --delay 150 Escape Escape
sleep 0.5; settle

# Factor: the second item.
xdotool mousemove "$x" "$y" click 3
sleep 1; settle
xdotool key --delay 150 Down Down Return
wait_tree 'MATH' 2 || fail "no second result: $(cat "$work/written.kws.tree")"
sleep 0.3; settle
import -window root "$out/factored.png"
grep -q 'factor(x^2-1);' "$work/written.kws" || fail "no factor(x^2-1); input in the worksheet"
cp "$work/written.kws" "$work/written.kws.tree" "$out/"
echo "the menu of the result offered Factor, which inserted and ran factor(x^2-1); shots in $out"
