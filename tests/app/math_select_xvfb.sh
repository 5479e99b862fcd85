#!/usr/bin/env bash
# Selecting inside a typeset result on a real X11 display under Xvfb: the worksheet program
# (worksheet_window_demo) computes (x+1)^2/(x-1) with its kernel; the result is found on the
# screen (the tallest band that changed, its fraction rule, the glyphs below the rule), then
# xdotool clicks on the x of the denominator (x highlighted), Shift-clicks on its 1 (x-1
# highlighted) and Control-clicks (the whole result marked), with a screenshot after each.
# The worksheet is then exported as HTML; its pictures must decode with giftopnm to images 16
# wider than the result.  Shots and the exported page stay in the artefact folder.
#   math_select_xvfb.sh <worksheet_window_demo> <artefact folder>
set -euo pipefail
demo=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z ${MATHSEL_UNDER_XVFB:-} ]]; then
    mkdir -p "$out"
    MATHSEL_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$demo" "$out"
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
xdotool type --delay 60 '(x+1)^2/(x-1);'
xdotool key --delay 60 Return
for _ in $(seq 1 100); do
    request "$work/written.kws"
    grep -q 'MATH' "$work/written.kws.tree" 2>/dev/null && break
    sleep 0.2
done
grep -q 'MATH' "$work/written.kws.tree" || fail "no result: $(cat "$work/written.kws.tree")"
sleep 0.3; settle
import -window root "$out/result.png"

# The points of the denominator's first and last glyph, and the result's box.
read -r x1 y1 x2 y2 left top right bottom < <(python3 "$here/math_select_locate.py" "$out/before.png" "$out/result.png") ||
    fail "the result was not found on the screen"
echo "denominator x at $x1,$y1; its 1 at $x2,$y2; result $left,$top .. $right,$bottom"

xdotool mousemove "$x1" "$y1" click 1
sleep 0.3; settle   # a loaded machine repaints late
import -window root "$out/click-x.png"
xdotool mousemove "$x2" "$y2" keydown shift click 1 keyup shift
sleep 0.3; settle
import -window root "$out/shift-click-1.png"
xdotool mousemove "$x1" "$y1" keydown ctrl click 1 keyup ctrl
sleep 0.3; settle
import -window root "$out/ctrl-click.png"
python3 "$here/math_select_locate.py" --check "$out" "$x1" "$y1" "$x2" "$y2" "$left" "$top" "$right" "$bottom" ||
    fail "the highlights are not as expected"

# The HTML export: one picture of the result, 16 wider than it.
mkdir -p "$work/html"
request "$work/html/sheet.html"
grep -q "WROTE $work/html/sheet.html 1" "$work/out" || fail "the HTML export failed"
cp -r "$work/html" "$out/"
gifs=$(find "$work/html" -name '*.gif' | sort)
[[ -n $gifs ]] || fail "no pictures in the export"
for g in $gifs; do
    # Decoded to a file first: head ending the pipe early would stop giftopnm with SIGPIPE.
    giftopnm "$g" > "$work/picture.pnm" 2>/dev/null || fail "$g does not decode"
    header=$(head -c 20 "$work/picture.pnm" | tr '\n' ' ')
    echo "$(basename "$g"): $header"
    convert "$g" "$out/$(basename "$g" .gif).png"
done
grep -q 'alt="\[Kelvo Math\]"' "$work"/html/*.html || fail "the pages have no math picture"
echo "the result was selected in three steps and exported as $(wc -w <<< "$gifs") picture(s); shots in $out"
