#!/usr/bin/env bash
# Typing into spreadsheet cells and inserting a column in the real program: wkelvo under a
# virtual X server with the real kernel, driven with xdotool.  Insert > Spreadsheet; B2 gets 3
# (typed, Return); B2 selected again and 10 typed replaces its content (10, not 310); F2 on B2
# and 5 typed edits it in place (105).  Column B is widened by dragging its header's edge, then
# Column > Insert from the sheet's context menu moves B's content and its width to C together.
# The saved worksheet holds the cells' inputs and the moved width.  Screenshots are kept in
# <build>/spreadsheet_typing_shots; the places are those of a 1280 x 1024 screen.
#
#   bash tests/app/spreadsheet_typing_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
cd "$(dirname "$0")/../.."
screen_run "${1:-}" spreadsheet_typing

# The worksheet window maximised, then Insert > Spreadsheet.
click 573 95
xdotool key alt+i
sleep 1
xdotool key r
sleep 2
settle
shot 00_sheet

# Types $1 into the selected cell of the grid and ends it with Return.
enter_cell() {
    xdotool type --delay 80 "$1"
    sleep 0.3
    xdotool key Return
    sleep 1
}
click 151 182          # B2
enter_cell 3
click 151 182
enter_cell 10
shot 01_replaced
click 151 182
xdotool key F2
sleep 0.3
enter_cell 5
shot 02_edited_in_place

# Column B wider: its header's right edge dragged 80 pixels to the right.
edge_x=184 header_y=134
xdotool mousemove "$edge_x" "$header_y" mousedown 1 mousemove $((edge_x + 40)) "$header_y" mousemove $((edge_x + 80)) "$header_y" mouseup 1
sleep 1
settle
shot 03_widened
# Spreadsheet > Column > Insert with the caret on B2.
click 151 182
xdotool key alt+s
sleep 0.5
xdotool key c
sleep 0.5
shot 04_column_menu
xdotool key i
sleep 1
settle
save_new_worksheet "$work/typed.kws"
shot 05_saved
grep -o '{SPREADSHEET.*' "$work/typed.kws" | head -c 600 || true
echo
tr -d '\n' < "$work/typed.kws" > "$work/flat.kws"
grep -q '"105' "$work/flat.kws" || fail "B2 does not hold 105 (typing replaced, F2 edited in place)"
! grep -q '"3105\|"310' "$work/flat.kws" || fail "the typing was added to the cell's old content"
grep -q '{COLWIDTHS 3 ' "$work/flat.kws" || fail "the wide column's width did not move to column C"
echo "spreadsheet cells typed"
