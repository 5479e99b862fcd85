#!/usr/bin/env bash
# The smart plot regions end to end: wkelvo under a virtual X server with the real kernel, driven
# with the mouse and the keyboard as a person would.
#   1. smartplot(sin(x)); typed and run shows a 2-D smart plot region whose plot the region asked
#      the kernel for itself;
#   2. with the caret on the plot the 2-D plot menu bar shows "Color" after "Style" (its colour
#      pop-up) and the Axes pop-up begins with "Ranges..."; Style > Point (the whole plot edited
#      through the kernel) draws the plot again as points;
#   3. cos(x); typed and run, its result marked with the mouse and dragged onto the plot: a second
#      curve (APPENDPLOT);
#   4. the pointer resting on that curve shows its expression on the status line; Delete removes
#      the curve;
#   5. Insert > Plot > 2D makes an empty 2-D region;
#   6. File > Save (the file dialog), File > Close, File > Open: the reopened worksheet shows the
#      plot and holds both regions;
#   7. smartplot3d(x*y); typed and run in the reopened worksheet shows a 3-D smart plot.
# Screenshots are kept in <build>/smart_plot_shots; the places of menus and items are those of a
# 1280 x 1024 screen.
#
#   bash tests/app/smart_plot_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
cd "$(dirname "$0")/../.."
screen_run "${1:-}" smart_plot

# The bounding box (W H X Y) of the saturated colours of a shot inside a rectangle, in screen
# coordinates: a plot's curve or surface (the red input text is above the rectangle's top).
coloured() {
    local box w h x y
    box=$(convert "$out/$1.png" -crop "$2" +repage -colorspace HSL -channel G -separate +channel \
          -threshold 30% -format "%@" info:)
    IFS='x+' read -r w h x y <<< "$box"
    IFS='x+' read -r _ _ ox oy <<< "$2"
    echo "$w $h $((x + ox)) $((y + oy))"
}
# The bounding box (W H X Y) of the pixels that differ between two shots inside a rectangle.
differing() {
    local box w h x y
    convert "$out/$1.png" -crop "$3" +repage "$work/a.png"
    convert "$out/$2.png" -crop "$3" +repage "$work/b.png"
    box=$(convert "$work/a.png" "$work/b.png" -compose difference -composite -colorspace gray -threshold 5% \
          -format "%@" info:)
    IFS='x+' read -r w h x y <<< "$box"
    IFS='x+' read -r _ _ ox oy <<< "$3"
    echo "$w $h $((x + ox)) $((y + oy))"
}
# The pixels of a curve drawn in shot $2 and not in shot $1 inside the box, white in
# $work/m.png: those of a saturated colour that differ between the two.
new_curve_mask() {
    convert "$out/$1.png" -crop "$3" +repage "$work/a.png"
    convert "$out/$2.png" -crop "$3" +repage "$work/b.png"
    convert "$work/a.png" "$work/b.png" -compose difference -composite -colorspace gray -threshold 5% "$work/d.png"
    convert "$work/b.png" -colorspace HSL -channel G -separate +channel -threshold 30% -colorspace gray "$work/s.png"
    convert "$work/d.png" "$work/s.png" -compose multiply -composite -colorspace gray "$work/m.png"
}
# How many pixels of a curve shot $2 shows and shot $1 does not inside the box.
new_curve_pixels() {
    new_curve_mask "$@"
    convert "$work/m.png" -format "%[fx:round(mean*w*h)]" info:
}
# A point (X Y) of the curve drawn in shot $2 and not in shot $1 inside the box: the first pixel,
# row by row, of a saturated colour that differs between the two.
new_curve_point() {
    new_curve_mask "$@"
    local at
    convert "$work/m.png" txt:"$work/m.txt"
    at=$(awk -F'[,: ]+' '/#FFFFFF|gray\(255\)/ {print $1, $2; exit}' "$work/m.txt")
    IFS=' ' read -r px py <<< "$at"
    IFS='x+' read -r _ _ ox oy <<< "$3"
    echo "$((px + ox)) $((py + oy))"
}
# More than $4 pixels changed between two shots inside a rectangle ($3), printed as "pixels
# changed $5", or the run fails with $6.
expect_changed() {
    local n
    n=$(changed_in "$1" "$2" "$3")
    echo "smart_plot: pixels changed $5: $n"
    [[ $n -gt $4 ]] || fail "$6"
}
# A menu of the frame's bar opened with a click on its title (x), kept in a shot, then closed.
menu_shot() {
    click "$1" 10
    shot "$2"
    xdotool key Escape
    sleep 0.5
}
status_line=520x22+0+627   # the left part of the status bar, where the messages show

# A plot in shot $1 inside the rectangle $2: a block of saturated colours at least 100 x 30.
plot_in() {
    local w h
    read -r w h _ _ < <(coloured "$1" "$2")
    [[ $w -gt 100 && $h -gt 30 ]]
}
# The plot in the rectangle $3 drawn again: more than $4 of its pixels changed from shot $1 to
# shot $2, and a plot is there (not the blank of a region about to be drawn).
redrawn() { [[ $(changed_in "$1" "$2" "$3") -gt $4 ]] && plot_in "$2" "$3"; }

