#!/usr/bin/env bash
# The exports of a worksheet of 36 groups (inputs with typeset results, matrices, series, 2-D and
# 3-D plots, an animation) as a user makes them.  Under Xvfb (1280 x 1024, no window manager) the
# program (worksheet_window_demo: wkelvo with a write request for tests) executes the worksheet
# with the tool bar's Execute button and writes the evaluated worksheet with the sizes of its
# results as its window shows them.  A second program then opens the evaluated worksheet, as a
# user opens a saved one (its window lays out only the groups it shows), and exports it at once
# as HTML and as LaTeX.
#   HTML: headless chromium renders the page: every picture loads, each result line's picture
#   shows at the size of that line on the screen (its width with the export's 16 pixels of
#   margin, its height), each plot's picture at its own size, and the export leaves the results
#   on the screen as they were.
#   LaTeX: pdflatex compiles the file with the build's style files, with a few lines added that
#   write the page of every input and every plot as the page is shipped out: each plot is on its
#   input's page.
# Shots in the shots folder: executed.png (the program after the execution), page.png (the HTML
# page as chromium shows it), latex-<n>.png (the PDF's pages).  Without chromium the test is
# skipped (exit 77).
#   worksheet_exports_xvfb.sh <worksheet_window_demo> <shots folder>
set -euo pipefail
demo=$(realpath "$1")
out=$(realpath -m "$2")
if ! command -v chromium > /dev/null; then
    echo "SKIP: chromium is not installed; the exported HTML page was not rendered in a browser"
    exit 77
fi
if [[ -z ${HTMLB_UNDER_XVFB:-} ]]; then
    rm -rf "$out"
    mkdir -p "$out"
    HTMLB_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$demo" "$out"
