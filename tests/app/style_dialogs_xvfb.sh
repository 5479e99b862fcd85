#!/usr/bin/env bash
# The style dialogs of the real program on an X11 display under Xvfb, driven with xdotool as a
# person would, each checked on the screen and kept as a shot in the artefact folder:
#   1 Format > Styles... shows the style management dialog;
#   2 its "~Character..." shows the character style dialog (a new style, named mode);
#   3 both closed, Format > Paragraph... shows the paragraph style dialog, then again with the
#     "~Justify:" drop-down list dropped down (Alt+J, F4) over the controls below it;
#   4 with a Japanese user language, Format > Character... shows the character style dialog
#     with the Japanese interface font on the face and name edits.
#   style_dialogs_xvfb.sh <wkelvo> <artefact folder>
set -euo pipefail
program=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z ${STYLES_UNDER_XVFB:-} ]]; then
    mkdir -p "$out"
    STYLES_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$program" "$out"
fi
work=$(mktemp -d)
source "$here/xvfb_screen.sh"
pid=
stop() {
    if [[ -n $pid ]]; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    pid=
}
trap 'stop; rm -rf "$work"' EXIT
rm -f "$out"/*.png
sheet=$work/styles.kws
cat > "$sheet" <<'KWS'
{VERSION 5 0 "Linux" "5.0" }
{USTYLETAB }
{SECT 0 {EXCHG {PARA 0 "" 0 "" {TEXT -1 22 "Some text to be styled" }}}}
KWS
export XDG_CONFIG_HOME=$work/config
# Settings of a program that has shown its introduction page before: no help window over the
# worksheet at the start.
mkdir -p "$XDG_CONFIG_HOME" && printf '[Options]\nLast Revision Startup=0\n' >> "$XDG_CONFIG_HOME/rezuru5.ini"
unset QT_QPA_PLATFORM
export LSAN_OPTIONS=suppressions=$here/../data/app/lsan.supp
fail=0

start() {
    "$program" "$sheet" -nosplash > "$out/wkelvo-$1.log" 2>&1 &
    pid=$!
    if ! window_named 120 "^Kelvo V Release 5$" > /dev/null; then
        echo "FAIL: the main frame did not appear ($1)"
        exit 1
    fi
    settle
    # The caret into the text paragraph.
    xdotool mousemove 100 115 click 1
    settle
}
# Waits for a dialog by its title; its size goes into w and h.
dialog() {
    local window
    window=$(window_named 30 "^$1\$" | head -1) || true
    if [[ -z $window ]]; then
        echo "FAIL: the dialog \"$1\" did not appear"
        exit 1
    fi
    settle
    read -r w h < <(xdotool getwindowgeometry --shell "$window" |
        awk -F= '/^WIDTH/ { w = $2 } /^HEIGHT/ { h = $2 } END { print w, h }')
}

start en
# 1: Format > Styles...
xdotool key --delay 150 alt+o s
dialog "Style Management"
shot 1-style-management
echo "style management: ${w}x${h}"
# 2: "~Character..." of the style management dialog.
xdotool key --delay 150 alt+c
dialog "Character Style"
shot 2-character-style
echo "character style: ${w}x${h}"
# Both closed, then 3: Format > Paragraph...
xdotool key --delay 300 Escape
settle
xdotool key --delay 300 Escape
settle
if xdotool search --name "^(Character Style|Style Management)\$" > /dev/null; then
    echo "FAIL: Escape left a style dialog open"
    fail=1
fi
xdotool key --delay 150 alt+o p
dialog "Paragraph Style"
shot 3-paragraph-style
echo "paragraph style: ${w}x${h}"
# The justification list drops down from its one line.
xdotool key --delay 200 alt+j F4
settle
shot 3-paragraph-style-justify-dropped
dropped=$(changed "$out/3-paragraph-style.png" "$out/3-paragraph-style-justify-dropped.png")
if [[ ${dropped:-0} -lt 500 ]]; then
    echo "FAIL: the justification list did not drop down ($dropped pixels changed)"
    fail=1
fi
xdotool key Escape
settle
xdotool key Escape
settle
stop

# 4: a Japanese user language, Format > Character...
export LANG=ja_JP.UTF-8
unset LC_ALL LC_CTYPE
start ja
xdotool key --delay 150 alt+o h
dialog "Character Style"
shot 4-character-style-japanese
echo "character style (Japanese): ${w}x${h}"
xdotool key Escape
settle
stop

ls "$out"/*.png
if [[ $fail -ne 0 ]]; then
    exit 1
fi
echo "style dialogs shown on the X11 screen"
