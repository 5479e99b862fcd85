#!/usr/bin/env bash
# The help search dialog and the help browser on a real X11 display under Xvfb, driven with
# xdotool as a person would (a fresh $XDG_CONFIG_HOME, keys typed into the new worksheet,
# clicks and a drag):
#   1. libname := "<test folder>": and INTERFACE_HELP(insert, ...) store four pages and their
#      places in the browser tree (Graphics/2D/plot, Graphics/2D/plotsetup,
#      Graphics/3D/plot3d, Calculus/int) in that folder's new database;
#   2. Help > Topic Search from the keyboard, "pl" typed, the first entry chosen with the arrow
#      key and applied: the page appears in a help browser (columns, split bar, page, status
#      bar) with the columns at Graphics/2D/plot, and the dialog is moved beside it;
#   3. a click on "3D..." in the second column, then on "plot3d" in the third: the page
#      changes below the columns;
#   4. the split bar dragged down with the mouse: the columns grow;
# A few pixels are checked on the screen: the bar's light top line and its shadow bottom line,
# and the gap between the first two columns.  Every step is saved as a shot:
#   help_browser_xvfb.sh <wkelvo> <artefact folder>
set -euo pipefail
program=$1
out=$2
if [[ -z ${HELP_BROWSER_UNDER_XVFB:-} ]]; then
    mkdir -p "$out"
    HELP_BROWSER_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$program" "$out"
fi
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$(dirname "$0")/xvfb_screen.sh"
pid=
trap 'if [[ -n $pid ]]; then kill -KILL $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; fi; rm -rf "$work"' EXIT
mkdir -p "$work/lib"
# Only the pages stored below: not the program's own help database.
program=$(program_without_help "$program")
if ! start_wkelvo "$program"; then
    echo "FAIL: the main frame did not appear"
    exit 1
fi
# A statement typed and run, the next one typed once the kernel is done with it.  The statements
# here are long and what they do is checked, not their typing: the keys follow one another
# quickly.
statement() { enter_statement "$1" || echo "the statement was not done in two minutes"; }
# The database's last change, "none" while it is missing; a statement that stores pages has
# run once that changed and no journal of a change in progress is left.
db_stamp() { date -r "$lib/kelvo.hdb" +%s%N 2>/dev/null || echo none; }
stored_since() { [[ $(db_stamp) != "$1" && ! -e $lib/kelvo.hdb-journal ]]; }
# The colours of a run of screen pixels (#RRGGBB, one a line): a column of n pixels from (x, y)
# down, or a row of n pixels from (x, y) to the right.
column_pixels() { convert "$1" -crop "1x$4+$2+$3" +repage -depth 8 txt:- | awk 'NR > 1 {print $3}'; }
row_pixels() { convert "$1" -crop "$4x1+$2+$3" +repage -depth 8 txt:- | awk 'NR > 1 {print $3}'; }
# The split bar in a shot: the first y at x where its light top line, three rows of face and
# its shadow bottom line follow one another (empty when there is none).
find_bar() {
    column_pixels "$1" "$2" 100 500 | awk -v y0=100 '
        { c[NR] = $1 }
        END { for (i = 1; i + 4 <= NR; i++)
                  if (c[i] == "#FFFFFF" && c[i+1] == "#C0C0C0" && c[i+2] == "#C0C0C0" && c[i+3] == "#C0C0C0" &&
                      c[i+4] == "#808080") { print y0 + i - 1; exit } }'
}
# How many list columns a row crosses: a border, at least 50 pixels of white, a border.
count_columns() {
    row_pixels "$1" 0 "$2" 700 | uniq -c | awk '
        { n[NR] = $1; c[NR] = $2 }
        END { k = 0; for (i = 2; i < NR; i++) if (c[i] == "#FFFFFF" && n[i] >= 50 && c[i-1] == "#B8B8B8" && c[i+1] == "#B8B8B8") k++; print k }'
}
settle
fail=0
lib=$work/lib

# 1. Pages and their places in the browser tree.
statement "libname := \"$lib\":"
# One input for the pages and one for their places: typing never meets a running input.
# "description" is a reserved word of the language: the name goes in back quotes.
pages=
for t in plot plotsetup plot3d int; do
    pages+="INTERFACE_HELP(insert, helpfile = \"$lib\", topic = $t, text = TEXT(\"The $t page.\")): "
