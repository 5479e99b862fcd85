#!/usr/bin/env bash
# Typeset input end to end: wkelvo under a virtual X server with the real kernel and "Typeset
# Input" set in its settings.  A worksheet holding the expression-edit input int(x^2, x); shows
# the integral typeset in the input style (red); Return on it executes it and the typeset result
# (blue) appears below, with a new empty typeset input after it; a right click on the input
# opens its menu (Standard Math, Kelvo Input, Evaluate).  Then the user fills the new input: a
# click on its placeholder opens the expression-editing bar's field, sqrt(x^2+1) typed there and
# Return show it typeset in the worksheet, and Return there runs it.  A template with
# placeholders typed into the third input shows selected whole; Tab selects its first
# placeholder.  Screenshots are kept in <build>/typeset_input_shots; the places are those of a
# 1280 x 1024 screen.
#
#   bash tests/app/typeset_input_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
cd "$(dirname "$0")/../.."
screen_ini=$'[Worksheets]\nTypeset Input=1\n'
screen_run "${1:-}" typeset_input tests/data/app/typeset_input.kws

# Pixels of a shot inside a rectangle that are mostly red (the input style) or mostly blue (the
# result style).
red_in() { convert "$out/$1.png" -crop "$2" +repage -fx '(r > 0.6 && g < 0.4 && b < 0.4) ? 1 : 0' -format "%[fx:round(mean*w*h)]" info:; }
blue_in() { convert "$out/$1.png" -crop "$2" +repage -fx '(b > 0.6 && r < 0.4 && g < 0.4) ? 1 : 0' -format "%[fx:round(mean*w*h)]" info:; }

# Pixels of a shot inside a rectangle that are near black (selected nodes and typed text).
dark_in() { convert "$out/$1.png" -crop "$2" +repage -fx '(r < 0.2 && g < 0.2 && b < 0.2) ? 1 : 0' -format "%[fx:round(mean*w*h)]" info:; }
# More than $3 pixels of the shot $1 inside the rectangle $2 are red, blue or dark.
red_above() { (($(red_in "$1" "$2") > $3)); }
blue_above() { (($(blue_in "$1" "$2") > $3)); }
dark_above() { (($(dark_in "$1" "$2") > $3)); }
# More (fewer) than $4 pixels changed from the shot $1 to the shot $2 inside the rectangle $3.
changed_above() { (($(changed_in "$1" "$2" "$3") > $4)); }
changed_below() { (($(changed_in "$1" "$2" "$3") < $4)); }

# Return in the worksheet runs the input at the caret: the shot ($1), taken until the result
# shows, holds its typeset result in the rectangle $2 ($3 names it, $4 is the failure).
run_input() {
    local n
    xdotool key Return
    shot_until "$1" blue_above "$1" "$2" 30
    n=$(blue_in "$1" "$2")
    echo "typeset_input: blue pixels of $3: $n"
    [[ $n -gt 30 ]] || fail "$4"
}

input_box=300x40+0+105 result_box=600x50+0+135 new_box=600x40+0+170 second_result_box=600x60+0+180
shot_until 00_loaded red_above 00_loaded "$input_box" 60
n=$(red_in 00_loaded "$input_box")
echo "typeset_input: red pixels of the loaded input: $n"
[[ $n -gt 60 ]] || fail "the input is not shown typeset"

# The caret into the input (a click on its integrand), then Return: the result below.
click 45 122
shot 01_caret_in_input
run_input 02_executed "$result_box" "the result" "no typeset result"

# A right click on the input: its menu.  Escape closes it; the clicks after it wait until it is
# gone, so that they reach the worksheet, not the menu.
menu_box=200x80+40+125
click 40 122 3
shot_until 03_menu changed_above 02_executed 03_menu "$menu_box" 1500
n=$(changed_in 02_executed 03_menu "$menu_box")
echo "typeset_input: pixels changed by the menu: $n"
[[ $n -gt 1500 ]] || fail "no menu on the input"
xdotool key Escape
shot_until 03_menu_closed changed_below 02_executed 03_menu_closed "$menu_box" 200
changed_below 02_executed 03_menu_closed "$menu_box" 200 || fail "Escape left the menu open"

# The new empty input: a click on its placeholder (right of the session's prompt "> ", which the
# inputs the program makes carry), the text typed into the bar's field, Return.
# The selected placeholder shows inverted, and the typed text in the field.
placeholder_box=20x30+22+168 field_box=590x16+290+58
click 31 182
shot_until 04_placeholder_selected dark_above 04_placeholder_selected "$placeholder_box" 40
click 500 66
xdotool type --delay 60 'sqrt(x^2+1)'
shot_until 05_typed_in_field dark_above 05_typed_in_field "$field_box" 100
xdotool key Return
shot_until 06_filled changed_above 04_placeholder_selected 06_filled "$new_box" 300
# (The new node stays selected: it shows inverted, so the pixels that changed are counted.)
n=$(changed_in 04_placeholder_selected 06_filled "$new_box")
echo "typeset_input: pixels changed in the new input: $n"
[[ $n -gt 300 ]] || fail "the typed text did not fill the new input"

# Return in the worksheet runs the new input: its result below it.
run_input 07_filled_executed "$second_result_box" "the second result" "the new input did not run"

# A template with placeholders in the third input (its placeholder clicked, the template typed
# into the bar's field): the whole template shows selected.  Tab selects its first placeholder,
# the integrand: a small highlight instead of the whole one (the highlight blinks with the
# caret, so shots are taken until it shows).
template_box=80x50+20+200
click 31 218
click 500 66
xdotool type --delay 60 'int(%?,x=%?..%?)'
xdotool key Return
shot_until 08_template dark_above 08_template "$template_box" 600
whole=$(dark_in 08_template "$template_box")
echo "typeset_input: dark pixels of the selected template: $whole"
[[ $whole -gt 600 ]] || fail "the template is not shown selected"
xdotool key Tab
placeholder_shown() { local n; n=$(dark_in 09_tab "$template_box"); ((n > 20 && n < whole / 3)); }
shot_until 09_tab placeholder_shown
n=$(dark_in 09_tab "$template_box")
echo "typeset_input: dark pixels after Tab: $n"
placeholder_shown || fail "Tab did not select the template's first placeholder"
echo "typeset inputs shown, run and filled"
