#!/usr/bin/env bash
# A spreadsheet worked from the keyboard in the real program, with its kernel, under a virtual
# X server.  Right after Insert > Spreadsheet, 78, Tab, sin(x), Return land whole in A1 and B1;
# 895 typed on A1 and taken back with Escape leaves A1 at 78, so ~A1*2 in A2 gives 156.  With a
# cell selected, Ctrl+C puts the block A1:B2 on the clipboard as the worksheet format and as
# table text, Ctrl+S saves, Ctrl+N opens a new worksheet, whose new sheet takes the cells with
# Ctrl+V at C3.  There column D is widened on its header; a row and a column are inserted and
# deleted from the Spreadsheet menu, and after each Ctrl+Z and Ctrl+Shift+Z give back the sheet
# before and after (cells, references and the wide column, checked in the saved file); the
# deleted row leaves ~REF, which Evaluate Spreadsheet shows as an error; Ctrl+X cuts that cell
# and Ctrl+Z gives it back.  Ctrl+Q ends the program.  Screenshots in <build>/spreadsheet_keys_shots; the places are those of a
# 1280 x 1024 screen.
#
#   bash tests/app/spreadsheet_keys_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
source "$(dirname "$0")/sheet_screen.sh"
cd "$(dirname "$0")/../.."
screen_run "${1:-}" spreadsheet_keys

# The centre of a cell (column, row) of a new sheet, as "x y" for click.
at() { echo "$((55 + 65 * ($1 - 1) + 32)) $((145 + 25 * ($2 - 1) + 12))"; }
shows_value() { [[ $(blue_in "$1" "$(sheet_cell "$2" "$3")") -gt 5 ]]; }
# The clipboard's text as one line, tabs as "|", line ends as "/" (xclip waits at most 5 s for
# the program to answer).
clipboard() { { timeout 5 xclip -o -selection clipboard 2> /dev/null || true; } | tr '\t\n' '|/'; }
has_clipboard() { timeout 5 xclip -o -selection clipboard "$@" > /dev/null 2>&1; }

# ---- typing into a new sheet ------------------------------------------------------------------
insert_sheet
xdotool type --delay 80 '78'
xdotool key Tab
xdotool type --delay 80 'sin(x)'
xdotool key Return
shot_until 02_typed shows_value 02_typed 2 1
# 895 on A1, then Escape: the cell is as it was.
click $(at 1 1)
xdotool type --delay 80 '895'
settle
shot 03_editing
xdotool key Escape
settle
shot 04_escaped
n=$(changed_in 02_typed 04_escaped "$(sheet_cell 1 1)")
echo "spreadsheet_keys: pixels of A1 changed by 895 and Escape: $n"
[[ $n -le 40 ]] || fail "Escape did not give A1 back"
click $(at 1 2)
xdotool type --delay 80 '~A1*2'
xdotool key Return
shot_until 05_formula shows_value 05_formula 1 2

# ---- the frame's keys while a cell has the keyboard -------------------------------------------
click $(at 1 1)
xdotool mousemove $(at 2 2) keydown shift click 1 keyup shift
settle
xdotool key ctrl+c
wait_for 10 has_clipboard -t TARGETS || true
targets=$(timeout 5 xclip -o -selection clipboard -t TARGETS 2> /dev/null || true)
copied=$(clipboard)
echo "spreadsheet_keys: Ctrl+C put on the clipboard: $copied"
grep -q wrezuru5 <<< "$targets" || fail "Ctrl+C put no cells in the worksheet format on the clipboard"
[[ $copied == "78|sin(x)/156|/" ]] || fail "the cells' text is not 78 sin(x) / 156 as table text"
xdotool key ctrl+s
window_named 20 "^Save As$" > /dev/null || fail "Ctrl+S on a cell opened no Save As dialog"
settle
shot 06_save_as
one=$work/one.kws
xdotool type --delay 20 "$one"
xdotool key Return
wait_for 20 test -s "$one" || fail "Ctrl+S saved nothing"
cp "$one" "$out/"
saved=$(tr -d '\r\n' < "$one")
grep -q '{CELL 1 1 {CELLOPTS[^}]*}{R5MATHOBJ "78"' <<< "$saved" || fail "A1 is not 78 in the saved file"
grep -q '{R5MATHOBJ "sin(x)"' <<< "$saved" || fail "B1 is not sin(x) in the saved file"
! grep -q '895' <<< "$saved" || fail "the 895 taken back with Escape was saved"

# ---- Ctrl+N, and Ctrl+V into the new worksheet's sheet ----------------------------------------
xdotool key ctrl+n
new_worksheet() { [[ $(changed_in 05_formula 07_new_worksheet 1280x300+0+110) -gt 3000 ]]; }
shot_until 07_new_worksheet new_worksheet
new_worksheet || fail "Ctrl+N opened no worksheet"
xdotool key alt+i
sleep 0.5
xdotool key r
settle
click $(at 3 3)
xdotool key ctrl+v
shot_until 08_pasted shows_value 08_pasted 3 4
two=$work/two.kws
xdotool key ctrl+s
window_named 20 "^Save As$" > /dev/null || fail "no Save As dialog for the new worksheet"
settle
xdotool type --delay 20 "$two"
xdotool key Return
wait_for 20 test -s "$two" || fail "the new worksheet was not saved"

