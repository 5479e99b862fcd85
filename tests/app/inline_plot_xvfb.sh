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
cd "$(dirname "$0")/../.."
build=${1:-build/release}
program=$build/app/wkelvo
[[ -x $program ]] || { echo "inline_plot: $program is not built" >&2; exit 1; }
if [[ ${KELVO_INLINEPLOT_INSIDE:-} != 1 ]]; then
    export KELVO_INLINEPLOT_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build"
fi
out=$(realpath -m "$build/inline_plot_shots")
rm -rf "$out"
mkdir -p "$out"
export XDG_CONFIG_HOME=$out/config
# Settings of a program that has shown its introduction page before: no help window over the
# worksheet at the start.
mkdir -p "$XDG_CONFIG_HOME" && printf '[Options]\nLast Revision Startup=0\n' >> "$XDG_CONFIG_HOME/rezuru5.ini"
unset QT_QPA_PLATFORM
export LSAN_OPTIONS=suppressions=$PWD/tests/data/app/lsan.supp
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null || true' EXIT

# Starts the program, sets the plot device and runs one plot statement.
run_plot() {
    local statement=$1 log=$2
    "$program" -nosplash > "$log" 2>&1 &
    pid=$!
    local window
    window=$(timeout 120 xdotool search --sync --name "^Kelvo V Release 5$" | head -1)
    [[ -n $window ]] || { echo "inline_plot: no main frame" >&2; exit 1; }
    xdotool windowfocus "$window" 2>/dev/null || true
    sleep 2
    xdotool type --delay 20 'interface(plotdevice = gdi);'
    xdotool key Return
    sleep 2
    xdotool type --delay 20 "$statement"
    xdotool key Return
    sleep 8
}

