#!/usr/bin/env bash
# Runs sheet_dialogs_demo under Xvfb once for each of the six dialogs (fill, spreadsheet
# properties, row height, column width, 2-D and 3-D axis ranges) and drives each as a person
# would with xdotool: clicks a direction or a range button, types a step, a size or a bound,
# picks a cell colour from the list with the keyboard, then takes a screenshot (ImageMagick's
# import, kept in the artefact folder) and clicks OK.  Checks the values the dialog hands back.
#   sheet_dialogs_xvfb.sh <path of sheet_dialogs_demo> <artefact folder>
set -euo pipefail
[[ -n ${SHEETDLG_TRACE:-} ]] && set -x
demo=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z ${SHEETDLG_UNDER_XVFB:-} ]]; then
    mkdir -p "$out"
    SHEETDLG_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$demo" "$out"
fi

work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/out" "$work/err" 2>/dev/null; exit 1; }
shot() { import -window root "$out/$1.png"; }

# The middle of a control the demo reported: "x y".
centre() {   # class id
    awk -v c="$1" -v i="$2" '$1 == "CTRL" && $2 == c && $3 == i { print int($4 + $6 / 2), int($5 + $7 / 2) }' "$work/out"
}
click_on() {   # class id
    local p
    p=$(centre "$1" "$2")
    [[ -n $p ]] || fail "no $1 $2 reported"
    xdotool mousemove $p click 1
    sleep 0.3
}
type_into() {   # class id text
    click_on "$1" "$2"
    xdotool key ctrl+a
    xdotool type --delay 30 -- "$3"
    sleep 0.3
}
start() {   # dialog
    : > "$work/out"
    QT_QPA_PLATFORM=xcb LSAN_OPTIONS=suppressions=$here/../data/app/lsan.supp \
        "$demo" "$1" > "$work/out" 2> "$work/err" & pid=$!
    for _ in $(seq 1 100); do grep -q '^READY' "$work/out" && break; sleep 0.1; done
    grep -q '^READY' "$work/out" || fail "the $1 dialog did not open"
    sleep 1
}
finish() {   # dialog expected-result-pattern
    click_on "$3" "$4"
    for _ in $(seq 1 50); do grep -q '^RESULT' "$work/out" && break; sleep 0.1; done
    wait $pid || fail "the $1 demo did not end cleanly"
    pid=
    local r
    r=$(grep '^RESULT' "$work/out" || true)
    [[ $r =~ $2 ]] || fail "$1: $r does not match $2"
    echo "$1: $r"
}

start fill
click_on RadioButton 102
type_into Edit 105 "2.5"
type_into Edit 106 "20"
shot fill
finish fill '^RESULT 1 direction 2 step 2.5 stop 20 given 1$' OKButton 1

start properties
click_on ListBox 109
xdotool key Home
for _ in $(seq 1 10); do xdotool key Down; done   # "*", then ten colours down: Dark Green
sleep 0.5
shot properties
finish properties '^RESULT 1 alignment 2 digits 10 decimals 2 evaluation 1 kind 1 colour 0 128 0$' OKButton 1

start row
type_into NumericField 100 "120"
shot row_height
finish row '^RESULT 1 value 120$' OKButton 1

start column
type_into NumericField 100 "75"
shot column_width
finish column '^RESULT 1 value 75$' OKButton 1

start axis
click_on RadioButton 102
type_into Edit 103 "-Pi/2"
shot axis_ranges
finish axis '^RESULT 1 x 0 "[^"]*Pi[^"]*" "10" y 1 ' OKButton 112

start axis3d
click_on RadioButton 116
type_into Edit 119 "2*Pi"
shot axis_ranges_3d
finish axis3d '^RESULT 1 x 1 .* z 0 "-10" "[^"]*Pi[^"]*"$' OKButton 112

echo "six dialogs driven on the X11 screen with xdotool; shots in $out"
