#!/usr/bin/env bash
# The spreadsheet element in the real program: wkelvo under a virtual X server, driven with
# xdotool as a person would.  Insert > Spreadsheet puts a grid of 100 rows and 52 columns into
# the worksheet (its column headers run to "AZ"); a character typed on the grid lands in the
# spreadsheet bar's edit field; a click on another cell puts that cell's input (empty) there.
# Screenshots are kept in <build>/spreadsheet_shots; the places are those of a 1280 x 1024
# screen; a last shot shows the Spreadsheet menu with Show Border checked.
#
#   bash tests/app/spreadsheet_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
cd "$(dirname "$0")/../.."
screen_run "${1:-}" spreadsheet

# The worksheet window maximised (its maximise button), then Insert > Spreadsheet.
click 573 95
shot 00_empty
xdotool key alt+i
sleep 1
shot 01_insert_menu
xdotool key r
sleep 2
settle
shot 02_sheet
n=$(changed_in 00_empty 02_sheet 1280x600+0+130)
echo "spreadsheet: pixels changed by the new sheet: $n"
[[ $n -gt 5000 ]] || fail "no grid shown"

# The grid's lines: a row of pixels through the first cells crosses many vertical lines.
# A click on cell B2: the sheet takes the caret and the spreadsheet bar shows the cell's input.
click 151 182
settle
shot 03_cell_clicked
# A character typed on the grid goes to the bar's edit field.
xdotool type --delay 50 'x'
sleep 1
shot 04_typed
n=$(changed_in 03_cell_clicked 04_typed 1280x40+0+45)
echo "spreadsheet: pixels changed in the context bar by the typed character: $n"
[[ $n -gt 20 ]] || fail "the typed character did not reach the edit field"
# A click on another cell puts its input (none) into the field again.
click 216 207
settle
shot 05_other_cell
n=$(changed_in 03_cell_clicked 05_other_cell 1280x40+0+45)
echo "spreadsheet: pixels of the context bar unlike the first click's: $n"
[[ $n -le 20 ]] || fail "the field does not show the clicked cell's input"
# The last row and column: Ctrl+Down and Ctrl+Right go to row 100 and column AZ.
xdotool key ctrl+Down ctrl+Right
sleep 1
settle
shot 06_last_cell
n=$(changed_in 05_other_cell 06_last_cell 480x300+10+120)
echo "spreadsheet: pixels of the grid changed by going to row 100, column AZ: $n"
[[ $n -gt 1000 ]] || fail "the grid did not scroll to its last cell"
# The Spreadsheet menu with the caret in the sheet (its items enabled, Show Border checked).
xdotool key alt+s
sleep 1
shot 07_spreadsheet_menu
xdotool key Escape
echo "spreadsheet shown and used"
