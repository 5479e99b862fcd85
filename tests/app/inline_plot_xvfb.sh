#!/usr/bin/env bash
# The inline plot element end to end: wkelvo under a virtual X server with the real kernel and
# the plot device "gdi".  A sine curve typed and run shows inside the worksheet (pixels of the
# curve's red); a 3-D surface turned by a drag with the left button shows only its view box
# while the button is held, and the middle button rebuilds the surface at the new orientation.
# A Control-click on the curve puts the located point in the plot bar and on the clipboard; a
# drag across the surface changes the angle fields of the 3-D plot bar.  An animation of ten
# frames plays after a click on the animation bar's Play button (two shots a few frames apart
# differ) and Stop holds its picture.  Screenshots are kept in <build>/inline_plot_shots.
#
#   bash tests/app/inline_plot_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
cd "$(dirname "$0")/../.."
screen_setup "${1:-}" inline_plot

# Starts the program, sets the plot device and runs one plot statement ($1), then waits until
# a check ($2, given the shot's name $3) finds the plot in a shot kept as $out/$3.png.
run_plot() {
    screen_start
    # The statement shows nothing on the screen; the plot statement waits until the kernel is
    # done with it, as keys typed meanwhile would do nothing.
    enter_statement 'interface(plotdevice = gdi);' || fail "the plot device was not set"
    xdotool type --delay 20 "$1"
    xdotool key Return
    wait_for 120 "$2" "$3" || fail "no plot for $1"
    settle
    shot "$3"
}

# Ends the program without its save question (the worksheet is not kept).
# Its log is kept as wkelvo-<name>.log.
stop_program() {
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    mv "$out/wkelvo.log" "$out/wkelvo-$1.log"
}

# The box (width height x y) of the red pixels below y = 138 (under the two red statements) in
# a shot: the curve.
red_box() {
    local geometry
    geometry=$(convert "$1" -crop 1280x886+0+138 +repage -fill black +opaque "#FF0000" -fill white -opaque "#FF0000" \
               -format "%@" info:)
    IFS='x+' read -r bw bh bx by <<< "$geometry"
    echo "$bw $bh $bx $((by + 138))"
}

# Pixels that differ between two shots (paths) inside a box (width height x y).
changed_in_box() {
    local d
    d=$(compare -metric AE -extract "${3}x${4}+${5}+${6}" "$1" "$2" null: 2>&1 || true)
    echo "${d%% *}"
}

# Pixels of a colour (0xRRGGBB, as ImageMagick's "#RRGGBB") below y = 130 in a shot.
count_colour() {
    convert "$1" -crop 1280x894+0+130 +repage -fill black +opaque "$2" -fill white -opaque "$2" \
        -format "%[fx:int(mean*w*h+0.5)]" info:
}

# Checks of a shot (by name) for run_plot: a red curve below the statements; a coloured surface.
shows_curve() {
    shot "$1"
    [[ $(count_colour "$out/$1.png" "#FF0000") -gt 200 ]]
}
surface_box() {
    convert "$1" -crop 1280x874+0+150 +repage -colorspace HSL -channel G -separate +channel \
        -threshold 30% -format "%@" info: 2>/dev/null
}
shows_surface() {
    local w h
    shot "$1"
    IFS='x+' read -r w h _ <<< "$(surface_box "$out/$1.png")"
    [[ $w -gt 50 && $h -gt 50 ]]
}

# ---- 2-D: the curve in the worksheet ----
run_plot 'plot(sin(x), x = 0 .. 10);' shows_curve sine
red=$(count_colour "$out/sine.png" "#FF0000")
echo "inline_plot: pixels of the curve's red: $red"
[[ $red -gt 200 ]] || fail "no curve shown"
if grep -q "no plot device driver" "$out/wkelvo.log"; then fail "driver missing"; fi
# A click with Control on the curve's plot locates the point: the coordinate field of the plot
# bar shows it and the clipboard holds it.
read -r w h x y <<< "$(red_box "$out/sine.png")"
printf '' | xclip -selection clipboard
xdotool mousemove $((x + w / 2)) $((y + h / 2)) keydown ctrl click 1 keyup ctrl
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null || true; }
clipboard_filled() { [[ -n $(clipboard) ]]; }
wait_for 30 clipboard_filled || true
settle
import -window root "$out/located.png"
located=$(clipboard)
echo "inline_plot: located point on the clipboard: $located"
[[ $located =~ ^\[-?[0-9.e+-]+,\ -?[0-9.e+-]+\]$ ]] || fail "no located point"
bar=$(compare -metric AE -extract 1280x130+0+0 "$out/sine.png" "$out/located.png" null: 2>&1 || true)
echo "inline_plot: pixels changed in the bars by the click: ${bar%% *}"
[[ ${bar%% *} -gt 50 ]] || fail "the plot bar did not change"
stop_program 2d

