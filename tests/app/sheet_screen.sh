# Spreadsheet steps of the Xvfb scripts, sourced after xvfb_screen.sh once `screen_run` has
# started the program; the places are those of a 1280 x 1024 screen with the worksheet window
# maximised.

# The worksheet window maximised (its maximise button on a 1280 x 1024 screen), then Insert >
# Spreadsheet; the shots 00_empty and 01_sheet show the window before and after.
insert_sheet() {
    click 573 95
    shot 00_empty
    xdotool key alt+i
    sleep 1
    xdotool key r
    sleep 2
    settle
    shot 01_sheet
}
# How many blue pixels (the cells' value colour) a rectangle (WxH+X+Y) of a shot holds.
blue_in() {
    convert "$out/$1.png" -crop "$2" +repage txt:- |
        awk -F'[(),]' 'NR > 1 && $5 + 0 > 150 && $3 + 0 < 100 && $4 + 0 < 100 { n++ } END { print n + 0 }'
}
# The rectangle of a cell (column, row) without its borders: in a new sheet columns are 65
# pixels wide from x 55, rows 25 high from y 145.
sheet_cell() { echo "56x20+$((58 + 65 * ($1 - 1)))+$((147 + 25 * ($2 - 1)))"; }

# A new sheet (insert_sheet), "1;" typed into A1 and "~A1+1;" into A2, each with Return; waits
# until A2 shows its value and keeps the screen as shot $1.
sheet_with_two_values() {
    insert_sheet
    click 87 157   # cell A1
    settle
    xdotool type --delay 60 '1;'
    xdotool key Return
    sleep 2
    settle
    xdotool type --delay 60 '~A1+1;'
    xdotool key Return
    local a2
    a2=$(sheet_cell 1 2)
    a2_shows() {
        shot "$1"
        [[ $(blue_in "$1" "$2") -gt 5 ]]
    }
    wait_for 60 a2_shows "$1" "$a2" || true
    settle
    shot "$1"
}