# Ends the program without its save question (the worksheet is not kept).
stop_program() {
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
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

# Pixels that differ between two shots inside a box (width height x y).
changed_in() {
    local d
    d=$(compare -metric AE -extract "${3}x${4}+${5}+${6}" "$1" "$2" null: 2>&1 || true)
    echo "${d%% *}"
}

# Pixels of a colour (0xRRGGBB, as ImageMagick's "#RRGGBB") below y = 130 in a shot.
count_colour() {
    convert "$1" -crop 1280x894+0+130 +repage -fill black +opaque "$2" -fill white -opaque "$2" \
        -format "%[fx:int(mean*w*h+0.5)]" info:
}

# ---- 2-D: the curve in the worksheet ----
run_plot 'plot(sin(x), x = 0 .. 10);' "$out/wkelvo-2d.log"
import -window root "$out/sine.png"
red=$(count_colour "$out/sine.png" "#FF0000")
echo "inline_plot: pixels of the curve's red: $red"
[[ $red -gt 200 ]] || { echo "inline_plot: no curve shown" >&2; exit 1; }
if grep -q "no plot device driver" "$out/wkelvo-2d.log"; then echo "inline_plot: driver missing" >&2; exit 1; fi
# A click with Control on the curve's plot locates the point: the coordinate field of the plot
# bar shows it and the clipboard holds it.
read -r w h x y <<< "$(red_box "$out/sine.png")"
printf '' | xclip -selection clipboard
xdotool mousemove $((x + w / 2)) $((y + h / 2)) keydown ctrl click 1 keyup ctrl
sleep 2
import -window root "$out/located.png"
located=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
echo "inline_plot: located point on the clipboard: $located"
[[ $located =~ ^\[-?[0-9.e+-]+,\ -?[0-9.e+-]+\]$ ]] || { echo "inline_plot: no located point" >&2; exit 1; }
bar=$(compare -metric AE -extract 1280x130+0+0 "$out/sine.png" "$out/located.png" null: 2>&1 || true)
echo "inline_plot: pixels changed in the bars by the click: ${bar%% *}"
[[ ${bar%% *} -gt 50 ]] || { echo "inline_plot: the plot bar did not change" >&2; exit 1; }
stop_program

# ---- 3-D: turning by a drag, rebuilt by the middle button ----
run_plot 'plot3d(sin(x)*cos(y), x = -3 .. 3, y = -3 .. 3);' "$out/wkelvo-3d.log"
import -window root "$out/surface.png"
box=$(convert "$out/surface.png" -crop 1280x874+0+150 +repage -colorspace HSL -channel G -separate +channel \
      -threshold 30% -format "%@" info:)
IFS='x+' read -r w h x y <<< "$box"
y=$((y + 150))
echo "inline_plot: coloured block at $x,$y size ${w}x$h"
[[ $w -gt 50 && $h -gt 50 ]] || { echo "inline_plot: no surface shown" >&2; exit 1; }
cx=$((x + w / 2)); cy=$((y + h / 2))
# The drag shows the 3-D plot bar; its angle fields follow the drag (shots after the first
# step and at the end; the bars are compared, not the worksheet below them).
xdotool mousemove $((cx - 60)) "$cy" mousedown 1
xdotool mousemove $((cx - 50)) "$cy"
sleep 1
import -window root "$out/angles-before.png"
for d in 20 30 40 50 60 70 80 90 100 110 120; do xdotool mousemove $((cx - 60 + d)) $((cy + d / 4)); sleep 0.05; done
sleep 1
import -window root "$out/dragging.png"
xdotool mouseup 1
sleep 1
angles=$(changed_in "$out/angles-before.png" "$out/dragging.png" 1280 130 0 0)
echo "inline_plot: pixels changed in the bars by the drag: $angles"
[[ $angles -gt 20 ]] || { echo "inline_plot: the angle fields did not follow the drag" >&2; exit 1; }
# While turning only the view box shows: the surface's colours are gone.
coloured=$(convert "$out/dragging.png" -crop "${w}x${h}+${x}+${y}" +repage -colorspace HSL -channel G -separate \
           +channel -threshold 30% -format "%[fx:int(mean*w*h+0.5)]" info:)
echo "inline_plot: coloured pixels while dragging: $coloured"
[[ $coloured -lt 50 ]] || { echo "inline_plot: the surface was not replaced by its box" >&2; exit 1; }
xdotool click 2
sleep 4
import -window root "$out/rebuilt.png"
diff=$(compare -metric AE "$out/surface.png" "$out/rebuilt.png" null: 2>&1 || true)
echo "inline_plot: pixels changed between the first and the rebuilt surface: ${diff%% *}"
[[ ${diff%% *} -gt 500 ]] || { echo "inline_plot: the rebuild did not turn the surface" >&2; exit 1; }
coloured=$(convert "$out/rebuilt.png" -crop "${w}x${h}+${x}+${y}" +repage -colorspace HSL -channel G -separate \
           +channel -threshold 30% -format "%[fx:int(mean*w*h+0.5)]" info:)
echo "inline_plot: coloured pixels after the rebuild: $coloured"
[[ $coloured -gt 500 ]] || { echo "inline_plot: no surface after the rebuild" >&2; exit 1; }
stop_program

# ---- an animation played from the animation bar's Play button and held by Stop ----
run_plot 'animate(sin(x + t), x = 0 .. 2*Pi, t = 0 .. 2*Pi, frames = 10);' "$out/wkelvo-animation.log"
import -window root "$out/animation.png"
read -r w h x y <<< "$(red_box "$out/animation.png")"
echo "inline_plot: animation's curve at $x,$y size ${w}x$h"
[[ $w -gt 50 ]] || { echo "inline_plot: no animation shown" >&2; exit 1; }
# The plot with the caret on it shows the animation bar; the plot's area is compared.
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
sleep 2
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
moved=$(changed_in "$out/playing-1.png" "$out/playing-2.png" "$pw" "$ph" "$px" "$py")
echo "inline_plot: pixels changed between two shots while playing: $moved"
[[ $moved -gt 100 ]] || { echo "inline_plot: the animation does not play" >&2; exit 1; }
xdotool mousemove "$STOP_X" "$STOP_Y" click 1
sleep 1
import -window root "$out/stopped-1.png"
sleep 1
import -window root "$out/stopped-2.png"
held=$(changed_in "$out/stopped-1.png" "$out/stopped-2.png" "$pw" "$ph" "$px" "$py")
echo "inline_plot: pixels changed between two shots after Stop: $held"
[[ $held -eq 0 ]] || { echo "inline_plot: Stop did not hold the picture" >&2; exit 1; }
stop_program
echo "inline_plot: shots in $out"
echo "inline plot shown, located, turned, rebuilt and played"
