#!/usr/bin/env bash
# The GL plot regions' menus end to end: wkelvo under a virtual X server with the real kernel,
# driven with the mouse.  A 3-D surface given the caret by a click shows the 3-D plot menu bar
# and the 3-D context bar with its angle fields; "Wireframe" chosen from the Style menu changes
# the picture; a drag across the region changes the angle fields; an animation started with
# Play from the context bar's tool box plays on the frame timer and Stop holds it; the right
# button on a 2-D region opens its context menu with the current choices checked.
# Screenshots are kept in <build>/gl_plot_menus_shots; the places of menus and buttons are
# those of a 1280 x 1024 screen with the worksheet window maximised.
#
#   bash tests/app/gl_plot_menus_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
cd "$(dirname "$0")/../.."
screen_run "${1:-}" gl_plot_menus

# The worksheet window maximised, then a surface.
click 573 95
run_statement 'plot3d(sin(x)*cos(y), x = -3 .. 3, y = -3 .. 3);' || fail "no surface"
shot 01_plot
# The region takes the caret: the 3-D plot bar (Style, Color, Axes, Projection, Animation)
# replaces the worksheet bar, the 3-D context bar (angle fields) the input bar.
click 455 300
shot 02_caret_on_surface
menubar=700x22+0+0 contextbar=900x30+0+50
[[ $(changed_in 01_plot 02_caret_on_surface $menubar) -gt 200 ]] || fail "the menu bar did not change"
[[ $(changed_in 01_plot 02_caret_on_surface $contextbar) -gt 500 ]] || fail "the context bar did not change"
# Style > Wireframe.
click 162 10
shot 03_style_menu
click 204 160 1 1.5
shot 04_wireframe
plotarea=600x300+250+120
n=$(changed_in 02_caret_on_surface 04_wireframe $plotarea)
echo "gl_plot_menus: pixels changed by Wireframe: $n"
[[ $n -gt 2000 ]] || fail "Wireframe did not change the picture"
# A drag across the region turns it; the angle fields follow.
xdotool mousemove 275 405 mousedown 1
for d in 10 20 30 40 50 60 70 80 90 100 110 120; do xdotool mousemove $((275 + d)) $((405 - d / 3)); sleep 0.05; done
xdotool mouseup 1
settle
shot 05_turned
angles=180x26+0+52
n=$(changed_in 04_wireframe 05_turned $angles)
echo "gl_plot_menus: angle field pixels changed by the drag: $n"
[[ $n -gt 30 ]] || fail "the angle fields did not follow the drag"
# An angle typed into the first field turns the plot to it once Return ends the number: the
# digits alone leave the surface as it was (inside the region's frame, which goes with the
# focus).
click 50 65 1 0.3
xdotool key ctrl+a
xdotool type --delay 150 '30'
sleep 1.5
shot 06_typing_angle
n=$(changed_in 05_turned 06_typing_angle 360x250+280+140)
echo "gl_plot_menus: pixels changed while the angle is typed: $n"
[[ $n -lt 200 ]] || fail "the plot turned before the angle was finished"
xdotool key Return
turned() {
    shot 06_typed_angle
    [[ $(changed_in 05_turned 06_typed_angle $plotarea) -gt 2000 ]]
}
wait_for 60 turned || true
settle
shot 06_typed_angle
n=$(changed_in 05_turned 06_typed_angle $plotarea)
echo "gl_plot_menus: pixels changed by the typed angle: $n"
[[ $n -gt 2000 ]] || fail "the typed angle did not turn the plot"

# An animation of 10 frames, given the caret.
click 20 480
run_statement 'animate3d(sin(x*t)*cos(y), x = -3 .. 3, y = -3 .. 3, t = 1 .. 2, frames = 10);' || fail "no animation"
shot 07_animation
# The caret left the region for the new input: the worksheet's own menu bar is back.
n=$(changed_in 01_plot 07_animation $menubar)
[[ $n -eq 0 ]] || fail "the plot menu bar stayed after the caret left the region ($n pixels)"
click 455 470
shot 07_caret_on_animation
# Continuous play ("Loop"), then Play from the tool box: two shots a few frame ticks apart
# differ.  (A single cycle of 10 frames ends by itself after about half a second.)
click "${LOOP_X:-503}" 65 1 0.3
click "${PLAY_X:-243}" 65 1 0.3
shot 08_playing_a
animation=600x280+250+330
# A loaded machine may hold the first ticks back: up to 3 s for a different frame.
for ((try = 0; try < 10; try++)); do
    sleep 0.3
    shot 08_playing_b
    n=$(changed_in 08_playing_a 08_playing_b $animation)
    [[ $n -gt 500 ]] && break
done
echo "gl_plot_menus: pixels changed while playing: $n"
[[ $n -gt 500 ]] || fail "the animation does not play"
# Stop holds the picture.
click "${STOP_X:-205}" 65 1 0.3
shot 09_stopped_a
sleep 0.6
shot 09_stopped_b
n=$(changed_in 09_stopped_a 09_stopped_b $animation)
echo "gl_plot_menus: pixels changed after Stop: $n"
[[ $n -eq 0 ]] || fail "the animation goes on after Stop"

# A 2-D plot in a new worksheet (File > New from the tool bar), and its context menu with the
# Style pop-up open.
click 14 35 1 2
run_statement 'plot(sin(x), x = -3 .. 3);' || fail "no 2-D plot"
shot 10_plot2d
click 455 300
shot 11_caret_on_plot2d
click 455 300 3 1
xdotool mousemove 495 312
sleep 1
shot 12_context_menu
n=$(changed_in 11_caret_on_plot2d 12_context_menu 200x60+455+300)
[[ $n -gt 500 ]] || fail "no context menu"
xdotool key Escape
sleep 0.3
xdotool key Escape
echo "gl_plot_menus: shots in $out"
echo "gl plot menus shown and used"
