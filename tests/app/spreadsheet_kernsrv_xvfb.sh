#!/usr/bin/env bash
# A spreadsheet recomputed through the kernel server, in the real program under a virtual X
# server (wkelvo -kd l: the kernel runs in kernsrv, a process of its own), driven with xdotool
# as a person would.  Every input goes through the spreadsheet bar's edit field and its Return:
#   1. Insert > Spreadsheet; the reference cells C1..C3 get 1, 2 and 6 (the glyphs the checks
#      below compare with); "1;" into A1 and "~A1+1;" into A2 show 1 and 2;
#   2. A1 changed to "5;" shows 5, and A2, which depends on it, the grey hatch of a cell not yet
#      evaluated; Spreadsheet > Evaluate Spreadsheet (the worksheet menu bar's Spreadsheet menu)
#      shows 6 in A2, without the hatch;
#   3. "~A3;" in A3 brings the error box "Circular reference in ~A3" (a box titled "Error" with
#      a line of text; the shot shows the text) and A3 is not evaluated; leaving A3 brings it
#      once more, moves among the other cells do not;
#   4. Edit > Undo restores the sheet as it was before the evaluation: A2 shows 2 with the hatch
#      again, and A3 is empty.
# The values are checked by their pixels: a cell showing a number matches the reference cell
# of that number pixel for pixel.  Screenshots in <build>/spreadsheet_kernsrv_shots; the places
# are those of a 1280 x 1024 screen.
#
#   bash tests/app/spreadsheet_kernsrv_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
source "$(dirname "$0")/sheet_screen.sh"
cd "$(dirname "$0")/../.."
screen_setup "${1:-}" spreadsheet_kernsrv
screen_start -kd l

# Cell rectangles (WxH+X+Y) without their borders; rows 25 and columns 65 pixels apart.
cell() { echo "56x20+$((58 + 65 * ($2 - 1)))+$((147 + 25 * ($1 - 1)))"; }
cell_xy() { echo "$((87 + 65 * ($2 - 1))) $((157 + 25 * ($1 - 1)))"; }
field_xy="400 64"   # the spreadsheet bar's edit field

# How many pixels of a rectangle of a shot are the hatch's grey.
grey_in() {
    convert "$out/$1.png" -crop "$2" +repage txt:- |
        awk -F'[(),]' 'NR > 1 && $3 == 200 && $4 == 200 && $5 == 200 { n++ } END { print n + 0 }'
}
# Whether two cells of a shot show the same pixels.
same_cells() {
    convert "$out/$1.png" -crop "$(cell "$2" "$3")" +repage "$work/c1.png"
    convert "$out/$1.png" -crop "$(cell "$4" "$5")" +repage "$work/c2.png"
    [[ $(changed "$work/c1.png" "$work/c2.png") -le 2 ]]
}
# A cell's input typed into the edit field and accepted with Return there.  The program takes
# the clicks and keys in their order, so the clicks need only a short pause.
enter_input() {
    click $(cell_xy "$1" "$2") 1 0.3
    click $field_xy 1 0.3
    xdotool key ctrl+a
    xdotool type --delay 40 "$3"
    xdotool key Return
}
# Waits until a shot named $1 shows a cell ($2 $3) like the reference cell ($4 $5), and the
# screen has settled.
shows_like() {
    shot "$1"
    same_cells "$1" "$2" "$3" "$4" "$5" && [[ $(blue_in "$1" "$(cell "$2" "$3")") -gt 5 ]]
}
wait_shows_like() {
    wait_for 60 shows_like "$@" || true
    settle
    shot "$1"
    shows_like "$@"
}

insert_sheet
[[ $(changed_in 00_empty 01_sheet 1280x600+0+130) -gt 5000 ]] || fail "no grid shown"
pgrep -P "$pid" -x kernsrv > /dev/null || fail "no kernel server runs for the program"

# The reference cells, then A1 and A2.
enter_input 1 3 '1;'
enter_input 2 3 '2;'
enter_input 3 3 '6;'
wait_for 60 eval 'shot 02_references; [[ $(blue_in 02_references "$(cell 3 3)") -gt 5 ]]' || true
enter_input 1 1 '1;'
enter_input 2 1 '~A1+1;'
wait_shows_like 03_values 2 1 2 3 || fail "A2 does not show 2"
same_cells 03_values 1 1 1 3 || fail "A1 does not show 1"
! same_cells 03_values 1 3 2 3 || fail "the reference cells 1 and 2 look alike"
echo "spreadsheet_kernsrv: A1 shows 1 and A2 shows 2"

