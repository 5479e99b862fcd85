#!/usr/bin/env bash
# The spreadsheet's context menu in the real program under a virtual X server, driven with
# xdotool as a person would: a right click on the grid shows the Spreadsheet pop-up at the
# pointer, its Fill pop-up offers Down and Up for a block down one column (Right and Left
# greyed), and Fill > Down writes the block's first cell into the cells below it.  Screenshots
# in <build>/spreadsheet_menu_shots; the places are those of a 1280 x 1024 screen.
#
#   bash tests/app/spreadsheet_menu_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
source "$(dirname "$0")/sheet_screen.sh"
cd "$(dirname "$0")/../.."
screen_run "${1:-}" spreadsheet_menu

insert_sheet
click 87 157   # cell A1
settle
xdotool type --delay 60 '7;'
xdotool key Return
a1_value() { [[ $(blue_in 01_value "$(sheet_cell 1 1)") -gt 5 ]]; }
shot_until 01_value a1_value
# The block A1:A4, dragged over with the left button.
xdotool mousemove 87 157 mousedown 1
sleep 0.3
xdotool mousemove 87 200
sleep 0.3
xdotool mousemove 87 232
sleep 0.3
xdotool mouseup 1
settle
shot 01_block
# A right click on cell B3 shows the pop-up beside the pointer.
click 151 207 3
popup_shown() { [[ $(changed_in 01_block 02_context_menu 300x300+150+205) -gt 2000 ]]; }
shot_until 02_context_menu popup_shown
n=$(changed_in 01_block 02_context_menu 300x300+150+205)
echo "spreadsheet_menu: pixels changed beside the pointer by the pop-up: $n"
[[ $n -gt 2000 ]] || fail "no pop-up at the right click"
# Its Fill pop-up (the item's mnemonic): the directions of a block down one column.
xdotool key f
sleep 1
settle
shot 03_fill_popup
xdotool key d   # Fill > Down
filled() { [[ $(changed_in 01_block 04_filled 56x70+58+172) -gt 30 ]]; }
shot_until 04_filled filled
n=$(changed_in 01_block 04_filled 56x70+58+172)
echo "spreadsheet_menu: pixels changed in A2:A4 by Fill Down: $n"
[[ $n -gt 30 ]] || fail "Fill Down wrote nothing below A1"
n=$(changed_in 01_block 04_filled 300x300+150+205)
[[ $n -lt 2000 ]] || fail "the pop-up is still shown"
echo "spreadsheet context menu shown and used"