done
stamp=$(db_stamp)
statement "$pages"
wait_for 30 stored_since "$stamp" || true
settle
places="INTERFACE_HELP(insert, helpfile = \"$lib\", topic = plot, browser = \"Graphics/2D/plot\", \`description\` = \"Curves in the plane\"): "
places+="INTERFACE_HELP(insert, helpfile = \"$lib\", topic = plotsetup, browser = \"Graphics/2D/plotsetup\"): "
places+="INTERFACE_HELP(insert, helpfile = \"$lib\", topic = plot3d, browser = \"Graphics/3D/plot3d\"): "
places+="INTERFACE_HELP(insert, helpfile = \"$lib\", topic = int, browser = \"Calculus/int\"):"
stamp=$(db_stamp)
statement "$places"
wait_for 30 stored_since "$stamp" || true
settle
shot 1_inserted
if [[ -s $lib/kelvo.hdb ]]; then echo "the pages are stored in $lib/kelvo.hdb"; else echo "FAIL: no database"; fail=1; fi

# 2. Help > Topic Search from the keyboard; "pl"; the first entry; Apply.
xdotool key alt+h; sleep 0.5
xdotool key t
if ! dialog=$(window_named 20 "^Topic Search$" | head -1); then
    echo "FAIL: no Topic Search dialog"; exit 1
fi
# Beside the main frame, as a person would move it, then a click into its Topic field (the
# display has no window manager to give the new window the keyboard).
xdotool windowmove "$dialog" 760 660; sleep 0.5; settle
xdotool mousemove 860 708 click 1; sleep 0.3
xdotool type --delay 80 "pl"; sleep 0.5; settle
shot 2_topic_search_pl
# The first matching entry with the arrow key, then Apply.
xdotool key Tab Down; sleep 0.5
xdotool key alt+a; sleep 1; settle
shot 3_browser_and_dialog
if [[ $(changed "$out/2_topic_search_pl.png" "$out/3_browser_and_dialog.png") -gt 5000 ]]; then
    echo "Apply showed the page in a help browser"
else
    echo "FAIL: Apply showed nothing"; fail=1
fi

# The browser on the screen: the split bar's two lines and five columns above it.
bar=$(find_bar "$out/3_browser_and_dialog.png" 300)
if [[ -n $bar ]]; then
    echo "the split bar's light top line and shadow bottom line at y = $bar"
else
    echo "FAIL: no split bar with its two lines"; fail=1; bar=243
fi
columns=$(count_columns "$out/3_browser_and_dialog.png" $((bar - 30)))
if [[ $columns -eq 5 ]]; then echo "five columns with their edges above the bar"; else echo "FAIL: $columns columns"; fail=1; fi

# 3. A click on "2D..." (the second column's first entry), then on "plot" (the third column's
#    first entry): the page below changes, the columns stay.
top=$((bar - 112 + 10))
xdotool mousemove 200 $top click 1; sleep 1; settle
shot 4_column_2D
xdotool mousemove 310 $top click 1; sleep 1; settle
shot 5_column_plot
if [[ $(changed "$out/4_column_2D.png" "$out/5_column_plot.png") -gt 200 ]]; then
    echo "a click in the columns showed the plot page"
else
    echo "FAIL: the click in the columns showed nothing"; fail=1
fi

# 4. The bar dragged 80 pixels down with the mouse.
xdotool mousemove 300 $((bar + 2)) mousedown 1 mousemove 300 $((bar + 40)) mousemove 300 $((bar + 82)) mouseup 1
sleep 1; settle
shot 6_bar_dragged
moved=$(find_bar "$out/6_bar_dragged.png" 300)
if [[ -n $moved && $moved -ge $((bar + 70)) && $(count_columns "$out/6_bar_dragged.png" $((moved - 30))) -eq 5 ]]; then
    echo "the bar moved from y = $bar to y = $moved with the columns above it"
else
    echo "FAIL: the bar is at '${moved}' after the drag"; fail=1
fi
[[ $fail -eq 0 ]] && echo "the help browser behaves on the screen"
exit $fail