# ---- 1. the 2-D smart plot ----------------------------------------------------------------------
click 573 95   # the worksheet window maximised (its maximise button)
shot 00_empty
xdotool type --delay 20 'smartplot(sin(x));'
xdotool key Return
shot_until 01_smartplot plot_in 01_smartplot 1280x560+0+130
read -r w h x y < <(coloured 01_smartplot 1280x560+0+130)
echo "smart_plot: 2-D coloured block at $x,$y size ${w}x$h"
[[ $w -gt 100 && $h -gt 30 ]] || fail "no 2-D smart plot shown"
expect_changed 00_empty 01_smartplot 1280x400+0+130 1500 \
    "by the 2-D smart plot" "the 2-D smart plot's place stayed blank"
curve_box="${w}x${h}+${x}+${y}"
plot_box="$((w + 80))x$((h + 60))+$((x - 40))+$((y - 30))"

# ---- 2. the plot menu bar: Color, Ranges, Style > Point -----------------------------------------
click $((x + w / 2)) $((y + h / 2))
shot 02_caret_on_curve
# The bar without a smart plot's entries: File Edit View Style Axes Projection Animation Window
# Help; with them Color stands after Style, so that the bar reaches further right.
bar_right() { convert "$out/$1.png" -crop 900x18+0+1 +repage -threshold 50% -negate -format "%@" info: |
              awk -F'[x+]' '{print $1 + $3}'; }
right=$(bar_right 02_caret_on_curve)
echo "smart_plot: the plot menu bar's titles end at x = $right"
[[ $right -gt 560 ]] || fail "the plot menu bar shows no Color entry (titles end at $right)"
menu_shot 215 03_color_menu
expect_changed 02_caret_on_curve 03_color_menu 200x260+200+22 3000 \
    "by the Color pop-up" "the Color entry opened no colour pop-up"
menu_shot 268 04_axes_menu
click 162 10
shot 05_style_menu
click 186 60 1 0.2
shot_until 06_points redrawn 02_caret_on_curve 06_points "$curve_box" 500
expect_changed 02_caret_on_curve 06_points \
    "$curve_box" 500 "in the plot by Style > Point" "Style > Point did not draw the plot again"

# ---- 3. cos(x) dragged onto the plot --------------------------------------------------------------
click 20 $((y + h + 40))
xdotool key ctrl+End
xdotool type --delay 20 'cos(x);'
sleep 0.5
shot 07_typed
xdotool key Return
result_area="1100x200+100+$((y + h + 20))"
result_shown() { local rw; read -r rw _ < <(differing 07_typed 07_cos "$result_area"); [[ $rw -gt 10 ]]; }
shot_until 07_cos result_shown
# The result: the new pixels below the input; marked with a drag across it.
read -r rw rh rx ry < <(differing 07_typed 07_cos "$result_area")
echo "smart_plot: the result of cos(x) at $rx,$ry size ${rw}x$rh"
[[ $rw -gt 10 ]] || fail "cos(x); showed no result"
line_y=$((ry + rh / 2))
click 600 600
xdotool mousemove $((rx - 30)) "$line_y" mousedown 1 sleep 0.3 mousemove $((rx + rw / 2)) "$line_y" sleep 0.3 \
    mousemove $((rx + rw + 40)) "$line_y" sleep 0.3 mouseup 1
sleep 0.8
shot 08_marked
# Pressed on the marked result, moved onto the plot in steps and let go there.
xdotool mousemove $((rx + rw / 2)) "$line_y" sleep 0.5 mousedown 1 sleep 0.6
for ((step = 1; step <= 6; step++)); do
    xdotool mousemove $((rx + rw / 2)) $((line_y - step * (line_y - y - h / 2) / 6)) sleep 0.5
done
shot 09_dragging
xdotool mouseup 1
curve_added() { [[ $(new_curve_pixels 06_points 10_dropped "$curve_box") -gt 500 ]]; }
shot_until 10_dropped curve_added
expect_changed 06_points 10_dropped \
    "$plot_box" 500 "in the plot by the drop" "the dropped cos(x) did not become a second curve"

# ---- 4. hovering the new curve, Delete ------------------------------------------------------------
click $((x + 4)) $((y + 4))   # the caret on the plot (a corner away from the curves)
read -r cx cy < <(new_curve_point 06_points 10_dropped "$curve_box")
echo "smart_plot: a point of the new curve at $cx,$cy"
[[ -n $cx && -n $cy ]] || fail "no point of the new curve found"
shot 11_before_hover
xdotool mousemove $((cx - 3)) "$cy" sleep 0.3 mousemove "$cx" "$cy"
hover_shown() { [[ $(changed_in 11_before_hover 12_hover "$status_line") -gt 100 ]]; }
wait_for 10 shot_and_check 12_hover hover_shown || true
expect_changed 11_before_hover 12_hover \
    "$status_line" 100 "on the status line by the hover" "hovering the new curve showed nothing on the status line"
