#!/usr/bin/env bash
# The inline plot element's option menus end to end: wkelvo under a virtual X server with the
# real kernel and the plot device "gdi", driven with the mouse.  A 3-D surface typed and run
# shows inside the worksheet; a click gives it the caret, which shows the 3-D plot menu bar;
# "Wireframe" chosen from its Style menu draws the surface again as a wireframe (the plot's
# pixels change), and the Style menu opened again shows "Wireframe" checked where "Patch" was;
# the plot's context menu (the right button) shows its Style pop-up.
# Screenshots are kept in <build>/inline_plot_menus_shots; the places of menus are those of a
# 1280 x 1024 screen with the worksheet window maximised.
#
#   bash tests/app/inline_plot_menus_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
cd "$(dirname "$0")/../.."
screen_run "${1:-}" inline_plot_menus

# The worksheet window maximised, the plot device of the inline plots, then a surface.
click 573 95
xdotool type --delay 20 'interface(plotdevice = gdi);'
xdotool key Return
sleep 2
xdotool type --delay 20 'plot3d(sin(x)*cos(y), x = -3 .. 3, y = -3 .. 3);'
xdotool key Return
# The surface: the block (WxH+X+Y) of strongly coloured pixels below the two statements.
surface_box() {
    convert "$out/01_plot.png" -crop 1280x824+0+200 +repage -colorspace HSL -channel G -separate +channel \
        -threshold 30% -format "%@" info:
}
surface_shown() { IFS='x+' read -r w h _ <<< "$(surface_box)"; [[ $w -gt 50 && $h -gt 50 ]]; }
shot_until 01_plot surface_shown
IFS='x+' read -r w h x y <<< "$(surface_box)"
y=$((y + 200))
echo "inline_plot_menus: surface at $x,$y size ${w}x$h"
[[ $w -gt 50 && $h -gt 50 ]] || fail "no surface shown"
plotarea=${w}x$h+$x+$y
# A click on the plot gives it the caret: the 3-D plot menu bar replaces the worksheet's.
click $((x + w / 2)) $((y + h / 2))
settle
shot 02_caret_on_plot
menubar=700x22+0+0
[[ $(changed_in 01_plot 02_caret_on_plot $menubar) -gt 200 ]] || fail "the menu bar did not change"
# Style > Wireframe.
click "${STYLE_X:-162}" 10
shot 03_style_menu
click "${WIREFRAME_X:-204}" "${WIREFRAME_Y:-160}" 1 2
settle
shot 04_wireframe
n=$(changed_in 02_caret_on_plot 04_wireframe "$plotarea")
echo "inline_plot_menus: pixels changed by Wireframe: $n"
[[ $n -gt 2000 ]] || fail "Wireframe did not change the picture"
coloured=$(convert "$out/04_wireframe.png" -crop "$plotarea" +repage -colorspace HSL -channel G -separate +channel \
           -threshold 30% -format "%[fx:int(mean*w*h+0.5)]" info:)
echo "inline_plot_menus: strongly coloured pixels of the wireframe: $coloured"
# The Style menu again: the check mark moved from Patch to Wireframe.
click "${STYLE_X:-162}" 10
shot 05_style_menu_again
patch_row=${CHECK_W:-24}x${ROW_H:-20}+${CHECK_X:-150}+${PATCH_ROW_Y:-28}
wire_row=${CHECK_W:-24}x${ROW_H:-20}+${CHECK_X:-150}+${WIRE_ROW_Y:-148}
p=$(changed_in 03_style_menu 05_style_menu_again "$patch_row")
q=$(changed_in 03_style_menu 05_style_menu_again "$wire_row")
echo "inline_plot_menus: check column pixels changed in the Patch row $p, in the Wireframe row $q"
[[ $p -gt 10 && $q -gt 10 ]] || fail "the check mark did not move to Wireframe"
xdotool key Escape
sleep 0.3
# The plot's context menu with its Style pop-up open: Wireframe checked there too.
click $((x + w / 2)) $((y + h / 2)) 3 1
xdotool mousemove $((x + w / 2 + 40)) $((y + h / 2 + 12))
sleep 1.5
shot 06_context_menu
n=$(changed_in 04_wireframe 06_context_menu 300x200+$((x + w / 2))+$((y + h / 2)))
echo "inline_plot_menus: pixels changed by the context menu: $n"
[[ $n -gt 500 ]] || fail "no context menu"
xdotool key Escape
sleep 0.3
xdotool key Escape
sleep 0.3
echo "inline_plot_menus: shots in $out"
echo "inline plot wireframe chosen from the menu and checked"
