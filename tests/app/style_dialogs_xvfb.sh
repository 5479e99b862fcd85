#!/usr/bin/env bash
# The style dialogs of the real program under a virtual X server, driven with xdotool as a
# person would, with a screenshot of each (in <build>/style_dialogs_demo/):
#   1 Format > Styles... shows the style management dialog;
#   2 its "~Character..." shows the character style dialog (new style, named mode);
#   3 both closed, Format > Paragraph... shows the paragraph style dialog;
#   4 with a Japanese user language, Format > Character... shows the character style dialog
#     with the Japanese interface font on the face and name edits.
#
#   bash tests/app/style_dialogs_xvfb.sh [build folder]      (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
program=$build/app/wkelvo
[[ -x $program ]] || { echo "style dialogs demo: $program is not built" >&2; exit 1; }
if [[ ${KELVO_STYLES_INSIDE:-} != 1 ]]; then
    export KELVO_STYLES_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build"
fi
out=$(realpath -m "$build/style_dialogs_demo")
rm -rf "$out"
mkdir -p "$out"
sheet=$out/styles.kws
cat > "$sheet" <<'KWS'
{VERSION 5 0 "Linux" "5.0" }
{USTYLETAB }
{SECT 0 {EXCHG {PARA 0 "" 0 "" {TEXT -1 22 "Some text to be styled" }}}}
KWS
export XDG_CONFIG_HOME=$out/config
unset QT_QPA_PLATFORM
export LSAN_OPTIONS=suppressions=$PWD/tests/data/app/lsan.supp
pid=
trap '[[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null || true' EXIT
shot() { sleep 1; import -window root "$out/$1.png"; echo "Screenshot: $out/$1.png"; }
start() {
    "$program" "$sheet" -nosplash > "$out/wkelvo-$1.log" 2>&1 &
    pid=$!
    local window
    window=$(timeout 120 xdotool search --sync --name "^Kelvo V Release 5$" | head -1)
    [[ -n $window ]] || { echo "style dialogs demo: no main frame" >&2; exit 1; }
    sleep 2
    # The caret into the text paragraph.
    xdotool mousemove ${TEXT_X:-100} ${TEXT_Y:-115} click 1
    sleep 0.5
}
waitfor() { timeout 30 xdotool search --sync --name "^$1\$" > /dev/null; sleep 0.5; }

start en
# 1: Format > Styles...
xdotool key --delay 150 alt+o s
waitfor "Style Management"
shot 1-style-management
# 2: "~Character..." of the style management dialog.
xdotool key --delay 150 alt+c
waitfor "Character Style"
shot 2-character-style
# Both closed, then 3: Format > Paragraph...
xdotool key --delay 300 Escape
sleep 0.5
xdotool key --delay 300 Escape
sleep 0.5
xdotool key --delay 150 alt+o p
waitfor "Paragraph Style"
shot 3-paragraph-style
xdotool key Escape
sleep 0.5
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

# 4: a Japanese user language, Format > Character...
export LANG=ja_JP.UTF-8
unset LC_ALL LC_CTYPE
start ja
xdotool key --delay 150 alt+o h
waitfor "Character Style"
shot 4-character-style-japanese
xdotool key Escape
kill -KILL "$pid" 2>/dev/null || true
