#!/usr/bin/env bash
# Delete and Backspace at an input's edges and Paste with a result marked, in the real worksheet
# program under Xvfb, driven with xdotool as a person would, on a saved worksheet of two groups
# that ran ("1+1;" with its result 2, "2+3;" with its result 5).  Each step is saved with Ctrl+S
# and the saved worksheet read back:
#   1. Delete twice at the end of the first input, then "x": the result stays out of the input
#      and the groups stay apart; the letter lands at the end of the first input (shot
#      delete-at-end.png);
#   2. Backspace twice at the start of the second input, then "7": the input keeps its prompt and
#      its group, the letter lands at the input's start (shot backspace-at-start.png);
#   3. the first input's text marked and copied with Ctrl+C, the first result marked with the
#      mouse and Ctrl+V pressed: the result stays, and the copied text lands at the start of the
#      next input (shots result-marked.png, pasted.png);
#   4. the symbol palette opened from the View menu: after a click on its first button and after
#      a click beside its buttons, the keys typed reach the worksheet (shot palette-typed.png).
#   input_edges_paste_xvfb.sh [build folder]   (shots in <build>/input_edges_paste_shots)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
screen_setup "${1:-build/release}" input_edges_paste
outline=$build/tests/app/worksheet_outline
[[ -x $outline ]] || fail "$outline is not built"
# A failure keeps a shot of the screen and the end of the program's output.
fail() {
    echo "$run_name: $*" >&2
    import -window root "$out/failed.png" || true
    tail -n 20 "$out/wkelvo.log" >&2 || true
    exit 1
}

cat > "$work/g.kws" <<'EOF'
{VERSION 3 0 "Linux" "3.0" }
{USTYLETAB }
{SECT 0 {EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 4 "1+1;" }}{PARA 11 "" 1 "" {TEXT -1 1 "2" }}}{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 4 "2+3;" }}{PARA 11 "" 1 "" {TEXT -1 1 "5" }}}}
EOF

export QT_XCB_NO_XI2=1
screen_start "$work/g.kws"
id=$window
# The frame at 0,0, 630 x 700 (no window manager): the worksheet's first lines below the
# context bar.
xdotool windowmove "$id" 0 0 windowsize "$id" 630 700
sleep 2
input1=115; output1=130; input2=145
# Ctrl+S, then a wait (ten seconds at most) until the file's contents change: each step
# changes the worksheet.  The program writes a temporary file that then takes the name, so a
# changed file is whole.
save() {
    local before
    before=$(md5sum < "$work/g.kws")
    xdotool key --clearmodifiers ctrl+s
    for _ in $(seq 1 50); do
        [[ $(md5sum < "$work/g.kws") != "$before" ]] && return
        sleep 0.2
    done
    fail "Ctrl+S wrote no changed worksheet"
}
# The saved worksheet's groups, inputs and results on one line; every input paragraph must keep
# its prompt.
shape() {
    local tree
    tree=$("$outline" "$work/g.kws") || fail "the saved worksheet does not load"
    prompts=$(grep -o '{PARA 0 "> " 0 "" {KLVTEXT' "$work/g.kws" | wc -l)
    echo "$(grep -o "KIND 14\|INPUT .*\|TEXT .*" <<< "$tree" | tr '\n' '|')prompts $prompts"
}

# 1. Delete at the end of the first input.
click 300 $input1
xdotool key End; sleep 0.2
xdotool key Delete; sleep 0.3
xdotool key Delete; sleep 0.3
xdotool type --delay 80 "x"; sleep 0.5
shot delete-at-end
save
got=$(shape)
[[ $got == "KIND 14|INPUT 1+1;x|TEXT 2|KIND 14|INPUT 2+3;|TEXT 5|prompts 2" ]] ||
    fail "Delete at the end of an input changed the worksheet's groups: $got"

# 2. Backspace at the start of the second input.
click 300 $input2
xdotool key Home; sleep 0.2
xdotool key BackSpace; sleep 0.3
xdotool key BackSpace; sleep 0.3
xdotool type --delay 80 "7"; sleep 0.5
shot backspace-at-start
save
got=$(shape)
[[ $got == "KIND 14|INPUT 1+1;x|TEXT 2|KIND 14|INPUT 72+3;|TEXT 5|prompts 2" ]] ||
    fail "Backspace at the start of an input changed the worksheet's groups or prompts: $got"

# 3. The first input's text copied, the first result marked with the mouse and Paste pressed.
click 300 $input1
xdotool key Home shift+End; sleep 0.3
xdotool key --clearmodifiers ctrl+c; sleep 0.5
xdotool mousemove 20 $output1 mousedown 1 mousemove 300 $output1 mousemove 600 $output1 mouseup 1
sleep 0.5
shot result-marked
xdotool key --clearmodifiers ctrl+v; sleep 1
shot pasted
save
got=$(shape)
[[ $got == "KIND 14|INPUT 1+1;x|TEXT 2|KIND 14|INPUT 1+1;x72+3;|TEXT 5|prompts 2" ]] ||
    fail "Paste with a result marked did not keep the result and go to the next input: $got"

# 4. View > Palettes > Symbol Palette opened on the bar; with the caret at the end of the first
# input, a click on the palette's first button (alpha), "+", a click on the palette beside its
# buttons, "b": the keys after each click reach the worksheet, not the palette.
click 300 $input1
xdotool key End; sleep 0.2
click 106 10
xdotool mousemove 150 112; sleep 0.8
click 400 112
palette=$(window_named 20 "^Symbol$" | head -1) || fail "the symbol palette did not show"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$palette")"
click $((X + 16)) $((Y + 13))
xdotool type --delay 80 "+"; sleep 0.5
click $((X + WIDTH - 12)) $((Y + HEIGHT - 10))
xdotool type --delay 80 "b"; sleep 0.5
shot palette-typed
save
got=$(shape)
[[ $got == "KIND 14|INPUT 1+1;xalpha+b|TEXT 2|"* ]] ||
    fail "the keys typed after a click on the palette did not reach the worksheet: $got"
echo "Delete and Backspace at the input's edges kept the groups and prompts, the paste over a result went to the next input, and the keys after a click on the palette reached the worksheet; shots in $out"