xdotool key Delete
curve_gone() { redrawn 10_dropped 13_deleted "$plot_box" 500 && [[ $(new_curve_pixels 06_points 13_deleted "$curve_box") -lt 100 ]]; }
shot_until 13_deleted curve_gone
expect_changed 10_dropped 13_deleted "$plot_box" 500 "in the plot by Delete" "Delete did not remove the curve"
[[ -n $(xdotool search --name "^Kelvo V Release 5$" 2> /dev/null) ]] || fail "the program ended"

# ---- 5. Insert > Plot > 2D ------------------------------------------------------------------------
click 400 600   # below the plot: the caret in the worksheet's last input
xdotool key ctrl+End
shot 14_before_insert
click 162 10
click 183 262 1 0.8
shot 15_plot_submenu
xdotool mousemove 250 262 sleep 0.3
click 360 262 1 0.2
# The new region's frame below the menus (the region stands at y 320 to 620).
region_shown() { [[ $(changed_in 14_before_insert 16_inserted 1280x200+0+400) -gt 200 ]]; }
shot_until 16_inserted region_shown
# The empty region holds the caret: its frame and handles, with no plot inside.
expect_changed 14_before_insert 16_inserted 1280x500+0+120 800 \
    "by Insert > Plot > 2D" "Insert > Plot > 2D showed no new region"

# ---- 6. saved, closed and opened again ------------------------------------------------------------
sheet=$work/smart_plots.kws
save_new_worksheet "$sheet"
saved=$(tr -d '\r\n' < "$sheet")   # the writer breaks its lines anywhere
[[ $(grep -o '{NEWSMARTPLOT2D ' <<< "$saved" | wc -l) -eq 2 ]] ||
    fail "the saved worksheet does not hold two 2-D smart plots"
grep -q '{NEWSMARTPLOT2D [0-9]* [0-9]* [0-9]* "" ' <<< "$saved" || fail "the inserted region was not saved empty"
grep -q 'style = POINT' <<< "$saved" || fail "the saved plot lost its style"
click 23 10
click 55 160 1 0.2   # File > Close
settle
shot 17_closed
click 23 10
click 55 60 1 0.2    # File > Open
window_named 20 "^Open$" > /dev/null || true
settle
xdotool type --delay 20 "$sheet"
xdotool key Return
shot_until 18_reopened plot_in 18_reopened 1280x560+0+130
click 573 95   # the reopened worksheet's window maximised as before
settle
shot 19_reopened_maximised
read -r w2 h2 x2 y2 < <(coloured 19_reopened_maximised 1180x300+100+130)   # right of the inputs
echo "smart_plot: reopened coloured block at $x2,$y2 size ${w2}x$h2"
[[ $w2 -gt 100 && $h2 -gt 30 ]] || fail "the reopened worksheet shows no smart plot"
# The same picture as before saving: a block of the same size (the region saved with the caret
# drew its frame, so its plot was drawn a little smaller) holding as many curve pixels, within
# a twentieth (here 1225 against 1264 pixels; the sine as a line held 1498, with the second
# curve 2475).
saturated() { convert "$out/$1.png" -crop "$2" +repage -colorspace HSL -channel G -separate +channel \
              -threshold 30% -format "%[fx:round(mean*w*h)]" info:; }
before=$(saturated 13_deleted "$curve_box")
after=$(saturated 19_reopened_maximised "${w2}x${h2}+${x2}+${y2}")
echo "smart_plot: curve pixels before saving $before, after reopening $after"
((w2 * 20 > w * 19 && w2 * 20 < w * 21 && h2 * 20 > h * 19 && h2 * 20 < h * 21)) ||
    fail "the reopened plot is not of the saved size"
((after * 20 > before * 19 && after * 20 < before * 21)) || fail "the reopened plot differs from the saved one"

# ---- 7. a 3-D smart plot --------------------------------------------------------------------------
click 400 600
xdotool key ctrl+End
shot 20_before_3d
xdotool type --delay 20 'smartplot3d(x*y);'
xdotool key Return
# The surface's blue and green: the box (WxH+X+Y) of the pixels whose blue or green exceeds their
# red by more than a quarter of the range, below y = 110.
surface_box() {
    convert "$out/$1.png" -crop 1280x520+0+110 +repage -separate \
        \( -clone 2 -clone 0 -compose minus_src -composite \) \( -clone 1 -clone 0 -compose minus_src -composite \) \
        -delete 0-2 -compose lighten -composite -threshold 25% -format "%@" info: 2> /dev/null
}
surface_shown() { IFS='x+' read -r w3 h3 _ <<< "$(surface_box 21_smartplot3d)"; [[ $w3 -gt 100 && $h3 -gt 80 ]]; }
shot_until 21_smartplot3d surface_shown
IFS='x+' read -r w3 h3 x3 y3 <<< "$(surface_box 21_smartplot3d)"
echo "smart_plot: 3-D coloured block at $x3,$((y3 + 110)) size ${w3}x$h3"
[[ $w3 -gt 100 && $h3 -gt 80 ]] || fail "no 3-D smart plot shown"
echo "smart plots shown and redrawn"
