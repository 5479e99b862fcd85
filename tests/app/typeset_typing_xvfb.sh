#!/usr/bin/env bash
# Typing typeset input in the worksheet: wkelvo under a virtual X server with the real kernel and
# "Typeset Input" set, on a new worksheet.  A click selects the new input's placeholder; the keys
# typed in the worksheet gather in the expression-editing bar's field (every one of them, the
# input staying an input), and Return runs the input: its typeset result (blue) appears and the
# bar's field is empty for the next input.  Then the keys typed at the new input run the same
# way.  Screenshots are kept in <build>/typeset_typing_shots; the places are those of a
# 1280 x 1024 screen.
#
#   bash tests/app/typeset_typing_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
cd "$(dirname "$0")/../.."
screen_ini=$'[Worksheets]\nTypeset Input=1\n'
screen_run "${1:-}" typeset_typing

# Pixels of a shot inside a rectangle that are mostly blue (the result style), and dark pixels
# (text) inside a rectangle.
blue_in() { convert "$out/$1.png" -crop "$2" +repage -fx '(b > 0.6 && r < 0.4 && g < 0.4) ? 1 : 0' -format "%[fx:round(mean*w*h)]" info:; }
dark_in() { convert "$out/$1.png" -crop "$2" +repage -fx '(r < 0.3 && g < 0.3 && b < 0.3) ? 1 : 0' -format "%[fx:round(mean*w*h)]" info:; }

field_box=590x16+290+58
# The keys reached the field: more than 40 dark pixels in it in the shot $1.
field_has_text() { (($(dark_in "$1" "$field_box") > 40)); }
# The input ran: more than 30 blue pixels in the rectangle $2 of the shot $1, and the field
# empty.
input_ran() { (($(blue_in "$1" "$2") > 30 && $(dark_in "$1" "$field_box") < 5)); }
# Types $1 into the worksheet: the field shows it ($2 names the shot); Return runs the input and
# its result shows blue in $3 (shot $4); the field is empty then.  Each shot is taken until it
# shows what is checked.
type_and_run() {
    xdotool type --delay 60 "$1"
    shot_until "$2" field_has_text "$2"
    local n
    n=$(dark_in "$2" "$field_box")
    echo "typeset_typing: dark pixels of the field after typing $1: $n"
    [[ $n -gt 40 ]] || fail "the keys typed did not reach the bar's field"
    xdotool key Return
    shot_until "$4" input_ran "$4" "$3"
    n=$(blue_in "$4" "$3")
    echo "typeset_typing: blue pixels of the result of $1: $n"
    [[ $n -gt 30 ]] || fail "the typed input $1 did not run"
    n=$(dark_in "$4" "$field_box")
    echo "typeset_typing: dark pixels of the field after Return: $n"
    [[ $n -lt 5 ]] || fail "the bar kept the text of the input that ran"
}

worksheet_window_shown || fail "no worksheet window"
settle
shot 00_new_worksheet
# The selected placeholder shows inverted.
click 31 117
placeholder_selected() { (($(dark_in 01_placeholder_selected 20x30+22+103) > 40)); }
shot_until 01_placeholder_selected placeholder_selected
placeholder_selected || fail "the click did not select the new input's placeholder"
type_and_run 'int(x^2*sin(x),x)' 02_typed 420x30+200+124 03_executed
# The caret is at the next input: typing goes on there.
type_and_run 'sqrt(x)' 04_typed_again 200x40+250+160 05_executed_again
echo "typed typeset inputs run"
