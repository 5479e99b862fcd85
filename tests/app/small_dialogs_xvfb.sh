#!/usr/bin/env bash
# The hyperlink, bookmark, Find, About and LaTeX options dialogs of the real program on an X11
# display under Xvfb, driven with xdotool as a person would, each kept as a shot in the artefact
# folder:
#   1 a word of text marked with a double-click, its context menu's "Con~vert to" > "Hyperlink...";
#   2 View > Bookmarks > Edit Bookmark...;
#   3 Edit > Find...;
#   4 Help > About Kelvo...;
#   5 File > Export As > LaTeX..., a file named in the file dialog, then the LaTeX options
#     (cancelled: no file is written);
#   6 with a Japanese user language, the hyperlink dialog again.
#   small_dialogs_xvfb.sh <wkelvo> <artefact folder>
set -euo pipefail
program=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z ${SMALL_DIALOGS_UNDER_XVFB:-} ]]; then
    mkdir -p "$out"
    SMALL_DIALOGS_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$program" "$out"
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
sheet=$work/links.kws
cat > "$sheet" <<'KWS'
{VERSION 5 0 "Linux" "5.0" }
{USTYLETAB }
{SECT 0 {EXCHG {PARA 0 "" 0 "" {TEXT -1 27 "Convert this word to a link" }}}}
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
}
# A menu of the main frame's bar opened with a click (x of its title), then the mnemonics.
menu() {
    xdotool mousemove "$1" 10 click 1
    sleep 0.5
    shift
    xdotool key --delay 300 "$@"
}
# Waits for a dialog by its title.
dialog() {
    if ! window_named 30 "^$1\$" > /dev/null; then
        echo "FAIL: the dialog \"$1\" did not appear"
        shot "missing-$2"
        exit 1
    fi
    settle
    shot "$2"
    echo "shown: $1 ($2.png)"
}
# A word of the text marked with a double-click, then its context menu's Convert to >
# Hyperlink....
convert_word() {
    xdotool mousemove ${WORD_X:-80} ${WORD_Y:-115} click --repeat 2 --delay 80 1
    settle
    xdotool click 3
    settle
    xdotool key --delay 200 v Return
}

start en
convert_word
dialog "HyperLink Properties" 1-hyperlink
xdotool key Escape
settle
menu 111 b e
dialog "Add or Modify BookMark" 2-bookmark
xdotool key Escape
settle
menu 65 f
dialog "Find" 3-find
# Its Cancel hides it (at 168, 57 of its 212 x 71 units).
find_window=$(window_named 10 "^Find\$" | head -1)
eval "$(xdotool getwindowgeometry --shell "$find_window")"
xdotool mousemove $((X + WIDTH * 168 / 212)) $((Y + HEIGHT * 57 / 71)) click 1
settle
menu 527 a
dialog "About Kelvo V" 4-about
xdotool key Return
settle
menu 23 e l
sleep 2
settle
shot 5-export-file-dialog
xdotool type --delay 20 "$work/out.tex"
xdotool key Return
dialog "LaTeX Options" 5-latex-options
xdotool key Escape
settle
if [[ -e $work/out.tex ]]; then
    echo "FAIL: the cancelled LaTeX export wrote $work/out.tex"
    fail=1
fi
stop

export LANG=ja_JP.UTF-8
unset LC_ALL LC_CTYPE
start ja
convert_word
dialog "HyperLink Properties" 6-hyperlink-japanese
xdotool key Escape
settle
stop

if [[ $fail -ne 0 ]]; then
    exit 1
fi
echo "five dialogs shown on the X11 screen"
