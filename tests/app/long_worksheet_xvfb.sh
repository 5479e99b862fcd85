#!/usr/bin/env bash
# The real wkelvo on a worksheet of 2,000 groups, taller than 32,767 pixels, under Xvfb (1280 x
# 1024, no window manager), driven with xdotool as a user would: Ctrl+End, a click on the last
# input, "a2000:=1;" typed and Return, File > Save from the keyboard; then File > Save chosen
# with the mouse, "b:=2;" typed and saved again.  The saved worksheet must hold the typed text
# in the last input and nowhere else, every other input unchanged, "b:=2;" in the new group's
# input, and the screen must show the text where the click was.  Shots: before.png (the end of
# the worksheet before the click) and after.png (after Return) in the shots folder.
# KELVO_LONG_GROUPS sets another number of groups and KELVO_LONG_WAIT seconds to wait for the
# loading, for runs by hand (100,000 groups: 60).
#   long_worksheet_xvfb.sh <wkelvo> <worksheet_outline> <shots folder>
set -euo pipefail
program=$(realpath "$1")
outline=$(realpath "$2")
shots=$(realpath -m "$3")
if [[ ${KELVO_LONG_INSIDE:-} != 1 ]]; then
    export KELVO_LONG_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$program" "$outline" "$shots"
fi
fail() { echo "long worksheet: $*" >&2; exit 1; }
source "$(dirname "$0")/xvfb_screen.sh"
rm -rf "$shots"
mkdir -p "$shots"
sheet=$shots/long.kws
groups=${KELVO_LONG_GROUPS:-2000}   # the size of a run by hand can be chosen

# Groups 1 .. 1999: an input "a<i>:=<i>;" and a text output below it (two lines a group, so
# the end lies well past 32,767 pixels); group 2000: an empty input.
{
    printf '{VERSION 5 0 "Linux" "5.0" }\n{USTYLETAB }\n{SECT 0 '
    for ((i = 1; i < groups; i++)); do
        t="a$i:=$i;"
        o="a$i := $i"
        printf '{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 %d "%s" }}{PARA 11 "" 1 "" {TEXT -1 %d "%s" }}}\n' \
            "${#t}" "$t" "${#o}" "$o"
    done
    printf '{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 0 "" }}}}\n'
} > "$sheet"
# What the saved file's inputs must be: each group's own text, the typed one in the last, then
# the input of the group that Return at the end of the worksheet adds, typed into after a menu
# command.
expected=$shots/expected_inputs.txt
{ for ((i = 1; i < groups; i++)); do echo "INPUT a$i:=$i;"; done; echo "INPUT a$groups:=1;"; echo "INPUT b:=2;"; } > "$expected"

export XDG_CONFIG_HOME=$shots/config
# Settings of a program that has shown its introduction page before: no help window over
# the worksheet at the start.
mkdir -p "$XDG_CONFIG_HOME" && printf '[Options]\nLast Revision Startup=0\n' > "$XDG_CONFIG_HOME/rezuru5.ini"
unset QT_QPA_PLATFORM
export LSAN_OPTIONS=suppressions=$(dirname "$0")/../data/app/lsan.supp
"$program" "$sheet" -nosplash > "$shots/wkelvo.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=$(window_named 120 "^Kelvo V Release 5$" | head -1) || true
[[ -n $window ]] || fail "the main frame did not appear; see $shots/wkelvo.log"
xdotool windowfocus "$window" 2>/dev/null || true
read -r fw fh < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, g, "x"); print g[1], g[2] }')

# The frame above its status bar: the status bar's readout of the machine's free memory
# changes while other programs run, the worksheet does not.
above_status="${fw}x$((fh - 40))+0+0"
# Shots until two in a row are alike (the program has finished painting).
settle() {
    local try
    import -window root "$1"
    for ((try = 0; try < 40; try++)); do
        sleep 0.3
        import -window root "$shots/settle.png"
        local n
        n=$(compare -metric AE -extract "$above_status" "$1" "$shots/settle.png" null: 2>&1 || true)
        mv "$shots/settle.png" "$1"
        [[ ${n%% *} -le 64 ]] && return 0
    done
}

