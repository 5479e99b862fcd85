#!/usr/bin/env bash
# The GL plot regions end to end: wkelvo under a virtual X server with the real kernel and the
# plot device "inline"; a 3-D surface typed and run shows a region in the worksheet window, and a
# drag with the left button across it turns it; the worksheet printed to a PDF file holds the
# plot as an image of the size the region's twips and the printer resolution (200 dpi) give;
# after Options > Plot Display > Window a plot opens a plot window whose region fills it.
# Screenshots are kept in <build>/gl_plot_shots.
#
#   bash tests/app/gl_plot_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
cd "$(dirname "$0")/../.."
screen_run "${1:-}" gl_plot
xdotool type --delay 20 'plot3d(sin(x)*cos(y), x = -3 .. 3, y = -3 .. 3);'
xdotool key Return
# The surface's place: the bounding box of its saturated colours below the input line (the
# title bar and the red input text lie above y = 130).
surface_shown() {
    import -window root "$out/plot.png"
    box=$(convert "$out/plot.png" -crop 1280x480+0+130 +repage -colorspace HSL -channel G -separate +channel \
          -threshold 30% -format "%@" info: 2>/dev/null)
    IFS='x+' read -r w h x y <<< "$box"
    [[ $w -gt 50 && $h -gt 50 ]]
}
wait_for 120 surface_shown || true
settle
surface_shown || true
y=$((y + 130))
echo "gl_plot: coloured block at $x,$y size ${w}x$h"
[[ $w -gt 50 && $h -gt 50 ]] || fail "no surface shown"
cx=$((x + w / 2)); cy=$((y + h / 2))
xdotool mousemove $((cx - 60)) "$cy" mousedown 1
for d in 10 20 30 40 50 60 70 80 90 100 110 120; do xdotool mousemove $((cx - 60 + d)) $((cy + d / 4)); sleep 0.05; done
xdotool mouseup 1
settle
import -window root "$out/turned.png"
diff=$(compare -metric AE "$out/plot.png" "$out/turned.png" null: 2>&1 || true)
echo "gl_plot: pixels changed by the drag: ${diff%% *}"
[[ ${diff%% *} -gt 500 ]] || fail "the drag did not turn the plot"

# Print to a PDF file: the region of 400 x 300 points is 8000 x 6000 twips, so 1111 x 833 pixels
# at 200 dpi.
xdotool key alt+f
sleep 0.5
xdotool key p
dialog=$(window_named 30 "^Print$" | head -1) || true
[[ -n $dialog ]] || fail "no print dialog"
sleep 0.5
xdotool key alt+f
xdotool key ctrl+a
xdotool type --delay 20 "$out/sheet.pdf"
xdotool key Return
pdf_complete() { pdfimages -list "$out/sheet.pdf" 2>/dev/null | awk 'NR > 2' | grep -q .; }
wait_for 60 pdf_complete || true
pdfimages -list "$out/sheet.pdf" | tee "$out/images.txt"
read -r iw ih < <(awk 'NR > 2 { print $4, $5; exit }' "$out/images.txt")
echo "gl_plot: printed image ${iw:-none}x${ih:-none}"
[[ ${iw:-0} -eq 1111 && ${ih:-0} -eq 833 ]] || fail "the printed plot is not 1111 x 833"
pdftoppm -r 50 -png -f 1 -l 1 "$out/sheet.pdf" "$out/printed"

# The empty input below the surface (the print dialog took the focus away from it; the region
# holding the caret shows the 3-D plot menu bar, which has no Options).
xdotool mousemove 20 428 click 1
sleep 0.5
# Options > Plot Display > Window with the mouse (the menu bar's and the pop-ups' places at this
# screen size), then a 2-D plot: a plot window of its own.
xdotool mousemove 396 10 click 1
sleep 0.7
xdotool mousemove 436 162
sleep 0.3
xdotool mousemove 446 162 click 1
sleep 0.7
import -window root "$out/plot_display_menu.png"
xdotool mousemove 621 187 click 1
sleep 0.7
run_statement 'plot(sin(x), x = -3 .. 3);' || fail "no plot window"
import -window root "$out/plot_window.png"
echo "gl_plot: shots in $out"
echo "gl plot region shown and turned"
