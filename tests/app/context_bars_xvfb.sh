#!/usr/bin/env bash
# The context bars and palettes of the real program under a virtual X server, driven with
# xdotool as a person would, with a screenshot after each step (in <build>/context_bars_shots/):
#   1 a click into a text paragraph shows the text bar with the paragraph's style;
#   2 a word marked by a double click and Bold clicked on the bar;
#   3 a click into an input shows the input bar with the input's text;
#   4 View > Palettes shows the three palettes;
#   5 a click on a template button of the Expression palette inserts its template.
#
#   bash tests/app/context_bars_xvfb.sh [build folder]      (default build/release)
#
# Positions are those of the program's default frame (no window manager, 1280 x 1024 screen);
# KELVO_BARS_STEPS=n stops after step n.
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
cd "$(dirname "$0")/../.."
screen_setup "${1:-}" context_bars
sheet=$work/bars.kws
cat > "$sheet" <<'KWS'
{VERSION 5 0 "Linux" "5.0" }
{USTYLETAB }
{SECT 0 {EXCHG {PARA 0 "" 0 "" {TEXT -1 22 "Some text to make bold" }}}{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 4 "a+b;" }}}}
KWS
screen_start "$sheet"
steps=${KELVO_BARS_STEPS:-5}
shot() { sleep 1; import -window root "$out/$1.png"; echo "Screenshot: $out/$1.png"; }
shot 0-start
((steps >= 1)) || exit 0
# 1: into the text paragraph.
xdotool mousemove ${TEXT_X:-100} ${TEXT_Y:-115} click 1
shot 1-text-bar
((steps >= 2)) || exit 0
# 2: a word marked, then Bold on the bar.
xdotool mousemove ${WORD_X:-52} ${TEXT_Y:-115} click --repeat 2 1
sleep 0.5
xdotool mousemove ${BOLD_X:-422} ${BOLD_Y:-65} click 1
shot 2-bold
((steps >= 3)) || exit 0
# 3: into the input.
xdotool mousemove ${INPUT_X:-45} ${INPUT_Y:-128} click 1
shot 3-input-bar
((steps >= 4)) || exit 0
# 4: View > Palettes > each palette, from the keyboard as a user would.
for item in s e m; do
    xdotool key --delay 120 alt+v
    xdotool key --delay 120 p
    xdotool key --delay 120 "$item"
    sleep 0.5
done
shot 4-palettes
((steps >= 5)) || exit 0
# 5: the Expression palette's "sin" template into the input, at its caret.
xdotool mousemove ${INPUT_X:-45} ${INPUT_Y:-128} click 1
xdotool mousemove ${TEMPLATE_X:-1049} ${TEMPLATE_Y:-495} click 1
shot 5-template
