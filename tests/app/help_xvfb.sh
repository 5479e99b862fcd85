#!/usr/bin/env bash
# Help on a real X11 display under Xvfb, driven with xdotool as a person would (a fresh
# $XDG_CONFIG_HOME, keys typed into the new worksheet, clicks):
#   1. libname := "<test folder>": and INTERFACE_HELP(insert, ...) of plot, plotsetup and
#      plot,options store three pages in that folder's new database;
#   2. help(plot); shows the plot page in a window of its own;
#   3. ?plo shows the choice page, whose links are the topics that begin with plo (plotsetup
#      among them, not plot,options);
#   4. a click on plotsetup's link shows that page in its place;
#   5. Help > Help on Context with the caret on a word of an input shows that word's page.
# Every step is checked on the screen (pixels that change) and saved as a shot:
#   help_xvfb.sh <wkelvo> <artefact folder>
set -euo pipefail
program=$1
out=$2
if [[ -z ${HELP_UNDER_XVFB:-} ]]; then
    mkdir -p "$out"
    HELP_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$program" "$out"
fi
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$(dirname "$0")/xvfb_screen.sh"
pid=
trap 'if [[ -n $pid ]]; then kill -KILL $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; fi; rm -rf "$work"' EXIT
mkdir -p "$work/lib"
if ! start_wkelvo "$program"; then
    echo "FAIL: the main frame did not appear"
    exit 1
fi
# A statement typed and run, the next one typed once the kernel is done with it.
statement() { enter_statement "$1" || echo "the statement $1 was not done in two minutes"; }
settle
fail=0
lib=$work/lib

# 1. The pages go into the folder's database.
statement "libname := \"$lib\":"
statement "INTERFACE_HELP(insert, helpfile = \"$lib\", topic = plot, text = TEXT(\"The plot page: plot draws curves.\")):"
statement "INTERFACE_HELP(insert, helpfile = \"$lib\", topic = plotsetup, text = TEXT(\"The plotsetup page: where plots go.\")):"
statement "INTERFACE_HELP(insert, helpfile = \"$lib\", topic = \"plot,options\", text = TEXT(\"The options of plot.\")):"
shot 1_inserted
if [[ -s $lib/kelvo.hdb ]]; then echo "the pages are stored in $lib/kelvo.hdb"; else echo "FAIL: no database"; fail=1; fi

# 2. help(plot); shows the page.
# The help window takes its own time to open and draw, which a loaded machine stretches: the
# shot is taken again until the page shows.
page_over() { [[ $(changed "$out/$1.png" "$out/$2.png") -gt $3 ]]; }
statement "help(plot);"
shot_until 2_help_plot page_over 1_inserted 2_help_plot 5000
if [[ $(changed "$out/1_inserted.png" "$out/2_help_plot.png") -gt 5000 ]]; then
    echo "help(plot) showed a page"
else
    echo "FAIL: help(plot) showed nothing"; fail=1
fi

# 3. ?plo in a new input of the worksheet shows the choice page.
# The worksheet's title bar brings it forward with its caret in the new input.
xdotool mousemove 200 96 click 1; sleep 0.5; settle
statement "?plo"
shot_until 3_choice_page page_over 2_help_plot 3_choice_page 3000
if [[ $(changed "$out/2_help_plot.png" "$out/3_choice_page.png") -gt 3000 ]]; then
    echo "?plo showed a page"
else
    echo "FAIL: ?plo showed nothing"; fail=1
fi

# 4. A click on plotsetup's link shows that page in the choice page's place.
#    (The page sits in the help browser, below its columns; its links are one row, and
#    plotsetup is the sixth.)  On a loaded machine the row can be drawn after the screen first
#    settles, and the new page a while after the click: both are waited for.
links_drawn() {
    import -window root -crop 600x12+50+288 "$work/links.png"
    [[ $(convert "$work/links.png" -fill black +opaque white -fill white -opaque white \
         -format '%[fx:int(w*h*(1-mean))]' info:) -gt 200 ]]
}
shows_new_page() {
    import -window root "$work/now.png"
    [[ $(changed "$out/3_choice_page.png" "$work/now.png") -gt 500 ]]
}
wait_for 60 links_drawn || echo "the link row of the choice page was not drawn"
shot 3_choice_page
xdotool mousemove 277 293 click 1
wait_for 60 shows_new_page || true
settle
shot 4_plotsetup_page
if [[ $(changed "$out/3_choice_page.png" "$out/4_plotsetup_page.png") -gt 500 ]]; then
    echo "the link showed the plotsetup page"
else
    echo "FAIL: the link showed nothing"; fail=1
fi

# 5. Help on Context with the caret on a word of an input: the word typed into the new input,
#    then Help > Help on Context from the keyboard.
xdotool mousemove 200 96 click 1; sleep 0.5; settle
xdotool type --delay 5 "plotsetup"; sleep 0.5; settle
shot 5_word_typed
xdotool key alt+h; sleep 0.5
shot 5_help_menu
xdotool key e; sleep 1; settle
shot_until 6_help_on_context page_over 5_word_typed 6_help_on_context 3000
if [[ $(changed "$out/5_word_typed.png" "$out/6_help_on_context.png") -gt 3000 ]]; then
    echo "Help on Context showed the word's page"
else
    echo "FAIL: Help on Context showed nothing"; fail=1
fi
[[ $fail -eq 0 ]] && echo "help behaves on the screen"
exit $fail
