#!/usr/bin/env bash
# The smart plot's Ranges dialog used to its end in the real program with the real kernel,
# under Xvfb, as a person would: smartplot(sin(x)); run, the plot chosen with a click, Axes >
# Ranges..., a range typed and OK:
#   1. the vertical axis from -2 to 2 (shot 2_vertical.png);
#   2. then the horizontal axis from 1 to 5, so that the vertical axis stands at the plot's left
#      edge (shot 3_horizontal.png).
# After each OK the plot is drawn again with the new range and its vertical axis keeps its tick
# labels: dark text left of the axis line.  Shots in <build>/plot_ranges_shots.
#   bash tests/app/plot_ranges_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
cd "$(dirname "$0")/../.."
screen_run "${1:-}" plot_ranges

# Inside the frame a chosen plot shows, in the maximised worksheet window.
plot_area=390x280+258+130
# The x of the vertical axis in a shot, in the plot area: its column with the most dark pixels.
axis_x() {
    convert "$out/$1.png" -crop $plot_area +repage -colorspace gray -threshold 40% -scale 390x1! txt:- |
        awk -F'[,:() ]+' '/^[0-9]/ { v = $(NF - 1); if (best == "" || v + 0 < best) { best = v + 0; x = $1 } } END { print x }'
}
# How many dark pixels stand in the strip left of the axis where its tick labels go.
label_pixels() {
    local x=$2 from
    from=$((x - 30 > 0 ? x - 30 : 0))
    IFS='x+' read -r _ h ox y <<< "$plot_area"
    convert "$out/$1.png" -crop "$((x - 5 - from))x${h}+$((ox + from))+${y}" +repage -colorspace gray -threshold 40% \
        -negate -format "%[fx:round(mean*w*h)]" info:
}
# Axes > Ranges..., the range radio of the axis (its row: 441 horizontal, 538 vertical), the two
# bounds typed, OK; waits for the plot to be drawn again.
set_range() {
    click 268 10
    click 300 35 1 1.5
    shot "$4_dialog"
    click 418 "$1" 1 0.4
    xdotool mousemove 497 "$1" click 1 key ctrl+a type -- "$2"
    xdotool mousemove 659 "$1" click 1 key ctrl+a type -- "$3"
    sleep 0.3
    shot "$4_typed"
    click 812 392 1 1
    wait_for 60 plot_changed "$4_typed" || fail "OK in the Ranges dialog did not draw the plot again"
    settle
    shot "$4"
}
plot_changed() {
    import -window root "$work/now.png"
    convert "$out/$1.png" -crop $plot_area +repage "$work/a.png"
    convert "$work/now.png" -crop $plot_area +repage "$work/b.png"
    [[ $(changed "$work/a.png" "$work/b.png") -gt 2000 ]]
}
check_labels() {
    local x n
    x=$(axis_x "$1")
    n=$(label_pixels "$1" "$x")
    echo "plot_ranges: $1: vertical axis at x = $((x + 258)), $n dark pixels of tick labels left of it"
    [[ $n -gt 25 ]] || fail "$2: the vertical axis shows no tick labels (see $out/$1.png)"
}

click 573 95   # the worksheet window maximised (its maximise button)
xdotool type --delay 20 'smartplot(sin(x));'
xdotool key Return
# The plot drawn: its axis line and tick labels darken the plot area.
plot_drawn() { [[ $(convert "$out/1_plot.png" -crop $plot_area +repage -colorspace gray -threshold 40% -negate \
                    -format "%[fx:round(mean*w*h)]" info:) -gt 300 ]]; }
shot_until 1_plot plot_drawn
check_labels 1_plot "the plot as first drawn"
click 500 270   # the plot chosen: its menu bar holds Axes
set_range 538 -2 2 2_vertical
check_labels 2_vertical "after the vertical range"
set_range 441 1 5 3_horizontal
check_labels 3_horizontal "after the horizontal range"
echo "the ranges set in the dialog were drawn and the vertical axis kept its tick labels"
