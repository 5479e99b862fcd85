#!/usr/bin/env bash
# The menus, the tool bar and the palettes of the real program following the worksheet, under a
# virtual X server, driven with xdotool as a person would.  In each state the Edit, Format,
# Options and Spreadsheet menus are opened with a click on their titles (and closed with a
# second one), each with a screenshot in <build>/menu_states_shots/:
#   input        the caret in an input;
#   palette      a click on the Symbol palette's alpha puts "alpha" into the input;
#   selection    a word of a text paragraph marked by a double click;
#   selectall    Edit > Select All;
#   display      Options > Output Display > Typeset Notation, then Editable Math, each chosen
#                from the menu and shown checked when the popup opens again;
#   sheet        Insert > Spreadsheet: the Spreadsheet menu opens, every palette button greys;
#   backininput  a click into the input and a key typed, no menu opened: the palettes are
#                usable again and the Spreadsheet menu greyed;
#   result       the caret on a typeset result the kernel computed;
#   deleted      a new worksheet after Edit > Delete Paragraph (Undo names it).
# The places are those of the program's default frame on a 1280 x 1024 screen.
#
#   bash tests/app/menu_states_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
cd "$(dirname "$0")/../.."
screen_setup "${1:-}" menu_states
# The screen settles above the status bar, whose free-memory figure changes every second.
settle_area=1280x600+0+0
sheet=$work/states.kws
cat > "$sheet" <<'KWS'
{VERSION 5 0 "Linux" "5.0" }
{USTYLETAB }
{SECT 0 {EXCHG {PARA 0 "" 0 "" {TEXT -1 22 "Some text to make bold" }}}{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 4 "a+b;" }}}}
KWS
screen_start "$sheet"

# Menu titles on the bar (x at y 10).
edit_x=65 format_x=222 spreadsheet_x=308 options_x=396
input_x=45 input_y=128 word_x=52 text_y=115
alpha_x=955 alpha_y=525   # the Symbol palette's first button
palettes=340x260+940+400  # the three palettes, docked at the right
input_line=600x14+0+121
result_x=347 result_y=167   # the typeset result in a new worksheet's window

# Opens each of the four menus, takes a shot of it and closes it again.  After each click the
# part of the screen the menu drops into is watched until the menu shows (or is gone again).
# Edit, Format and Options always open, and so does Spreadsheet in a spreadsheet: their menus
# are waited for up to 5 s.  Elsewhere the Spreadsheet title is greyed and gets the 0.8 s a
# click pauses in the other runs to open nothing.  Each menu is waited for until its part of
# the screen is as before it opened, so nothing is left to settle.
menus() {
    local title x area limit
    for title in edit format options spreadsheet; do
        eval "x=\$${title}_x"
        area=260x500+$((x > 30 ? x - 30 : 0))+22
        limit=5000000
        [[ $title == spreadsheet && $1 != sheet ]] && limit=800000
        import -window root -crop "$area" +repage "$work/closed.png"
        xdotool mousemove "$x" 10 click 1
        menu_wait "$area" opened "$limit"
        shot "$1_$title"
        xdotool mousemove "$x" 10 click 1
        menu_wait "$area" closed 5000000
    done
}
# Polls the area ($1) until it is unlike $work/closed.png and the same in two polls in a row ($2
# "opened"), or like it again ($2 "closed": the area as it was, nothing left to wait for), or $3
# microseconds have passed.
menu_wait() {
    local end=$((${EPOCHREALTIME/[.,]/} + $3)) d
    import -window root -crop "$1" +repage "$work/poll0.png"
    while true; do
        if [[ $2 == closed ]]; then
            d=$(changed "$work/closed.png" "$work/poll0.png")
            ((d <= 64)) && return
        fi
        ((${EPOCHREALTIME/[.,]/} < end)) || return 0
        sleep 0.1
        import -window root -crop "$1" +repage "$work/poll1.png"
        if [[ $2 == opened ]] && (($(changed "$work/poll0.png" "$work/poll1.png") <= 64)); then
            d=$(changed "$work/closed.png" "$work/poll1.png")
            ((d > 300)) && return
        fi
        mv "$work/poll1.png" "$work/poll0.png"
    done
}