# ---- 3-D: turning by a drag, rebuilt by the middle button ----
run_plot 'plot3d(sin(x)*cos(y), x = -3 .. 3, y = -3 .. 3);' shows_surface surface
box=$(surface_box "$out/surface.png")
IFS='x+' read -r w h x y <<< "$box"
y=$((y + 150))
echo "inline_plot: coloured block at $x,$y size ${w}x$h"
[[ $w -gt 50 && $h -gt 50 ]] || fail "no surface shown"
cx=$((x + w / 2)); cy=$((y + h / 2))
# The drag shows the 3-D plot bar; its angle fields follow the drag (shots after the first
# step and at the end; the bars are compared, not the worksheet below them).
xdotool mousemove $((cx - 60)) "$cy" mousedown 1
xdotool mousemove $((cx - 50)) "$cy"
settle
import -window root "$out/angles-before.png"
for d in 20 30 40 50 60 70 80 90 100 110 120; do xdotool mousemove $((cx - 60 + d)) $((cy + d / 4)); sleep 0.05; done
bars_follow() {
    import -window root "$out/dragging.png"
    [[ $(changed_in_box "$out/angles-before.png" "$out/dragging.png" 1280 130 0 0) -gt 20 ]]
}
wait_for 30 bars_follow || true
settle
import -window root "$out/dragging.png"
xdotool mouseup 1
settle
angles=$(changed_in_box "$out/angles-before.png" "$out/dragging.png" 1280 130 0 0)
echo "inline_plot: pixels changed in the bars by the drag: $angles"
[[ $angles -gt 20 ]] || fail "the angle fields did not follow the drag"
# While turning only the view box shows: the surface's colours are gone.
coloured=$(convert "$out/dragging.png" -crop "${w}x${h}+${x}+${y}" +repage -colorspace HSL -channel G -separate \
           +channel -threshold 30% -format "%[fx:int(mean*w*h+0.5)]" info:)
echo "inline_plot: coloured pixels while dragging: $coloured"
[[ $coloured -lt 50 ]] || fail "the surface was not replaced by its box"
xdotool click 2
surface_back() {
    import -window root "$out/rebuilt.png"
    [[ $(convert "$out/rebuilt.png" -crop "${w}x${h}+${x}+${y}" +repage -colorspace HSL -channel G -separate \
         +channel -threshold 30% -format "%[fx:int(mean*w*h+0.5)]" info:) -gt 500 ]]
}
wait_for 60 surface_back || true
settle
import -window root "$out/rebuilt.png"
diff=$(compare -metric AE "$out/surface.png" "$out/rebuilt.png" null: 2>&1 || true)
echo "inline_plot: pixels changed between the first and the rebuilt surface: ${diff%% *}"
[[ ${diff%% *} -gt 500 ]] || fail "the rebuild did not turn the surface"
coloured=$(convert "$out/rebuilt.png" -crop "${w}x${h}+${x}+${y}" +repage -colorspace HSL -channel G -separate \
           +channel -threshold 30% -format "%[fx:int(mean*w*h+0.5)]" info:)
echo "inline_plot: coloured pixels after the rebuild: $coloured"
[[ $coloured -gt 500 ]] || fail "no surface after the rebuild"
stop_program 3d

# ---- an animation played from the animation bar's Play button and held by Stop ----
run_plot 'animate(sin(x + t), x = 0 .. 2*Pi, t = 0 .. 2*Pi, frames = 10);' shows_curve animation
read -r w h x y <<< "$(red_box "$out/animation.png")"
echo "inline_plot: animation's curve at $x,$y size ${w}x$h"
[[ $w -gt 50 ]] || fail "no animation shown"
# The plot with the caret on it shows the animation bar; the plot's area is compared.
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
animation_bar() {
    import -window root "$out/animation-bar.png"
    [[ $(changed_in_box "$out/animation.png" "$out/animation-bar.png" 1280 50 0 45) -gt 50 ]]
}
wait_for 30 animation_bar || true
settle
import -window root "$out/animation-bar.png"
px=$((x - 40)); py=$((y - 60)); pw=$((w + 80)); ph=$((h + 120))
# The animation bar's Stop and Play buttons (tool box 2106, the first two, right of the
# coordinate field) and its Loop button (continuous cycles).
STOP_X=177; STOP_Y=65; PLAY_X=215; PLAY_Y=65; LOOP_X=475; LOOP_Y=65
xdotool mousemove "$LOOP_X" "$LOOP_Y" click 1
sleep 0.5
xdotool mousemove "$PLAY_X" "$PLAY_Y" click 1
sleep 0.5
import -window root "$out/playing-1.png"
# Half a cycle of the ten frames (100 ms each) later, shot included.
sleep 0.25
import -window root "$out/playing-2.png"
moved=$(changed_in_box "$out/playing-1.png" "$out/playing-2.png" "$pw" "$ph" "$px" "$py")
echo "inline_plot: pixels changed between two shots while playing: $moved"
[[ $moved -gt 100 ]] || fail "the animation does not play"
xdotool mousemove "$STOP_X" "$STOP_Y" click 1
sleep 1
import -window root "$out/stopped-1.png"
sleep 1
import -window root "$out/stopped-2.png"
held=$(changed_in_box "$out/stopped-1.png" "$out/stopped-2.png" "$pw" "$ph" "$px" "$py")
echo "inline_plot: pixels changed between two shots after Stop: $held"
[[ $held -eq 0 ]] || fail "Stop did not hold the picture"
stop_program animation
echo "inline_plot: shots in $out"
echo "inline plot shown, located, turned, rebuilt and played"