# A1 changed: A2 waits for its evaluation under the grey hatch.
enter_input 1 1 '5;'
a1_changed() {
    shot 04_changed
    [[ $(changed_in 03_values 04_changed "$(cell 1 1)") -gt 5 && $(grey_in 04_changed "$(cell 2 1)") -gt 20 ]]
}
wait_for 60 a1_changed || true
settle
shot 04_changed
n=$(grey_in 04_changed "$(cell 2 1)")
echo "spreadsheet_kernsrv: hatch pixels in A2 after A1 changed: $n"
[[ $n -gt 20 ]] || fail "A2 shows no hatch after A1 changed"
[[ $(grey_in 03_values "$(cell 2 1)") -eq 0 ]] || fail "A2 showed a hatch before A1 changed"
[[ $(changed_in 03_values 04_changed "$(cell 1 1)") -gt 5 ]] || fail "A1 does not show its new value"

# Spreadsheet > Evaluate Spreadsheet.
xdotool key alt+s
sleep 1
shot 05_spreadsheet_menu
xdotool key s
wait_shows_like 06_evaluated 2 1 3 3 || fail "A2 does not show 6 after Evaluate Spreadsheet"
n=$(grey_in 06_evaluated "$(cell 2 1)")
[[ $n -eq 0 ]] || fail "A2 still shows the hatch ($n pixels) after Evaluate Spreadsheet"
echo "spreadsheet_kernsrv: Evaluate Spreadsheet shows 6 in A2"

# A cell that references itself: the error box, whose text the shot shows, and nothing sent.
enter_input 3 1 '~A3;'
box=
wait_for 30 eval 'box=$(xdotool search --name "^Error$" | head -1); [[ -n $box ]]' || true
settle
shot 07_circular
[[ -n $box ]] || fail "no message after ~A3 in A3"
eval "$(xdotool getwindowgeometry --shell "$box")"
# The box's text: dark pixels right of its icon, above its button.
text=$(convert "$out/07_circular.png" -crop "$((WIDTH - 70))x30+$((X + 60))+$((Y + 5))" +repage txt:- |
    awk -F'[(),]' 'NR > 1 && $3 + $4 + $5 < 200 { n++ } END { print n + 0 }')
echo "spreadsheet_kernsrv: the message box \"$(xdotool getwindowname "$box")\" at $X,$Y (${WIDTH}x$HEIGHT), $text text pixels"
[[ $text -gt 100 ]] || fail "the message box shows no text"
xdotool key Return
wait_for 10 eval '[[ -z $(xdotool search --name "^Error$" 2>/dev/null) ]]' || fail "the message did not close"
settle
shot 08_after_message
[[ $(blue_in 08_after_message "$(cell 3 1)") -eq 0 ]] || fail "A3 was evaluated despite its circular reference"
[[ $(grey_in 08_after_message "$(cell 3 1)") -gt 20 ]] || fail "A3 does not show its input as not evaluated"

# The cycle stays in A3, whose input is still marked changed.  Leaving A3 evaluates it and
# meets the cycle: the box once more.  Moves among cells whose input did not change evaluate
# nothing and show no box.
error_box() { xdotool search --name "^Error$" 2>/dev/null | head -1; }
click $(cell_xy 1 2)
wait_for 30 eval '[[ -n $(error_box) ]]' || fail "leaving A3 did not report its circular reference"
xdotool key Return
wait_for 10 eval '[[ -z $(error_box) ]]' || fail "the message did not close"
for rc in "2 2" "4 3" "1 2"; do
    click $(cell_xy $rc)
    sleep 1
    [[ -z $(error_box) ]] || { shot 08_moved; fail "a move to cell $rc showed the circular reference again"; }
done
settle
shot 08_moved
echo "spreadsheet_kernsrv: leaving A3 reported the cycle once; three moves among unchanged cells showed nothing"

# Edit > Undo: the sheet as it was before the evaluation.
xdotool key alt+e
sleep 0.5
xdotool key u
undone_cells() {
    local rc
    for rc in "1 1" "2 1" "3 1" "1 3" "2 3" "3 3"; do
        [[ $(changed_in 04_changed 09_undone "$(cell $rc)") -le 2 ]] || return 1
    done
}
shot_until 09_undone undone_cells
for rc in "1 1" "2 1" "3 1" "1 3" "2 3" "3 3"; do
    n=$(changed_in 04_changed 09_undone "$(cell $rc)")
    echo "spreadsheet_kernsrv: cell $rc after Undo differs from before the evaluation in $n pixels"
    [[ $n -le 2 ]] || fail "Undo did not restore cell $rc"
done
echo "spreadsheet recomputed through kernsrv and restored by Undo"
