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
    HELP_BROWSER_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$program" "$out"
fi
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$(dirname "$0")/xvfb_screen.sh"
pid=
trap 'if [[ -n $pid ]]; then kill -KILL $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; fi; rm -rf "$work"' EXIT
mkdir -p "$work/lib" "$work/config"
export XDG_CONFIG_HOME=$work/config
unset QT_QPA_PLATFORM
export LSAN_OPTIONS=suppressions=$here/../data/app/lsan.supp
"$program" -nosplash > "$out/wkelvo.log" 2>&1 &
pid=$!
if ! timeout 120 xdotool search --sync --name "^Kelvo V Release 5$" > /dev/null; then
    echo "FAIL: the main frame did not appear"
    exit 1
fi
statement() { xdotool type --delay 5 "$1"; xdotool key Return; sleep 1; settle; }
# The colour of one screen pixel as "r,g,b".
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }
settle
fail=0
lib=$work/lib

# 1. Pages and their places in the browser tree.
statement "libname := \"$lib\":"
for t in plot plotsetup plot3d int; do
    statement "INTERFACE_HELP(insert, helpfile = \"$lib\", topic = $t, text = TEXT(\"The $t page.\")):"
done
statement "INTERFACE_HELP(insert, helpfile = \"$lib\", topic = plot, browser = \"Graphics/2D/plot\", description = \"Curves in the plane\"):"
statement "INTERFACE_HELP(insert, helpfile = \"$lib\", topic = plotsetup, browser = \"Graphics/2D/plotsetup\"):"
statement "INTERFACE_HELP(insert, helpfile = \"$lib\", topic = plot3d, browser = \"Graphics/3D/plot3d\"):"
statement "INTERFACE_HELP(insert, helpfile = \"$lib\", topic = int, browser = \"Calculus/int\"):"
shot 1_inserted
if [[ -s $lib/kelvo.hdb ]]; then echo "the pages are stored in $lib/kelvo.hdb"; else echo "FAIL: no database"; fail=1; fi

# 2. Help > Topic Search from the keyboard; "pl"; the first entry; Apply.
xdotool key alt+h; sleep 0.5
xdotool key t
if ! dialog=$(timeout 20 xdotool search --sync --name "^Topic Search$" | head -1); then
    echo "FAIL: no Topic Search dialog"; exit 1
fi
sleep 0.5; settle
xdotool type --delay 50 "pl"; sleep 0.5; settle
shot 2_topic_search_pl
xdotool key Tab Down; sleep 0.3
xdotool key alt+a; sleep 1; settle
# The dialog beside the browser, as a person would move it.
xdotool windowmove "$dialog" 880 120; sleep 0.5; settle
shot 3_browser_and_dialog
if [[ $(changed "$out/2_topic_search_pl.png" "$out/3_browser_and_dialog.png") -gt 5000 ]]; then
    echo "Apply showed the page in a help browser"
else
    echo "FAIL: Apply showed nothing"; fail=1
fi
echo "geometry: $(xdotool getwindowgeometry "$dialog" | tr '\n' ' ')"