# View > Palettes: the three palettes shown (the program takes the keys in their order).
for item in s e m; do
    xdotool key --delay 150 alt+v
    xdotool key --delay 150 p
    xdotool key --delay 150 "$item"
done
settle

# input
click $input_x $input_y
xdotool key End
settle
shot input_before_palette
menus input
n=$(changed_in input_before_palette input_spreadsheet 200x300+290+20)
echo "menu_states: pixels changed under the greyed Spreadsheet title: $n"
[[ $n -lt 200 ]] || fail "the Spreadsheet menu opened outside a spreadsheet"

# palette
click $alpha_x $alpha_y
settle
shot palette
n=$(changed_in input_before_palette palette "$input_line")
echo "menu_states: pixels changed in the input by the alpha button: $n"
[[ $n -gt 30 ]] || fail "the palette button put nothing into the input"
menus palette

# selection
xdotool mousemove $word_x $text_y click --repeat 2 1
sleep 0.8
settle
menus selection

# selectall
xdotool key --delay 150 alt+e
xdotool key --delay 150 a
settle
menus selectall

# display: Typeset Notation, then Editable Math, from the menu; the Output Display popup (in
# popup_area, right of the Options menu) is waited for before the shot.
popup_area=180x100+566+100
click $input_x $input_y
for choice in t e; do
    xdotool key --delay 150 alt+p
    xdotool key --delay 150 o
    xdotool key --delay 150 "$choice"
    settle
    import -window root -crop "$popup_area" +repage "$work/closed.png"
    xdotool key --delay 150 alt+p
    xdotool key --delay 150 o
    menu_wait "$popup_area" opened 5000000
    shot "display_$choice"
    xdotool key Escape
    sleep 0.3
    xdotool key Escape
    settle
done
n=$(changed_in display_t display_e 40x80+565+150)
echo "menu_states: pixels changed in the Output Display popup's checks: $n"
[[ $n -gt 20 ]] || fail "Editable Math chosen from the menu is not shown checked"

# sheet
click $input_x $input_y
settle
shot before_sheet
xdotool key --delay 150 alt+i
xdotool key --delay 150 r
palettes_greyed() { [[ $(changed_in before_sheet sheet "$palettes") -gt 2000 ]]; }
shot_until sheet palettes_greyed
n=$(changed_in before_sheet sheet "$palettes")
echo "menu_states: pixels changed in the palettes by the spreadsheet: $n"
[[ $n -gt 2000 ]] || fail "the palettes did not grey in the spreadsheet"
menus sheet
n=$(changed_in sheet sheet_spreadsheet 200x300+290+20)
echo "menu_states: pixels changed under the Spreadsheet title: $n"
[[ $n -gt 2000 ]] || fail "the Spreadsheet menu did not open in the spreadsheet"

# backininput
click $input_x $input_y
xdotool key End
xdotool type --delay 60 x
settle
shot backininput
n=$(changed_in before_sheet backininput "$palettes")
echo "menu_states: pixels of the palettes unlike before the spreadsheet: $n"
[[ $n -lt 200 ]] || fail "the palettes did not come back after the spreadsheet"
menus backininput

# result: a statement the kernel evaluates, the caret on its typeset result.
xdotool key --delay 150 alt+f
xdotool key --delay 150 n
sleep 1
settle
run_statement "x^2+1;" 100 || { shot result_missing; fail "no result"; }
shot result
click $result_x $result_y
settle
menus result

# deleted: Edit > Delete Paragraph in a new worksheet.
xdotool key --delay 150 alt+f
xdotool key --delay 150 n
sleep 1
settle
xdotool key --delay 150 alt+e
xdotool key --delay 150 d
sleep 0.5
settle
menus deleted

echo "menus followed the worksheet"
