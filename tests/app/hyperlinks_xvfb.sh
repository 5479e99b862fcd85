#!/usr/bin/env bash
# Hyperlinks on a real X11 display under Xvfb, driven with xdotool as a person would: wkelvo
# opens tests/data/app/hyperlinks/main.kws (a link to second.kws at its bookmark "start", far down
# that worksheet, and a help pop-up link).
#   1. the pointer over the link is the pointing hand, away from it the arrow (the X server's
#      cursor image, read through XFixes, saved beside the shots);
#   2. a press on the link shows its description in the status bar;
#   3. the release opens second.kws in a new window, scrolled to its bookmark;
#   4. back in main.kws, a click on the pop-up link shows its text in a pop-up window of its own,
#      which the next click closes.
# Every step is checked on the screen (pixels that change) and saved as a shot:
#   hyperlinks_xvfb.sh <wkelvo> <artefact folder>
set -euo pipefail
program=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z ${LINKS_UNDER_XVFB:-} ]]; then
    mkdir -p "$out"
    LINKS_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$program" "$out"
fi
work=$(mktemp -d)
source "$(dirname "$0")/xvfb_screen.sh"
pid=
trap 'if [[ -n $pid ]]; then kill -KILL $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; fi; rm -rf "$work"' EXIT
cp "$here/../data/app/hyperlinks/main.kws" "$here/../data/app/hyperlinks/second.kws" "$work/"
cc -o "$work/x_cursor_image" "$here/x_cursor_image.c" -lX11 -lXfixes

export XDG_CONFIG_HOME=$work/config
# Settings of a program that has shown its introduction page before: no help window over
# the worksheet at the start.
mkdir -p "$XDG_CONFIG_HOME" && printf '[Options]\nLast Revision Startup=0\n' > "$XDG_CONFIG_HOME/rezuru5.ini"
unset QT_QPA_PLATFORM
export LSAN_OPTIONS=suppressions=$here/../data/app/lsan.supp
"$program" "$work/main.kws" -nosplash > "$out/wkelvo.log" 2>&1 &
pid=$!
if ! window_named 120 "^Kelvo V Release 5$" > /dev/null; then
    echo "FAIL: the main frame did not appear"
    exit 1
fi

# The cursor's image (scaled up, on white) and its name.
cursor() {
    "$work/x_cursor_image" > "$work/c.pam" 2> "$work/c.txt"
    convert "$work/c.pam" -background white -alpha remove -scale 400% "$out/$1.png"
    sed -n 's/.*name=\([^ ]*\).*/\1/p' "$work/c.txt"
}
settle
fail=0

# Where the worksheet draws main.kws's two links: their underlines are the rows of at least 20
# pixels of the links' colour (0, 128, 128) in the window at the frame's top left (no window
# manager places anything), the upper one "Open the second worksheet", the lower one "pop-up
# link"; each is pointed at 5 pixels above its underline, a little right of its start.
shot 0_start
read -r link_x link_y popup_x popup_y < <(convert "$out/0_start.png" -crop 600x500+0+0 +repage txt:- |
    awk -F'[ ,:()]+' '/^[0-9]/ && $3 == 0 && $4 == 128 && $5 == 128 { n[$2]++; if (!($2 in x) || $1 < x[$2]) x[$2] = $1 }
                      END { for (y in n) if (n[y] >= 20) print y, x[y] }' | sort -n |
    awk 'NR == 1 { a = $2 + 20 " " $1 - 5 } NR == 2 { print a, $2 + 20, $1 - 5 }') || true
[[ -n ${popup_y:-} ]] || { echo "FAIL: no links found on the screen; see $out/0_start.png"; exit 1; }
# The title bar of main.kws lies this far above its first link.
title_y=$((link_y - 32))

# 1. The pointer.
xdotool mousemove 400 500; sleep 0.5
arrow=$(cursor pointer_off_link)
xdotool mousemove $((link_x - 20)) $link_y; sleep 0.2
xdotool mousemove $link_x $link_y; sleep 0.7
hand=$(cursor pointer_over_link)
if [[ $hand == "$arrow" ]]; then
    echo "FAIL: the pointer over the link is the same as away from it ($arrow)"; fail=1
else
    echo "the pointer over the link is '$hand', away from it '$arrow'"
fi

# 2. The press shows the description in the status bar.
shot 1_before_press
convert "$out/1_before_press.png" -crop 1280x26+0+624 "$work/status_before.png"
xdotool mousedown 1; sleep 1
shot 2_pressed
convert "$out/2_pressed.png" -crop 1280x26+0+624 "$out/2_status_bar.png"
if [[ $(changed "$work/status_before.png" "$out/2_status_bar.png") -gt 50 ]]; then
    echo "a press on the link shows its description in the status bar"
else
    echo "FAIL: the status bar did not change on the press"; fail=1
fi

# 3. The release opens the second worksheet in a new window at its bookmark.
xdotool mouseup 1
sleep 1; settle
shot 3_second_opened
if [[ $(changed "$out/2_pressed.png" "$out/3_second_opened.png") -gt 5000 ]]; then
    echo "the click opened the second worksheet"
else
    echo "FAIL: nothing opened"; fail=1
fi

# 4. Back to main.kws (its title bar shows above the new window), then the pop-up link.
xdotool mousemove 400 $title_y click 1; sleep 1; settle
shot 4_main_again
xdotool mousemove $popup_x $popup_y click 1; sleep 1; settle
shot 5_popup
if [[ $(changed "$out/4_main_again.png" "$out/5_popup.png") -gt 500 ]]; then
    echo "the pop-up link showed its text"
else
    echo "FAIL: no pop-up appeared"; fail=1
fi
xdotool mousemove 900 800 click 1; sleep 1; settle
shot 6_popup_closed
# The worksheet windows' area only: the click outside the frame takes the focus from it, which
# greys the context bar above.
area="1280x$((600 - title_y))+0+$title_y"
convert "$out/4_main_again.png" -crop "$area" +repage "$work/4_area.png"
convert "$out/6_popup_closed.png" -crop "$area" +repage "$work/6_area.png"
if [[ $(changed "$work/4_area.png" "$work/6_area.png") -le 500 ]]; then
    echo "the next click closed the pop-up"
else
    echo "FAIL: the pop-up is still there"; fail=1
fi
[[ $fail -eq 0 ]] && echo "hyperlinks behave on the screen"
exit $fail
