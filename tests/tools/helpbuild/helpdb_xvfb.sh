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
# main frame, which are no X windows of their own) and kept as a shot, taken once the screen
# shows what is checked (or after two minutes, and the check then fails); look at the shots for
# the pages' captions and contents.  Run it in a session of its own (tests/app/own_session.sh):
#   helpdb_xvfb.sh <wkelvo> <shot folder>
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

# Starts the program and waits for its main frame, then until it is idle: what it shows at the
# start is drawn then.
start() {
    "$program" -nosplash >> "$out/wkelvo.log" 2>&1 &
    pid=$!
    if ! window_named 120 "^Kelvo V Release 5$" > /dev/null; then
        echo "FAIL: the main frame did not appear"
        exit 1
    fi
    wait_idle $pid 120 || true
    settle
}
# Ends the program as SIGTERM does (the settings saved), waiting a minute for it; a worksheet
# changed by typing asks whether to save it, so the program is then ended for good.
stop() {
    kill -TERM $pid
    gone() { ! kill -0 $pid 2>/dev/null; }
    wait_for 60 gone || true
    kill -KILL $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    pid=
}
# More than $1 pixels differ between the shots $2 and $3 (by name).
differs() { [[ $(changed "$out/$2.png" "$out/$3.png") -gt $1 ]]; }
# The Help menu's place below its title.
menu_area=200x300+215+25
# A page opened from the Help menu: the menu is gone from the shot $3 (its place differs from
# the shot of the menu, $2) and a page's worth of pixels differ from the shot $1.
page_after_menu() { [[ $(changed_in "$2" "$3" $menu_area) -gt 2000 ]] && differs 20000 "$1" "$3"; }
# Help > an item: the menu opened from the keyboard (shot $2 once it shows), the item's key ($1),
# and the shot $3 taken once the page shows instead of the menu; $4 is the shot before.
help_item() {
    xdotool key alt+h
    shot_until "$2" differs 5000 "$4" "$2"
    xdotool key "$1"
    shot_until "$3" page_after_menu "$4" "$2" "$3"
}
page_shown() {
    local topic=$1 before=$2 after=$3
    if [[ $(changed "$before" "$after") -gt 20000 ]]; then
        echo "the page $topic is shown"
    else
        echo "FAIL: the page $topic is not shown"; fail=1
    fi
}

# 1. The first start with new settings: the introduction, in a help window whose title bar
#    stands below the worksheet's.
start
intro_shown() {
    (($(convert "$out/1_first_start.png" -crop 400x4+100+109 +repage -fx '(b > 0.7 && r < 0.35) ? 1 : 0' \
        -format "%[fx:round(mean*w*h)]" info:) > 800))
}
shot_until 1_first_start intro_shown
stop
if [[ -s $XDG_CONFIG_HOME/rezuru5.ini ]]; then echo "the settings were saved"; else echo "FAIL: no settings file"; fail=1; fi

# 2. The second start: no introduction (the program is idle when the shot is taken: what it
#    shows at the start is there).
start
shot 2_second_start
# The introduction's window covers much of the frame at the first start only.
if [[ $(changed "$out/1_first_start.png" "$out/2_second_start.png") -gt 50000 ]]; then
    echo "the first start shows the introduction and the second does not"
else
    echo "FAIL: the two starts look alike"; fail=1
fi

# 3. "?" and Return in the new worksheet's input.
xdotool type --delay 5 "?"; xdotool key Return
shot_until 3_question_mark differs 20000 2_second_start 3_question_mark
page_shown help "$out/2_second_start.png" "$out/3_question_mark.png"

# 4. Help > Using Help.
help_item u 4_help_menu 4_using_help 3_question_mark
page_shown HelpGuide "$out/3_question_mark.png" "$out/4_using_help.png"

# 5. Help > What's New.
help_item w 5_help_menu 5_whats_new 4_using_help
page_shown "updates,R5" "$out/4_using_help.png" "$out/5_whats_new.png"

# 6. Back in the worksheet (a click on its title bar: the keys after it go there), "??int" and
#    "?plot,options".
xdotool mousemove 200 96 click 1
xdotool type --delay 5 "??int"; xdotool key Return
shot_until 6_usage_of_int differs 20000 5_whats_new 6_usage_of_int
page_shown int "$out/5_whats_new.png" "$out/6_usage_of_int.png"
xdotool mousemove 200 96 click 1
xdotool type --delay 5 "?plot,options"; xdotool key Return
shot_until 7_plot_options differs 20000 6_usage_of_int 7_plot_options
page_shown "plot,options" "$out/6_usage_of_int.png" "$out/7_plot_options.png"

# 7. Help > Topic Search from the keyboard, moved beside the frame as a person would (the display
#    has no window manager to give the new window the keyboard: a click into its Topic field).
#    The dialog is drawn at its new place when its grey covers much of it (the black of the
#    screen outside the frame was there), and the keys go to it once it holds the focus.
xdotool key alt+h; sleep 0.5; xdotool key t
if ! dialog=$(window_named 60 "^Topic Search$" | head -1); then
    echo "FAIL: no Topic Search dialog"; exit 1
fi
xdotool windowmove "$dialog" 760 660
dialog_moved() { dialog_grey_covers "$out/8_topic_search.png" 0.3 480x300+770+670; }
shot_until 8_topic_search dialog_moved
xdotool mousemove 860 708 click 1
if ! window_focused 60 "^Topic Search$" > /dev/null; then
    echo "FAIL: the Topic Search dialog did not take the keyboard"; exit 1
fi
xdotool type --delay 80 "pl"
shot_until 8_topic_search_pl differs 500 8_topic_search 8_topic_search_pl
if [[ $(changed "$out/8_topic_search.png" "$out/8_topic_search_pl.png") -gt 500 ]]; then
    echo "typing pl changed the topic list"
else
    echo "FAIL: typing pl changed nothing"; fail=1
fi
# The list's first entry is its current one: two steps down is plot3d.
xdotool key Tab Down Down
xdotool key alt+a
shot_until 9_topic_search_apply differs 20000 8_topic_search_pl 9_topic_search_apply
page_shown "chosen in the topic search" "$out/8_topic_search_pl.png" "$out/9_topic_search_apply.png"
# The worksheet typed into would ask whether to save it on SIGTERM: the program is ended
# outright (the trap), there being no settings left to check.
[[ $fail -eq 0 ]] && echo "the program's help pages are shown"
exit $fail
