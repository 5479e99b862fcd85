#!/usr/bin/env bash
# A group that ran dragged onto another group's result, and keys typed after a menu closed with
# Escape, in the real worksheet program under Xvfb, driven with xdotool as a person would, on a
# saved worksheet of three groups (input and result):
#   1. the last group, marked with the mouse in the left margin, is dragged onto the first
#      group's result: it lands whole behind the first group, and the saved worksheet holds
#      the three groups, each with its input first and its result after it, and no empty one
#      (shots drop-before.png, drop-after.png);
#   2. the Edit menu is opened with a click on the bar and closed with Escape (shots
#      menu-open.png, menu-closed.png); the keys typed next (letters, an arrow, Escape and
#      more letters) reach the worksheet: the saved input holds them (shot typed.png).
#   drop_and_menu_keys_xvfb.sh <wkelvo> <worksheet_outline> <artefact folder>
set -euo pipefail
wkelvo=$1
outline=$2
out=$3
if [[ -z ${DROP_KEYS_UNDER_XVFB:-} ]]; then
    mkdir -p "$out"
    DROP_KEYS_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$wkelvo" "$outline" "$out"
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
    import -window root "$out/drop-keys-failed.png" || true
    cat "$work"/*.err
    exit 1
}

cat > "$work/g.kws" <<'EOF'
{VERSION 3 0 "Linux" "3.0" }
{USTYLETAB }
{SECT 0 {EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 11 "alpha := 1;" }}{PARA 11 "" 1 "" {TEXT -1 10 "alpha := 1" }}}{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 10 "beta := 2;" }}{PARA 11 "" 1 "" {TEXT -1 9 "beta := 2" }}}{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 11 "gamma := 3;" }}{PARA 11 "" 1 "" {TEXT -1 10 "gamma := 3" }}}}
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
input1=115; output1=130; input3=175; output3=190; edit_menu_x=48; bar_y=10
save() {
    xdotool key --clearmodifiers ctrl+s
    sleep 1.5
}
shape() {
    local tree
    tree=$("$outline" "$work/g.kws") || fail "the saved worksheet does not load"
    grep -o "KIND 14\|INPUT .*\|TEXT .*" <<< "$tree" | tr '\n' '|'
}

# 1. The third group marked in the left margin, from its input down past its result, then
# pressed on and dragged onto the first group's result.
xdotool mousemove 8 $input3 mousedown 1 mousemove 40 $((input3 + 6)) mousemove 8 $((output3 + 8)) mouseup 1
sleep 0.5
shot drop-before
xdotool mousemove 60 $input3 mousedown 1
sleep 1   # the drag starts: its data is copied and the drag loop runs
for _ in $(seq 1 8); do xdotool mousemove_relative -- -2 -3; sleep 0.1; done
xdotool mousemove 40 $output1; sleep 0.5
xdotool mouseup 1
sleep 1
shot drop-after
save
got=$(shape)
[[ $got == "KIND 14|INPUT alpha := 1;|TEXT alpha := 1|KIND 14|INPUT gamma := 3;|TEXT gamma := 3|KIND 14|INPUT beta := 2;|TEXT beta := 2|" ]] ||
    fail "the dragged group did not land whole behind the first: $got"

# 2. The caret at the end of the first input; the Edit menu opened on the bar and closed with
# Escape; then letters, Left, Escape (clears nothing here) and more letters.
click 300 $input1
xdotool key End; sleep 0.3
click $edit_menu_x $bar_y
shot menu-open
xdotool key Escape; sleep 0.8
shot menu-closed
xdotool type --delay 80 "xy"; sleep 0.3
xdotool key Left; sleep 0.2
xdotool key Escape; sleep 0.2
xdotool type --delay 80 "z"; sleep 0.5
shot typed
save
got=$(shape)
[[ $got == "KIND 14|INPUT alpha := 1;xzy|TEXT alpha := 1|"* ]] ||
    fail "the keys typed after the menu closed did not reach the worksheet: $got"
echo "the dropped group landed whole behind the group it was dropped on, and the keys after Escape on a menu reached the worksheet; shots in $out"
