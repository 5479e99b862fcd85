#!/usr/bin/env bash
# A block of spreadsheet cells dragged to another place as a person would, in the real program
# under a virtual X server, with its kernel: Insert > Spreadsheet, "1;" typed into A1 and
# "~A1+1;" into A2 show the values 1 and 2; A1:A2 selected with a click and a Shift+click, then
# pressed on the block's left border and dragged to C4: A1 and A2 are empty, C4 and C5 show the
# values (evaluated again at their new place).  Screenshots in <build>/spreadsheet_drag_shots;
# the places are those of a 1280 x 1024 screen.
#
#   bash tests/app/spreadsheet_drag_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
cd "$(dirname "$0")/../.."
screen_run "${1:-}" spreadsheet_drag

source tests/app/sheet_screen.sh
cell_a1=$(sheet_cell 1 1)
cell_a2=$(sheet_cell 1 2)
cell_c4=$(sheet_cell 3 4)
cell_c5=$(sheet_cell 3 5)

sheet_with_two_values 01_values
[[ $(blue_in 01_values "$cell_a1") -gt 5 && $(blue_in 01_values "$cell_a2") -gt 5 ]] ||
    fail "A1 and A2 do not show their values"

# A1:A2 selected: a click on A1, a Shift+click on A2.
click 87 157
xdotool keydown shift
click 87 182
xdotool keyup shift
settle
shot 02_selected

# Pressed 3 pixels inside the block's left edge (column A starts at x 55) and dragged to C4.
xdotool mousemove 58 158 mousedown 1
sleep 0.5
for x in 90 130 170 200 217; do
    xdotool mousemove "$x" $((158 + (x - 58) * 74 / 159))
    sleep 0.3
done
xdotool mousemove 217 232
sleep 0.5
xdotool mouseup 1
c5_shows() {
    shot 03_dragged
    [[ $(blue_in 03_dragged "$cell_c5") -gt 5 ]]
}
wait_for 60 c5_shows || true
settle
shot 03_dragged
a1=$(blue_in 03_dragged "$cell_a1")
a2=$(blue_in 03_dragged "$cell_a2")
c4=$(blue_in 03_dragged "$cell_c4")
c5=$(blue_in 03_dragged "$cell_c5")
echo "spreadsheet_drag: blue pixels after the drag: A1 $a1, A2 $a2, C4 $c4, C5 $c5"
[[ $a1 -le 5 && $a2 -le 5 ]] || fail "the dragged cells are still in A1:A2"
[[ $c4 -gt 5 && $c5 -gt 5 ]] || fail "C4 and C5 do not show the dragged values"
# The values kept their glyphs: C4 shows what A1 showed, C5 what A2 showed.
convert "$out/01_values.png" -crop "$cell_a1" +repage "$work/a1.png"
convert "$out/03_dragged.png" -crop "$cell_c4" +repage "$work/c4.png"
convert "$out/01_values.png" -crop "$cell_a2" +repage "$work/a2.png"
convert "$out/03_dragged.png" -crop "$cell_c5" +repage "$work/c5.png"
n4=$(changed "$work/a1.png" "$work/c4.png")
n5=$(changed "$work/a2.png" "$work/c5.png")
echo "spreadsheet_drag: pixels unlike the source cells: C4 $n4, C5 $n5"
[[ $n4 -le 20 && $n5 -le 20 ]] || fail "C4 and C5 do not show 1 and 2"
echo "spreadsheet block dragged and dropped"