fi
here=$(cd "$(dirname "$0")" && pwd)
latex_styles=$(realpath "$(dirname "$demo")/../../share/latex")
work=$(mktemp -d)
source "$here/xvfb_screen.sh"
pid=
trap 'if [[ -n $pid ]]; then kill -KILL "$pid" 2> /dev/null || true; fi; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    import -window root "$out/failed.png" 2> /dev/null || true
    cat "$work"/*.err 2> /dev/null | tail -20
    exit 1
}

# The worksheet: one input a group.
inputs=(
    'int(x^2, x);' 'expand((x+y)^5);' 'factor(x^4-1);' 'plot(sin(x), x = 0 .. 2*Pi);'
    'diff(sin(x)^2, x);' 'solve(x^2-5*x+6 = 0, x);' 'limit(sin(x)/x, x = 0);' 'sum(k^2, k = 1 .. n);'
    'series(exp(x), x = 0, 6);' 'A := matrix([[1, 2], [3, 4]]);' 'det(A);' 'inverse(A);'
    'evalf(Pi, 50);' 'plot(x^2, x = -2 .. 2);' 'taylor(sin(x), x = 0, 8);'
    'B := matrix([[a, b, c], [d, e, f], [g, h, i]]);' 'transpose(B);' 'expand((x+y)^9);'
    'int(1/(1+x^2), x);' 'f := x -> x^2+1;' 'f(3);' 'series(sin(x)/x, x = 0, 10);'
    'animate(sin(x*t), x = 0 .. 2*Pi, t = 1 .. 2, frames = 4);' 'factor(x^6-1);'
    'simplify(sin(x)^2+cos(x)^2);' 'sqrt(8);' '2^100;' 'eigenvalues(A);' 'expand((a+b+c)^3);'
    'plot3d(x*y, x = -1 .. 1, y = -1 .. 1);' 'int(x*sin(x), x);' 'convert(1/(x^2-1), parfrac, x);'
    'seq(i^2, i = 1 .. 10);' 'evalf(sqrt(2), 30);' 'product(k, k = 1 .. n);'
    'linsolve(A, vector([1, 2]));'
)
plots=4
{
    printf '{VERSION 5 0 "Linux" "5.0" }\n{USTYLETAB }\n{SECT 0 '
    for t in "${inputs[@]}"; do printf '{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 %d "%s" }}}\n' "${#t}" "$t"; done
    printf '}\n'
} > "$work/sheet.kws"

export XDG_CONFIG_HOME=$work QT_QPA_PLATFORM=xcb LSAN_OPTIONS=suppressions=$here/../data/app/lsan.supp
# Settings of a program that has shown its introduction page before: no help window over the
# worksheet at the start.
printf '[Options]\nLast Revision Startup=0\n' > "$work/rezuru5.ini"
start() {   # start <name> <worksheet>: the program on the worksheet, its main frame shown
    KELVO_WRITE_REQUEST=$work/$1.request "$demo" "$2" -nosplash > "$work/$1.out" 2> "$work/$1.err" &
    pid=$!
    wait_for 60 grep -q '^READY' "$work/$1.out" || fail "program $1 did not start"
    window=$(window_named 60 "^Kelvo V Release 5$" | head -1) || fail "program $1 shows no main frame"
    xdotool windowfocus "$window" 2> /dev/null || true
    sleep 1
}
request() {   # request <name> <path>: the program writes the worksheet (or the HTML export) there
    rm -f "$2"
    echo "$2" > "$work/$1.request"
    wait_for 60 test ! -e "$work/$1.request" || fail "program $1 did not write $2"
    grep -q "^WROTE $2 1" "$work/$1.out" || fail "program $1 failed to write $2"
}
stop() { kill -KILL "$pid" 2> /dev/null || true; wait "$pid" 2> /dev/null || true; pid=; }

# 1. Executed with the tool bar's Execute button; the window follows the execution, so every
#    group is laid out on the screen: the sizes written are those the window shows.
start run "$work/sheet.kws"
xdotool mousemove 301 35 click 1
results_in() {
    request run "$work/executed.kws"
    [[ $(grep -c '^ *PARA 11$\|^ *PARA 13$' "$work/executed.kws.tree") -ge ${#inputs[@]} ]] &&
        [[ $(tail -2 "$work/executed.kws.tree" | head -1) =~ INPUT\ *$ ]]
}
wait_for 240 results_in || fail "the worksheet did not execute: $(grep -c 'PARA 1[13]' "$work/executed.kws.tree") outputs"
grep -q 'PARA [78]$' "$work/executed.kws.tree" && fail "an input failed: $(grep -A1 'PARA [78]$' "$work/executed.kws.tree" | head -4)"
import -window root "$out/executed.png"
stop
grep '^MATH' "$work/executed.kws.sizes" > "$work/screen.sizes"

# 2. The evaluated worksheet opened as a saved one and exported at once.
mkdir -p "$work/export" "$work/latex"
start open "$work/executed.kws"
request open "$work/export/page.html"
request open "$work/latex/sheet.tex"
request open "$work/after.kws"
stop
# The page with the content (with frames the frameset names it).
content=$work/export/page.html
if grep -q '<frame src="[^"]*" name="Content"' "$content"; then
    content=$work/export/$(sed -n 's/.*<frame src="\([^"]*\)" name="Content".*/\1/p' "$content")
fi
[[ -s $content ]] || fail "no content page in $(ls "$work/export")"

# 3. The page in the browser: the rendered and the natural size of every picture, written by a
#    script into a copy of the page that chromium prints after loading it.
browse() {   # browse <output option> <page>
    rm -rf "$work/profile"
    timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$work/profile" --virtual-time-budget=10000 --window-size=1000,9000 "$1" "file://$2" \
        2> "$work/chromium.err"
}
measured=$work/export/measured.html
sed 's#</body>#<script>window.addEventListener("load", function () {\
  var rows = [];\
  for (var i = 0; i < document.images.length; i++) {\
    var m = document.images[i], r = m.getBoundingClientRect();\
    rows.push(["IMG", m.alt === "[Kelvo Plot]" ? "plot" : "math", m.complete ? 1 : 0, m.naturalWidth, m.naturalHeight,\
               Math.round(r.width), Math.round(r.height)].join(" "));\
  }\
  var pre = document.createElement("pre"); pre.id = "sizes"; pre.textContent = "\\n" + rows.join("\\n") + "\\n";\
  document.body.appendChild(pre);\
});</script></body>#' "$content" > "$measured"
browse --dump-dom "$measured" > "$work/dom.html" || fail "chromium did not render the page: $(tail -3 "$work/chromium.err")"
grep '^IMG ' "$work/dom.html" > "$work/page.sizes" || fail "the page shows no pictures"
browse --screenshot="$out/page.png" "$content" > /dev/null || fail "chromium took no screenshot"
[[ -s $out/page.png ]] || fail "chromium took no screenshot"

