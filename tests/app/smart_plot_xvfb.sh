#!/usr/bin/env bash
# The smart plot regions end to end: wkelvo under a virtual X server with the real kernel.
# smartplot(sin(x)); typed and run shows a 2-D smart plot region whose plot the region asked the
# kernel for itself; smartplot3d(x*y); a 3-D one below it; a style chosen from the 2-D plot menu
# bar (Style > Point, the whole plot edited through the kernel) draws the plot again as points.
# Screenshots are kept in <build>/smart_plot_shots; the places of menus are those of a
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

# The worksheet window maximised (its maximise button), then a 2-D smart plot.
click 573 95
shot 00_empty
xdotool type --delay 20 'smartplot(sin(x));'
xdotool key Return
sleep 8
settle
shot 01_smartplot
read -r w h x y < <(coloured 01_smartplot 1280x560+0+130)
echo "smart_plot: 2-D coloured block at $x,$y size ${w}x$h"
[[ $w -gt 100 && $h -gt 30 ]] || fail "no 2-D smart plot shown"
n=$(changed_in 00_empty 01_smartplot 1280x400+0+130)
echo "smart_plot: pixels changed by the 2-D smart plot: $n"
[[ $n -gt 1500 ]] || fail "the 2-D smart plot's place stayed blank"
curve_box="${w}x${h}+${x}+${y}"

# The 2-D region takes the caret (a click on its curve's place): the 2-D plot menu bar.  Style >
# Point is sent to the kernel as an edit of the whole plot; the plot comes back drawn as points.
click $((x + w / 2)) $((y + h / 2))
shot 02_caret_on_curve
click 162 10
shot 03_style_menu
click 186 60 1 6
settle
shot 04_points
n=$(changed_in 02_caret_on_curve 04_points "$curve_box")
echo "smart_plot: pixels changed in the plot by Style > Point: $n"
[[ $n -gt 500 ]] || fail "Style > Point did not draw the plot again"

# The empty input below the plot, then a 3-D smart plot (the worksheet scrolls): the surface's
# blue and green, which the 2-D curve has none of.
click 20 $((y + h + 40))
xdotool key ctrl+End
shot 05_before_3d
xdotool type --delay 20 'smartplot3d(x*y);'
xdotool key Return
sleep 8
settle
shot 06_smartplot3d
# The surface's blue and green: pixels much bluer or greener than red.
box=$(convert "$out/06_smartplot3d.png" -crop 1280x520+0+110 +repage -fx '(b-r > 0.25 || g-r > 0.25) ? 1 : 0' \
      -format "%@" info: 2> /dev/null)
IFS='x+' read -r w3 h3 x3 y3 <<< "$box"
echo "smart_plot: 3-D coloured block at $x3,$((y3 + 110)) size ${w3}x$h3"
[[ $w3 -gt 100 && $h3 -gt 80 ]] || fail "no 3-D smart plot shown"
echo "smart plots shown and redrawn"
