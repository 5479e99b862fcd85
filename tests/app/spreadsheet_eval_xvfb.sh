#!/usr/bin/env bash
# A spreadsheet used as a person would, in the real program under a virtual X server, with its
# kernel: Insert > Spreadsheet, "1;" typed into A1 and "~A1+1;" into A2, each ended with Return,
# show the typeset values 1 and 2 in the cells' blue; column A is widened by dragging its
# header's edge; the worksheet saved, closed and opened again shows the values and the width
# once more, and a click on A1 puts its input into the spreadsheet bar's edit field.  Screenshots in <build>/spreadsheet_eval_shots; the places are
# those of a 1280 x 1024 screen.
#
#   bash tests/app/spreadsheet_eval_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
source "$(dirname "$0")/sheet_screen.sh"
cd "$(dirname "$0")/../.."
screen_run "${1:-}" spreadsheet_eval

# The cells of column A, rows 1 and 2, without their borders.
cell_a1=$(sheet_cell 1 1)
cell_a2=$(sheet_cell 1 2)

sheet_with_two_values 02_values
a1=$(blue_in 02_values "$cell_a1")
a2=$(blue_in 02_values "$cell_a2")
echo "spreadsheet_eval: blue pixels in A1 $a1, in A2 $a2"
[[ $a1 -gt 5 ]] || fail "A1 shows no value"
[[ $a2 -gt 5 ]] || fail "A2 shows no value"
# 1 and 2 are different glyphs.
convert "$out/02_values.png" -crop "$cell_a1" +repage "$work/a1.png"
convert "$out/02_values.png" -crop "$cell_a2" +repage "$work/a2.png"
n=$(changed "$work/a1.png" "$work/a2.png")
[[ $n -gt 5 ]] || fail "A1 and A2 show the same value"

# Column A made wider by dragging its header's right edge.
xdotool mousemove 119 134 mousedown 1
sleep 0.3
xdotool mousemove 150 134
sleep 0.3
xdotool mousemove 179 134
sleep 0.3
xdotool mouseup 1
settle
shot 03_wider
n=$(changed_in 02_values 03_wider 400x14+58+127)
echo "spreadsheet_eval: header pixels changed by the wider column: $n"
[[ $n -gt 50 ]] || fail "dragging the header edge did not widen column A"

# Saved, closed and opened again: the sheet comes back with its values and its column width.
sheet=$work/sheet_values.kws
save_new_worksheet "$sheet"
saved=$(tr -d '\r\n' < "$sheet")
grep -q '{SPREADSHEET ' <<< "$saved" || fail "the saved worksheet holds no spreadsheet"
click 23 10
click 55 160 1 0.2   # File > Close
settle
click 23 10
click 55 60 1 0.2    # File > Open
window_named 20 "^Open$" > /dev/null || true
settle
xdotool type --delay 20 "$sheet"
import -window root "$work/typed.png"
xdotool key Return
# The worksheet's window shows, then it is maximised as before; the values are waited for.
wait_for 60 changed_since_typed 5000 || true
settle
click 573 95
# Column A is 60 pixels wider now.
reopened_values() { [[ $(blue_in 04_reopened 116x20+58+147) -gt 5 && $(blue_in 04_reopened 116x20+58+172) -gt 5 ]]; }
shot_until 04_reopened reopened_values
a1=$(blue_in 04_reopened 116x20+58+147)
a2=$(blue_in 04_reopened 116x20+58+172)
echo "spreadsheet_eval: after reopening, blue pixels in A1 $a1, in A2 $a2"
[[ $a1 -gt 5 && $a2 -gt 5 ]] || fail "the reopened sheet does not show its values"
n=$(changed_in 03_wider 04_reopened 400x14+58+127)
echo "spreadsheet_eval: header pixels unlike the saved sheet's: $n"
[[ $n -le 20 ]] || fail "the reopened sheet lost the width of column A"
# A click on A1 puts its input into the spreadsheet bar's edit field.
click 87 157
settle
shot 05_a1_clicked
click 87 207   # A3, without input
settle
shot 06_a3_clicked
n=$(changed_in 05_a1_clicked 06_a3_clicked 600x24+160+52)
echo "spreadsheet_eval: edit field pixels that differ between A1 and an empty cell: $n"
[[ $n -gt 20 ]] || fail "the edit field does not show A1's input"
echo "spreadsheet values shown and kept"