# A very long worksheet is still loading when the frame shows (a run by hand may wait longer),
# and on a loaded machine it loads for a while: Ctrl+End again until the end stays where it is.
sleep "${KELVO_LONG_WAIT:-0}"
xdotool key ctrl+End
settle "$shots/before.png"
for ((try = 0; try < 60; try++)); do
    sleep 1
    xdotool key ctrl+End
    settle "$shots/again.png"
    moved=$(compare -metric AE -extract "$above_status" "$shots/before.png" "$shots/again.png" null: 2>&1 || true)
    mv "$shots/again.png" "$shots/before.png"
    [[ ${moved%% *} -le 64 ]] && break
done
# The last input's prompt is the lowest black mark in the left part of the frame between the
# tool bar and the status bar (inputs are red, outputs blue, the prompts black).
read -r px py < <(convert "$shots/before.png" -crop "$((fw / 3))x$((fh - 150))+0+70" +repage txt:- |
    awk -F'[ ,:()]+' '/^[0-9]/ { if ($4 < 60 && $5 < 60 && $6 < 60 && $2 + 70 > best) { best = $2 + 70; x = $1 } }
                      END { if (best) print x, best }') || true
[[ -n ${py:-} ]] || fail "no prompt found on the screen; see $shots/before.png"
xdotool mousemove $((px + 30)) "$py" click 1
sleep 0.5
xdotool type --delay 40 "a$groups:=1;"
xdotool key Return
sleep 1
settle "$shots/after.png"
# The typed text shows where the click was: the rows of the click changed.  Return adds an input
# with its prompt below the group, and the view may move up by that group to show it, so the
# typed line can stand up to a group's height above the row of the click.
row_changed=$(compare -metric AE -extract "$((fw / 3))x40+0+$((py - 34))" "$shots/before.png" "$shots/after.png" null: 2>&1 || true)
[[ ${row_changed%% *} -gt 20 ]] || fail "the clicked row shows no typed text; see $shots/after.png"

# File > Save from the keyboard (the worksheet has a name, so no dialog asks), repeated until
# the saved file holds the result of the Return.
saved=0
for ((try = 0; try < 30; try++)); do
    xdotool key --delay 80 alt+f
    xdotool key --delay 80 s
    sleep 1
    if "$outline" "$sheet" > "$shots/outline.txt" 2>/dev/null && grep -q "^ *\(TEXT\|MATH\) a$groups := 1\$" "$shots/outline.txt"; then
        saved=1
        break
    fi
done
[[ $saved -eq 1 ]] || fail "the saved worksheet has no result of the typed input; see $shots/outline.txt"
# After a menu command chosen with the mouse (the File menu's title, then Save), keys go to the
# worksheet again: "b:=2;" typed then lands in the new input, and the next save holds it.
xdotool mousemove 23 10 click 1
sleep 0.6
xdotool key s
sleep 1
xdotool type --delay 40 'b:=2;'
sleep 0.5
typed=0
for ((try = 0; try < 20; try++)); do
    xdotool mousemove 23 10 click 1
    sleep 0.6
    xdotool key s
    sleep 1
    if "$outline" "$sheet" > "$shots/outline.txt" 2>/dev/null && [[ $(grep '^ *INPUT' "$shots/outline.txt" | tail -1) =~ INPUT\ b:=2\;$ ]]; then
        typed=1
        break
    fi
done
[[ $typed -eq 1 ]] || fail "keys typed after a menu command were lost; see $shots/outline.txt"
grep '^ *INPUT' "$shots/outline.txt" | sed 's/^ *//' > "$shots/inputs.txt"
diff "$expected" "$shots/inputs.txt" > "$shots/inputs.diff" || fail "inputs other than the last changed: $(head -5 "$shots/inputs.diff")"
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
trap - EXIT
echo "Shots: $shots/before.png $shots/after.png"
echo "the typed text is in the last input and nowhere else"
