#!/usr/bin/env bash
# The program's own help pages in the real program under Xvfb, driven with xdotool as a person
# would, with a new settings file ($XDG_CONFIG_HOME of its own):
#   1. the first start shows the introduction page;
#   2. a second start (the settings saved by the first) does not;
#   3. "?" typed as an input of the new worksheet, then Return, shows the page "help";
#   4. Help > Using Help, from the keyboard, shows "HelpGuide";
#   5. Help > What's New shows "updates,R5";
#   6. "??int" typed into the worksheet shows the int page with its usage open, the other
#      sections closed, in a help browser whose columns stand at the page's place; "?plot,options"
#      shows the options of plot;
#   7. Help > Topic Search, "pl" typed: the list offers the plot pages; the third entry
#      (plot3d) chosen with the arrow keys and Apply shows it in a help browser.
# Every step is checked on the screen (pixels that change: the pages open as windows inside the
# main frame, which are no X windows of their own) and kept as a shot; look at the shots for the
# pages' captions and contents:   helpdb_xvfb.sh <wkelvo> <shot folder>
set -euo pipefail
program=$1
out=$2
if [[ -z ${HELPDB_UNDER_XVFB:-} ]]; then
    mkdir -p "$out"
    HELPDB_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$program" "$out"
fi
work=$(mktemp -d)
source "$(dirname "$0")/../../app/xvfb_screen.sh"
pid=
trap 'if [[ -n $pid ]]; then kill -KILL $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; fi; rm -rf "$work"' EXIT
mkdir -p "$work/config"
export XDG_CONFIG_HOME=$work/config
unset QT_QPA_PLATFORM
fail=0

start() {
    "$program" -nosplash >> "$out/wkelvo.log" 2>&1 &
    pid=$!
    if ! timeout 120 xdotool search --sync --name "^Kelvo V Release 5$" > /dev/null; then
        echo "FAIL: the main frame did not appear"
        exit 1
    fi
    sleep 1
    settle
}
# Ends the program as SIGTERM does (the settings saved); a worksheet changed by typing asks
# whether to save it, so the program is then ended for good.
stop() {
    kill -TERM $pid
    for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    kill -KILL $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    pid=
}
page_shown() {
    local topic=$1 before=$2 after=$3
    if [[ $(changed "$before" "$after") -gt 20000 ]]; then
        echo "the page $topic is shown"
    else
        echo "FAIL: the page $topic is not shown"; fail=1
    fi
}

# 1. The first start with new settings: the introduction.
start
shot 1_first_start
stop
if [[ -s $XDG_CONFIG_HOME/rezuru5.ini ]]; then echo "the settings were saved"; else echo "FAIL: no settings file"; fail=1; fi

# 2. The second start: no introduction.
start
shot 2_second_start
# The introduction's window covers much of the frame at the first start only.
if [[ $(changed "$out/1_first_start.png" "$out/2_second_start.png") -gt 50000 ]]; then
    echo "the first start shows the introduction and the second does not"
else
    echo "FAIL: the two starts look alike"; fail=1
fi

# 3. "?" and Return in the new worksheet's input.
xdotool type --delay 5 "?"; xdotool key Return; sleep 1; settle
shot 3_question_mark
page_shown help "$out/2_second_start.png" "$out/3_question_mark.png"

# 4. Help > Using Help.
xdotool key alt+h; sleep 0.5
shot 4_help_menu
xdotool key u; sleep 1; settle
shot 4_using_help
page_shown HelpGuide "$out/3_question_mark.png" "$out/4_using_help.png"

# 5. Help > What's New.
xdotool key alt+h; sleep 0.5; xdotool key w; sleep 1; settle
shot 5_whats_new
page_shown "updates,R5" "$out/4_using_help.png" "$out/5_whats_new.png"

# 6. Back in the worksheet (its title bar), "??int" and "?plot,options".
xdotool mousemove 200 96 click 1; sleep 0.5; settle
xdotool type --delay 5 "??int"; xdotool key Return; sleep 1; settle
shot 6_usage_of_int
page_shown int "$out/5_whats_new.png" "$out/6_usage_of_int.png"
xdotool mousemove 200 96 click 1; sleep 0.5; settle
xdotool type --delay 5 "?plot,options"; xdotool key Return; sleep 1; settle
shot 7_plot_options
page_shown "plot,options" "$out/6_usage_of_int.png" "$out/7_plot_options.png"

# 7. Help > Topic Search from the keyboard, moved beside the frame as a person would (the display
#    has no window manager to give the new window the keyboard: a click into its Topic field).
xdotool key alt+h; sleep 0.5; xdotool key t
if ! dialog=$(timeout 20 xdotool search --sync --name "^Topic Search$" | head -1); then
    echo "FAIL: no Topic Search dialog"; exit 1
fi
xdotool windowmove "$dialog" 760 660; sleep 0.5; settle
shot 8_topic_search
xdotool mousemove 860 708 click 1; sleep 0.3
xdotool type --delay 80 "pl"; sleep 0.5; settle
shot 8_topic_search_pl
if [[ $(changed "$out/8_topic_search.png" "$out/8_topic_search_pl.png") -gt 500 ]]; then
    echo "typing pl changed the topic list"
else
    echo "FAIL: typing pl changed nothing"; fail=1
fi
# The list's first entry is its current one: two steps down is plot3d.
xdotool key Tab Down Down; sleep 0.5
xdotool key alt+a; sleep 1; settle
shot 9_topic_search_apply
page_shown "chosen in the topic search" "$out/8_topic_search_pl.png" "$out/9_topic_search_apply.png"
# The worksheet typed into would ask whether to save it on SIGTERM: the program is ended
# outright (the trap), there being no settings left to check.
[[ $fail -eq 0 ]] && echo "the program's help pages are shown"
exit $fail
