# Screen helpers of the spreadsheet runs, sourced after xvfb_screen.sh once the program runs.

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
# How many pixels of a rectangle (WxH+X+Y) of a shot are the cells' value blue.
blue_in() {
    convert "$out/$1.png" -crop "$2" +repage txt:- |
        awk -F'[(),]' 'NR > 1 && $5 + 0 > 150 && $3 + 0 < 100 && $4 + 0 < 100 { n++ } END { print n + 0 }'
}
