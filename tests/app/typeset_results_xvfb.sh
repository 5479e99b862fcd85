#!/usr/bin/env bash
# Typeset results in the real window: wkelvo under a virtual X server with the real kernel, on a
# new worksheet.  Statements whose results are typeset (exp of a power, an unevaluated integral,
# a square root of a sum of powers, a matrix, a power of a power, a fraction, a polynomial, an
# integral with limits) run one after another; the window is shot at 100% and, after two
# Ctrl+wheel steps up, at 200%.  Then File > Export As > LaTeX writes the worksheet as LaTeX
# (kept in the shot folder as results.tex, with the export's style file beside it).  Checks:
# every statement shows a blue (result) block; the results at 200% ink more than at 100%; no
# input's ink touches a result's; the LaTeX file holds every result and, where pdflatex is
# installed, compiles (its page is set beside each window shot).  Shots are kept in
# <build>/typeset_results_shots (look at them); the places are those of a 1280 x 1024 screen.
#
#   bash tests/app/typeset_results_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
source "$(dirname "$0")/xvfb_screen.sh"
cd "$(dirname "$0")/../.."
screen_run "${1:-}" typeset_results
worksheet_window_shown || fail "no worksheet window"
# The worksheet window maximised in the main frame (its title bar's middle button): its title
# bar then reaches across the frame, where the frame's grey was.
click 573 95
wait_for 120 title_bar_shown 40x6+700+92 200 || fail "the worksheet window was not maximised"
settle

# The pixels near a colour made white, all others black (a colour-distance test, far quicker
# than a per-pixel expression).
mask() { echo -fuzz 40% -fill black +opaque "$1" -fill white -opaque "$1"; }
# Pixels of a shot inside a rectangle that are mostly blue (the result style).
blue_in() { convert "$out/$1.png" -crop "$2" +repage $(mask blue) -format "%[fx:round(mean*w*h)]" info:; }
# The rows of a shot inside a rectangle (WxH+X+Y) as bands of input (R, red) and result (B,
# blue) ink, "R<first>-<last>" each; a row with both is X.
bands() {
    local h=${2#*x}
    h=${h%%+*}
    convert "$out/$1.png" -crop "$2" +repage \
        \( +clone $(mask red) -scale "1x$h!" \) \
        \( -clone 0 $(mask blue) -scale "1x$h!" \) \
        -delete 0 +append -depth 16 txt:- |
        awk -F'[ ,:()]+' 'NR > 1 { if ($1 == 0) red[$2] = $4; else blue[$2] = $4; if ($2 > m) m = $2 }
            END {
                for (y = 0; y <= m + 1; y++) {
                    k = red[y] > 0 ? (blue[y] > 0 ? "X" : "R") : (blue[y] > 0 ? "B" : ".")
                    if (k != prev) { if (prev != "" && prev != ".") printf "%s%d-%d ", prev, s, y - 1; s = y; prev = k }
                }
            }'
}
# Fails when an input's ink and a result's ink share a row or follow each other without a
# clear row between them (the bands of $1 in $2).
inputs_clear_of_results() {
    local list
    list=$(bands "$1" "$2")
    echo "typeset_results: bands of $1: $list"
    [[ $list != *X* ]] || fail "an input and a result share a row in $1"
    echo "$list" | awk '{ for (i = 1; i <= NF; i++) { k = substr($i, 1, 1); split(substr($i, 2), r, "-");
        if (i > 1 && k != pk && r[1] - pe < 2) exit 1; pk = k; pe = r[2] } }' ||
        fail "an input and a result touch in $1"
}

statements=(
    'exp(x^2);'
    'Int(exp(x^2), x);'
    'sqrt(x^2+1);'
    'matrix([[1, 2], [3, 4]]);'
    'x^(y^z);'
    '(x^2+1)/(x-1);'
    'x^3+2*x^2-x+1;'
    'Int(1/(x^2+1), x = 0 .. infinity);'
)
sheet_box=890x490+0+110
# Each statement is typed once the one before is done; the shot after it is taken again until
# its result shows when it does not show yet.
result_grew() { (($(blue_in after "$sheet_box") > b0 + 20)); }
shot before
b0=$(blue_in before "$sheet_box")
for s in "${statements[@]}"; do
    enter_statement "$s" || fail "$s did not run"
    shot after
    result_grew || shot_until after result_grew
    b1=$(blue_in after "$sheet_box")
    echo "typeset_results: blue pixels after $s: $b1"
    ((b1 > b0 + 20)) || fail "no typeset result for $s"
    b0=$b1
done
rm -f "$out/before.png" "$out/after.png"
# Ctrl+Home puts the caret on the first input, whose line the context bar then shows.
xdotool key ctrl+Home
wait_for 120 context_field_has_text || fail "Ctrl+Home did not reach the first input"
settle
shot results_100
ink100=$(blue_in results_100 "$sheet_box")
inputs_clear_of_results results_100 "$sheet_box"

# Two Zoom Factor steps up (150%, then 200%), the pointer over the worksheet, each waited for
# until the worksheet is drawn anew.
sheet_redrawn() { (($(changed_in "$1" "$2" "$sheet_box") > 5000)); }
xdotool mousemove 400 400
xdotool keydown ctrl click 4 keyup ctrl
shot_until results_150 sheet_redrawn results_100 results_150
sheet_redrawn results_100 results_150 || fail "the first zoom step changed nothing"
xdotool keydown ctrl click 4 keyup ctrl
xdotool key ctrl+Home
shot_until results_200 sheet_redrawn results_150 results_200
sheet_redrawn results_150 results_200 || fail "the second zoom step changed nothing"
ink200=$(blue_in results_200 "$sheet_box")
echo "typeset_results: blue pixels at 100%: $ink100, at 200%: $ink200"
((ink200 > ink100)) || fail "the results did not grow with the zoom"
inputs_clear_of_results results_200 "$sheet_box"

# File > Export As > LaTeX..., the file's name, then OK on the LaTeX options, each typed once
# its dialog holds the keyboard.  The file takes its name once it is whole.
tex=$work/results.tex
xdotool key alt+f
sleep 0.5
xdotool key e
sleep 0.5
xdotool key l
window_focused 60 "^Save As$" > /dev/null || fail "File > Export As > LaTeX showed no file dialog"
xdotool type --delay 20 "$tex"
xdotool key Return
window_focused 60 "^LaTeX Options$" > /dev/null || fail "no LaTeX options after the file dialog"
xdotool key Return
wait_for 60 test -s "$tex" || fail "no LaTeX written"
cp "$tex" "$out/"
for style in "$build"/share/latex/*.sty; do [[ -e $style ]] && cp "$style" "$out/"; done
for word in '\\int' '\\sqrt' '\\end{document}' 'infty'; do
    grep -q "$word" "$out/results.tex" || fail "the LaTeX lacks $word"
done
# The LaTeX compiled, where pdflatex is installed, as PNG pages beside the window's shots.
if command -v pdflatex > /dev/null && command -v pdftoppm > /dev/null; then
    (cd "$out" && pdflatex -interaction=nonstopmode -halt-on-error results.tex > latex.log 2>&1) ||
        fail "the exported LaTeX does not compile (see $out/latex.log)"
    pdftoppm -r 110 -png "$out/results.pdf" "$out/latex"
    for zoom in 100 200; do
        convert \( "$out/results_$zoom.png" -crop 900x520+0+100 +repage \) \
            \( "$out/latex-1.png" -crop 700x900+100+90 +repage \) \
            -background white -gravity north +append "$out/side_by_side_$zoom.png"
    done
fi
echo "typeset results shown at 100% and 200% and exported as LaTeX in $out"
