#!/usr/bin/env bash
# Makes the pictures of the documents in docs/images/ from the real program under a virtual X
# server (the screen tests' helpers, tests/app/xvfb_screen.sh), the way a user would: inputs
# typed and run with Return.  Run it again when the windows change.
#
#   bash scripts/docs-shots.sh [build folder]      (default build/release)
#
# KELVO_DOCS_IMAGES names another folder for the pictures (the tests make them there).
#
# worksheet.png: the whole of a worksheet with typeset results, an inline 2-D and an inline 3-D
# plot (the README's first tour runs here);
# plot-window.png: a 3-D plot in a window of its own (the plot device "window");
# help.png: the help browser with the page of a topic, opened by an input "?plot";
# spreadsheet.png: a spreadsheet whose cells the kernel evaluated.
# Each is the main frame's window (a spreadsheet its upper part), in at most 256 colours.
set -euo pipefail
source "$(dirname "$0")/../tests/app/xvfb_screen.sh"
cd "$(dirname "$0")/.."
screen_setup "${1:-}" docs
here=$PWD/tests/app
images=${KELVO_DOCS_IMAGES:-$PWD/docs/images}
mkdir -p "$images"
# The frame starts short: a new plot takes half the height of the worksheet's view, so that the
# plots made now fit, with the results, into the tall frame the pictures are taken of.
screen_ini=$'Window=0 0 1000 740\n'
frame_width=1000 frame_height=1020
# The frame's window alone (the top $2 rows when given), in at most 256 colours.
frame_shot() {
    local geometry=()
    [[ -n ${2:-} ]] && geometry=(-crop "${frame_width}x$2+0+0" +repage)
    import -window "$window" "$work/$1.png"
    convert "$work/$1.png" "${geometry[@]}" -colors 256 -define png:compression-level=9 "$images/$1.png"
    echo "$images/$1.png"
}
# Fails when the worksheet does not fit its window: Ctrl+End, which shows the worksheet's end,
# must change no more of the worksheet window's area (below the bars, whose context bar shows
# the caret's input) than the caret ($1 names the picture).
fits() {
    local area="${frame_width}x$((frame_height - 160))+0+110" moved
    import -window root -crop "$area" "$work/home.png"
    xdotool key ctrl+End
    settle
    import -window root -crop "$area" "$work/end.png"
    xdotool key ctrl+Home
    settle
    moved=$(changed "$work/home.png" "$work/end.png")
    if ((moved >= 200)); then
        cp "$work/home.png" "$out/$1_start.png"
        cp "$work/end.png" "$out/$1_end.png"
        fail "$1 does not show the whole worksheet ($moved pixels change at its end; see $out)"
    fi
}

screen_start
# The worksheet window maximised inside the frame (its title bar's middle button).
click 572 95
run_statement 'int(x^2*sin(x), x); Int(x^2*sin(x), x);' 100 || fail "no results"
run_statement 'sqrt(x^2+1)/(x-1)^3; matrix([[1, -2], [3, 4]]);' 100 || fail "no results"
# Plots drawn inside the worksheet (the plot device "gdi").
run_statement 'interface(plotdevice = gdi); plot(sin(x), x = 0 .. 2*Pi);' 100 || fail "no 2-D plot"
run_statement 'plot3d(sin(x)*cos(y), x = -3 .. 3, y = -3 .. 3);' 100 || fail "no 3-D plot"
# The frame grown to its full height (`window`: the main frame, which screen_start found).
xdotool windowsize "$window" "$frame_width" "$frame_height"
settle
xdotool key ctrl+Home
settle
fits worksheet
frame_shot worksheet

# The help browser, from the worksheet's last input.
xdotool key ctrl+End
run_statement '?plot' 100 || fail "no help page"
frame_shot help

# File > New (its first item): a new worksheet, whatever window has the keys.
new_worksheet() {
    click 23 10
    click 55 37
    settle
}

# A spreadsheet in a new worksheet, its cells typed and evaluated one by one (Return goes on to
# the cell below): column A from A1, column B from B1 (columns 65 pixels wide from x 55, rows 25
# high from y 145).
new_worksheet
xdotool key alt+i
sleep 0.5
xdotool key r
settle
cells() {
    click $((87 + 65 * ($1 - 1))) 157
    shift
    for input in "$@"; do
        xdotool type --delay 60 "$input"
        xdotool key Return
        sleep 2
        settle
    done
}
cells 1 'x^2;' 'int(~A1, x);' 'diff(~A2, x);'
cells 2 '1/3;' '~B1+1/6;' 'sqrt(~B2);'
frame_shot spreadsheet 360

# A plot in a window of its own, from a new worksheet.
new_worksheet
run_statement 'interface(plotdevice = window); plot3d(x*exp(-x^2-y^2), x = -2 .. 2, y = -2 .. 2, axes = boxed);' 2000 ||
    fail "no plot window"
frame_shot plot-window