# Every picture loaded and shows at its own size.
awk '$3 != 1 || $4 == 0 || $4 != $6 || $5 != $7' "$work/page.sizes" > "$work/bad.sizes"
[[ ! -s $work/bad.sizes ]] || fail "pictures not loaded or not at their size: $(head -3 "$work/bad.sizes")"
[[ $(grep -c '^IMG plot' "$work/page.sizes") -eq $plots ]] || fail "the page shows $(grep -c '^IMG plot' "$work/page.sizes") plots of $plots"
# Each result line's picture at the size of that line on the screen, in order.
awk '{ for (i = 4; i <= NF; i++) { split($i, s, "x"); print s[1] + 16, s[2] } }' "$work/screen.sizes" > "$work/expected.lines"
awk '$2 == "math" { print $6, $7 }' "$work/page.sizes" > "$work/shown.lines"
diff "$work/expected.lines" "$work/shown.lines" > "$work/lines.diff" ||
    fail "result pictures differ from the screen ($(wc -l < "$work/expected.lines") lines on the screen, $(wc -l < "$work/shown.lines") pictures): $(head -8 "$work/lines.diff" | tr '\n' ' ')"
# The second window shows the results as the first did, and the export changed none of them.
grep '^MATH' "$work/after.kws.sizes" | diff "$work/screen.sizes" - > "$work/sizes.diff" ||
    fail "the results on the screen are not those of the executing window, or the export changed them: $(head -6 "$work/sizes.diff" | tr '\n' ' ')"
echo "the page shows $(wc -l < "$work/shown.lines") result lines at their size on the screen and $plots plots"

# 4. The LaTeX file compiled, with the page of every input and plot written at shipout.
sed -i 's/^\\begin{document}/\\makeatletter\
\\newwrite\\kelvo@pages \\immediate\\openout\\kelvo@pages=\\jobname.pages\
\\let\\kelvo@testplot\\kelvoplot\
\\renewcommand{\\kelvoplot}[1]{\\kelvo@testplot{#1}\\write\\kelvo@pages{plot \\thepage}}\
\\let\\kelvo@testinput\\kelvoinput\
\\def\\kelvoinput{\\kelvo@testinput\\write\\kelvo@pages{input \\thepage}}\
\\makeatother\
&/' "$work/latex/sheet.tex"
(cd "$work/latex" && TEXINPUTS=$latex_styles: pdflatex -interaction=nonstopmode -halt-on-error sheet.tex > pdflatex.out 2>&1) ||
    fail "pdflatex failed: $(grep -A3 '^!' "$work/latex/sheet.log" | head -6)"
pdftoppm -r 50 -png "$work/latex/sheet.pdf" "$out/latex"
awk '$1 == "input" { page = $2 } $1 == "plot" { n++; if ($2 != page) print "plot " n " on page " $2 ", its input on page " page }' \
    "$work/latex/sheet.pages" > "$work/apart.txt"
[[ ! -s $work/apart.txt ]] || fail "plots apart from their inputs: $(tr '\n' ' ' < "$work/apart.txt")"
[[ $(grep -c '^plot' "$work/latex/sheet.pages") -eq $plots ]] || fail "the PDF shows $(grep -c '^plot' "$work/latex/sheet.pages") plots of $plots"
echo "the PDF shows each of the $plots plots on its input's page, $(pdfinfo "$work/latex/sheet.pdf" | awk '/^Pages:/ { print $2 }') pages; shots in $out"
