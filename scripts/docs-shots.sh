#!/usr/bin/env bash
# Makes the pictures of the documents in docs/images/ from the real program under a virtual X
# server (the screen tests' helpers, tests/app/xvfb_screen.sh), the way a user would: inputs
# typed and run with Return.  Run it again when the windows change.
#
#   bash scripts/docs-shots.sh [build folder]      (default build/release)
#
# KELVO_DOCS_IMAGES names another folder for the pictures (the tests make them there).
#
# worksheet.png: typeset results, an inline 2-D and an inline 3-D plot (the README's first tour
# runs here);
# help.png: the help page of a topic, opened by an input "?plot".
set -euo pipefail
source "$(dirname "$0")/../tests/app/xvfb_screen.sh"
cd "$(dirname "$0")/.."
screen_setup "${1:-}" docs
here=$PWD/tests/app
images=${KELVO_DOCS_IMAGES:-$PWD/docs/images}
mkdir -p "$images"
# One large frame with its worksheet window filling it.
screen_ini=$'Window=0 0 1000 1020\n'
# The frame's window alone.
frame_shot() {
    local window
    window=$(xdotool search --name "^Kelvo V Release 5$" | head -1)
    import -window "$window" "$images/$1.png"
    echo "$images/$1.png"
}

screen_start
# The worksheet window maximised inside the frame (its title bar's middle button).
click 572 95
run_statement 'int(x^2, x); expand((x+1)^3);' 100 || fail "no results"
# Plots drawn inside the worksheet (the plot device "gdi").
run_statement 'interface(plotdevice = gdi); plot(sin(x), x = 0 .. 2*Pi);' 100 || fail "no 2-D plot"
run_statement 'plot3d(sin(x)*cos(y), x = -3 .. 3, y = -3 .. 3);' 100 || fail "no 3-D plot"
xdotool key ctrl+Home
settle
frame_shot worksheet
run_statement '?plot' 100 || fail "no help page"
frame_shot help
