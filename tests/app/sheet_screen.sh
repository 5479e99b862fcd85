# Spreadsheet steps of the Xvfb scripts, sourced after xvfb_screen.sh once `screen_run` has
# started the program; the places are those of a 1280 x 1024 screen with the worksheet window
# maximised.

# The worksheet window maximised (its maximise button on a 1280 x 1024 screen), then Insert >
# Spreadsheet; the shots 00_empty and 01_sheet show the window before and after (01_sheet once
# the grid has changed the window below the bars).
insert_sheet() {
    click 573 95
    settle
    shot 00_empty
    xdotool key alt+i
    sleep 0.5
    xdotool key r
    grid_shown() { [[ $(changed_in 00_empty 01_sheet 1280x600+0+130) -gt 5000 ]]; }
    shot_until 01_sheet grid_shown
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
    local a1 a2
    a1=$(sheet_cell 1 1)
    a2=$(sheet_cell 1 2)
    shows_value() { [[ $(blue_in "$1" "$2") -gt 5 ]]; }
    shot_until "$1" shows_value "$1" "$a1"
    xdotool type --delay 60 '~A1+1;'
    xdotool key Return
    shot_until "$1" shows_value "$1" "$a2"
}
