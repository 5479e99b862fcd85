#!/usr/bin/env bash
# A group dragged with the mouse and a button pressed in the real worksheet program under Xvfb,
# driven with xdotool as a person would, on a saved worksheet of three groups (input and output)
# and a paragraph holding a button:
#   1. the last group, marked with the mouse in the left margin, is dragged onto the start of the
#      first group's input: it lands as a group in front of the first one, and the saved
#      worksheet holds the three groups, each whole, and no empty one (shots drag-before.png,
#      drag-after.png);
#   2. the button is pressed (shot button-pressed.png: the face drawn pressed) and let go over
#      its face: the status bar says that the button has no action (shot button-released.png).
#   group_drag_button_xvfb.sh <wkelvo> <worksheet_outline> <artefact folder>
set -euo pipefail
wkelvo=$1
outline=$2
out=$3
if [[ -z ${DRAG_BUTTON_UNDER_XVFB:-} ]]; then
    mkdir -p "$out"
    DRAG_BUTTON_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$wkelvo" "$outline" "$out"
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$(dirname "$0")/xvfb_screen.sh"
work=$(mktemp -d)
pid=
# The worksheet is modified when the run ends, and SIGTERM would ask the save question on the
# screen: the program is killed outright.
trap '[[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    import -window root "$out/drag-button-failed.png" || true
    cat "$work"/*.err
    exit 1
}

cat > "$work/g.kws" <<'EOF'
{VERSION 3 0 "Linux" "3.0" }
{USTYLETAB }
{SECT 0 {EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 11 "alpha := 1;" }}{PARA 11 "" 1 "" {TEXT -1 10 "alpha := 1" }}}{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 10 "beta := 2;" }}{PARA 11 "" 1 "" {TEXT -1 9 "beta := 2" }}}{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 11 "gamma := 3;" }}{PARA 11 "" 1 "" {TEXT -1 10 "gamma := 3" }}}{PARA 0 "" 0 "" {BTN 0 "Press me" }}}
EOF

export XDG_CONFIG_HOME=$work QT_QPA_PLATFORM=xcb QT_XCB_NO_XI2=1
# Settings of a program that has shown its introduction page before: no help window over
# the worksheet at the start.
mkdir -p "$XDG_CONFIG_HOME" && printf '[Options]\nLast Revision Startup=0\n' > "$XDG_CONFIG_HOME/rezuru5.ini"
export LSAN_OPTIONS=suppressions=$here/../data/app/lsan.supp
(cd "$work" && exec "$wkelvo" g.kws -nosplash > g.out 2> g.err) & pid=$!
id=$(window_named 120 "^Kelvo V Release 5$" | head -1) || true
[[ -n $id ]] || fail "the program did not show its frame"
# The frame at 0,0, 630 x 700 (no window manager): the worksheet's first lines below the
# context bar.
xdotool windowmove "$id" 0 0 windowsize "$id" 630 700
sleep 2
input1=115; input3=175; output3=190; button_y=209; status=670

# 1. The third group marked in the left margin, from its input down past its output, then
# pressed on and dragged onto the start of the first input.
xdotool mousemove 8 $input3 mousedown 1 mousemove 40 $((input3 + 6)) mousemove 8 $((output3 + 8)) mouseup 1
sleep 0.5
import -window root "$out/drag-before.png"
xdotool mousemove 60 $input3 mousedown 1
sleep 1   # the drag starts: its data is copied and the drag loop runs
for _ in $(seq 1 8); do xdotool mousemove_relative -- -2 -3; sleep 0.1; done
xdotool mousemove 29 $input1; sleep 0.5
xdotool mouseup 1
sleep 1
import -window root "$out/drag-after.png"
xdotool key alt+f; sleep 0.5; xdotool key s
for _ in $(seq 1 50); do grep -q "gamma := 3;\" }}{PARA 11 \"\" 1 \"\" {TEXT -1 10 \"gamma := 3\" }}}{EXCHG" "$work/g.kws" && break; sleep 0.2; done
tree=$("$outline" "$work/g.kws") || fail "the saved worksheet does not load"
shape=$(grep -o "KIND 14\|INPUT .*\|TEXT .*" <<< "$tree" | tr '\n' '|')
[[ $shape == "KIND 14|INPUT gamma := 3;|TEXT gamma := 3|KIND 14|INPUT alpha := 1;|TEXT alpha := 1|KIND 14|INPUT beta := 2;|TEXT beta := 2|" ]] ||
    fail "the dragged group did not land whole in front of the first: $shape"

# 2. The button: pressed (the face drawn pressed), let go over the face (the status bar's
# message).
import -window root "$out/button-idle.png"
xdotool mousemove 40 $button_y mousedown 1
sleep 0.6
import -window root "$out/button-pressed.png"
xdotool mouseup 1
sleep 0.6
import -window root "$out/button-released.png"
face() { convert "$out/$1.png" -crop 80x24+2+$((button_y - 12)) +repage "$work/$1-face.png"; }
face button-idle; face button-pressed
pressed=$(compare -metric AE "$work/button-idle-face.png" "$work/button-pressed-face.png" null: 2>&1 || true)
[[ ${pressed%% *} -gt 20 ]] || fail "the pressed button looks as before"
convert "$out/button-idle.png" -crop 400x20+0+$status +repage "$work/status-idle.png"
convert "$out/button-released.png" -crop 400x20+0+$status +repage "$work/status-released.png"
message=$(compare -metric AE "$work/status-idle.png" "$work/status-released.png" null: 2>&1 || true)
[[ ${message%% *} -gt 100 ]] || fail "the status bar shows nothing after the click"
echo "the dragged group landed whole in front of the first group, and the button drew itself pressed and said it has no action; shots in $out"