# The cells and the stored column widths of the saved sheet, in one line: "r,c input" each,
# then "widths" and the width pairs.  Saves first (Ctrl+S, the worksheet has its name).
sheet_state() {
    rm -f "$two"
    xdotool key ctrl+s
    wait_for 20 test -s "$two" || fail "Ctrl+S did not save the worksheet again"
    local flat
    flat=$(tr -d '\r\n' < "$two")
    grep -o '{CELL [0-9]* [0-9]* {CELLOPTS[^}]*}{R5MATHOBJ "[^"]*"' <<< "$flat" |
        sed 's/{CELL \([0-9]*\) \([0-9]*\) {CELLOPTS[^}]*}{R5MATHOBJ "\([^"]*\)"/\1,\2 \3/' | tr '\n' ';'
    grep -o '{COLWIDTHS [^}]*}' <<< "$flat" | sed 's/{COLWIDTHS \(.*\) }/widths \1/; s/{COLWIDTHS }/widths/'
}
expect_state() {
    local now
    now=$(sheet_state)
    echo "spreadsheet_keys: $1: $now"
    [[ $now == "$2" ]] || fail "$1: the sheet holds $now, not $2"
}
expect_state "pasted at C3" "3,3 78;3,4 sin(x);4,3 ~C3*2;widths"

# Column D wider, dragged on its header's right edge.
edge_x=314 header_y=134
xdotool mousemove "$edge_x" "$header_y" mousedown 1 mousemove $((edge_x + 40)) "$header_y" mousemove $((edge_x + 80)) "$header_y" mouseup 1
settle
shot 09_wider
widened=$(sheet_state)
wide=$(sed -n 's/.*widths 4 \([0-9]*\).*/\1/p' <<< "$widened")
echo "spreadsheet_keys: column D widened to $wide"
[[ -n $wide && $wide -gt 100 ]] || fail "dragging the header did not widen column D"
start="3,3 78;3,4 sin(x);4,3 ~C3*2;widths 4 $wide"
[[ $widened == "$start" ]] || fail "the wide column changed the cells: $widened"

# Runs an item of the Spreadsheet menu's Row (r) or Column (c) pop-up (i insert, d delete) on a
# cell, checks the sheet, then Ctrl+Z and Ctrl+Shift+Z and the sheet before and after again.
row_or_column() {
    local name=$1 popup=$2 item=$3 column=$4 row=$5 before=$6 after=$7 shot_name=$8
    click $(at "$column" "$row")
    xdotool key alt+s
    sleep 0.5
    xdotool key "$popup"
    sleep 0.5
    xdotool key "$item"
    settle
    shot "${shot_name}_done"
    expect_state "$name" "$after"
    xdotool key ctrl+z
    settle
    shot "${shot_name}_undone"
    expect_state "$name, undone" "$before"
    xdotool key ctrl+shift+z
    settle
    shot "${shot_name}_redone"
    expect_state "$name, redone" "$after"
}
rows_in=$start
row_or_column "row 3 inserted" r i 3 3 "$rows_in" "4,3 78;4,4 sin(x);5,3 ~C4*2;widths 4 $wide" 10_insert_row
columns_in="4,3 78;4,4 sin(x);5,3 ~C4*2;widths 4 $wide"
row_or_column "column C inserted" c i 3 4 "$columns_in" "4,4 78;4,5 sin(x);5,4 ~D4*2;widths 5 $wide" 11_insert_column
row_or_column "column C deleted" c d 3 4 "4,4 78;4,5 sin(x);5,4 ~D4*2;widths 5 $wide" "$columns_in" 12_delete_column
row_or_column "row 4 deleted" r d 3 4 "$columns_in" "4,3 ~REF*2;widths 4 $wide" 13_delete_row

# ---- the reference the deleted row left is an error -------------------------------------------
click $(at 3 4)
xdotool key alt+s
sleep 0.5
xdotool key s
errors() { [[ $(blue_in 14_error 400x22+60+222) -gt 60 ]]; }
shot_until 14_error errors
xdotool key ctrl+c
wait_for 10 has_clipboard || true
shown=$(clipboard)
echo "spreadsheet_keys: C4 shows: $shown"
grep -q "Error, invalid cell reference" <<< "$shown" || fail "C4 with ~REF does not show the error"
# Ctrl+X cuts the cell: on the clipboard and gone from the sheet, until Ctrl+Z.
timeout 5 xclip -selection clipboard < /dev/null || true
xdotool key ctrl+x
wait_for 10 has_clipboard || true
settle
shot 15_cut
cut=$(clipboard)
echo "spreadsheet_keys: Ctrl+X put on the clipboard: $cut"
grep -q "Error, invalid cell reference" <<< "$cut" || fail "Ctrl+X put nothing on the clipboard"
cut_state=$(sheet_state)
echo "spreadsheet_keys: C4 cut: $cut_state"
[[ $cut_state == widths* ]] || fail "Ctrl+X left cells in the sheet: $cut_state"
xdotool key ctrl+z
settle
expect_state "C4 cut, undone" "4,3 ~REF*2;$cut_state"

# ---- Ctrl+Q on a cell ends the program ---------------------------------------------------------
xdotool key ctrl+s
settle
click $(at 1 1)
xdotool key ctrl+q
program_gone() {
    local state
    state=$(ps -o stat= -p "$pid" 2> /dev/null || true)
    [[ -z $state || $state == Z* ]]
}
wait_for 30 program_gone || fail "Ctrl+Q on a cell did not end the program"
wait "$pid" 2> /dev/null || true
pid=
echo "spreadsheet keys, undo steps and table text in the program"
