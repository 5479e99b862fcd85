#!/usr/bin/env bash
# Plot windows that close, under a virtual X server with the real kernel and the plot device
# "window": with the worksheet maximised, a 3-D plot opens in a maximised plot window, and when
# that closes (Ctrl+W) the worksheet is still maximised; when the worksheet closes instead, the
# plot window left shows its own bar (the plot's angles), not the worksheet's input bar.
# Screenshots are kept in <build>/plot_window_close_shots.
#
#   bash tests/app/plot_window_close_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
cd "$(dirname "$0")/../.."
screen_ini=$'[Worksheets]\nPlotDevice=window\n'
screen_run "${1:-}" plot_window_close
# A maximised frame fills the MDI area: right of a restored 600-pixel frame the area's grey
# background shows (the point lies inside the main frame of 900 x 650).
area_is_grey() {
    import -window root -crop 1x1+800+400 "$work/point.png"
    [[ $(convert "$work/point.png" -format '%[hex:u.p{0,0}]' info:) == 9F9F9F* ]]
}
area_is_grey || fail "the area's background is not where a restored worksheet leaves it"
# The worksheet's Maximize button.
click 572 96
settle
shot maximised
area_is_grey && fail "the worksheet did not maximise"
run_statement 'plot3d(sin(x)*cos(y), x = -3 .. 3, y = -3 .. 3);' || fail "no plot window"
window_named 30 "^Plot 1$" > /dev/null 2>&1 || true
settle
shot plot_window
xdotool key ctrl+w
settle
shot plot_closed
area_is_grey && fail "closing the plot window un-maximised the worksheet"

# A second plot window, then the worksheet closed (its changes not saved): the plot window's
# bar is the one it showed while active, the angles 45 and 45.
run_statement 'plot3d(x*y, x = -3 .. 3, y = -3 .. 3);' || fail "no second plot window"
settle
shot second_plot
convert "$out/second_plot.png" -crop 400x30+0+50 +repage "$work/bar_before.png"
xdotool key alt+w
sleep 0.7
xdotool key 1
settle
shot worksheet_again
xdotool key ctrl+w
sleep 1.5
xdotool key n
settle
shot worksheet_closed
convert "$out/worksheet_closed.png" -crop 400x30+0+50 +repage "$work/bar_after.png"
differ=$(changed "$work/bar_before.png" "$work/bar_after.png")
echo "plot_window_close: bar pixels that differ from the plot window's own bar: $differ"
((differ < 200)) || fail "the plot window left does not show its own bar"
echo "plot_window_close: shots in $out"
echo "plot windows closed as they should"
