#!/usr/bin/env bash
# Printing in the real wkelvo under Xvfb (1280 x 1024, no window manager), driven with xdotool
# as a person would:
#  1. a worksheet of a dozen pages: File > Print Preview, then clicks on Zoom In, Dbl. Page and
#     Next Page (shots preview.png, zoom_in.png, double.png, next.png), Done; File > Print with
#     an output file typed into the print dialog (print_dialog.png); the PDF must have the
#     preview's twelve pages;
#  2. a long worksheet (200 pages for a sanitizer build, 2,000 for an optimised one): File >
#     Print; the progress dialog is shot while the job runs (progress.png) and its Cancel
#     clicked: "Print job aborted." shows (aborted.png), and no file and no temporary is left.
# Every call of an outside program is bounded in time (`bounded`): one that hangs fails the
# run with its name instead of holding it until ctest's limit.
#   print_xvfb.sh <wkelvo> <shots folder>
set -euo pipefail
program=$(realpath "$1")
shots=$(realpath -m "$2")
if [[ ${KELVO_PRINT_INSIDE:-} != 1 ]]; then
    export KELVO_PRINT_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$program" "$shots"
fi
fail() { echo "print: $*" >&2; exit 1; }
source "$(dirname "$0")/xvfb_screen.sh"
# Runs an outside program for at most $1 seconds; one that has not returned by then is
# reported (on standard error) and answers failure.
bounded() {
    local limit=$1 rc=0
    shift
    timeout -k 5 "$limit" "$@" || rc=$?
    ((rc != 124 && rc != 137)) || echo "print: $1 did not return within $limit s: $*" >&2
    return $rc
}
# The X tools as this script and the screen helpers call them, each call bounded.
xdotool() { bounded 20 xdotool "$@"; }
import() { bounded 30 import "$@"; }
convert() { bounded 60 convert "$@"; }
pdfinfo() { bounded 30 pdfinfo "$@"; }
rm -rf "$shots"
mkdir -p "$shots"

# A worksheet of one-line inputs "a<i>:=<i>;" (about 52 to a page).
worksheet() {
    {
        printf '{VERSION 5 0 "Linux" "5.0" }\n{USTYLETAB }\n{SECT 0 '
        for ((i = 1; i <= $1; i++)); do
            t="a$i:=$i;"
            printf '{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 %d "%s" }}}\n' "${#t}" "$t"
        done
        printf '}\n'
    } > "$2"
}
worksheet 600 "$shots/dozen.kws"
# The long job's pages.  Its Cancel must be reached while it runs: the script finds the
# progress dialog, reads its place, shoots it and clicks, which takes a second or two on a
# loaded machine.  An optimised build prints 200 pages in about 0.3 s (the dialog showed for
# 0.2 to 0.3 s at a load of 12) and 2,000 pages in 3 to 4 s; a sanitizer build takes about
# 20 s for 200 pages, and much longer for 2,000.
if bounded 30 ldd "$program" 2>/dev/null | grep -Eq 'lib(asan|tsan)\.'; then long_pages=200; else long_pages=2000; fi
worksheet $((long_pages * 52)) "$shots/long.kws"

export XDG_CONFIG_HOME=$shots/config
# Settings of a program that has shown its introduction page before: no help window over
# the worksheet at the start.
mkdir -p "$XDG_CONFIG_HOME" && printf '[Options]\nLast Revision Startup=0\n' > "$XDG_CONFIG_HOME/rezuru5.ini"
unset QT_QPA_PLATFORM
export LSAN_OPTIONS=suppressions=$(dirname "$0")/../data/app/lsan.supp
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null || true' EXIT

start() {
    "$program" "$1" -nosplash > "$shots/wkelvo_$(basename "$1" .kws).log" 2>&1 &
    pid=$!
    frame=$(window_named 60 "^Kelvo V Release 5$" | head -1) || true
    [[ -n $frame ]] || fail "the main frame did not appear"
    xdotool windowfocus "$frame" 2>/dev/null || true
    sleep 2
    # The frame shows before a long worksheet is read and laid out, and keys sent meanwhile
    # may be lost (a run of a sanitizer build at a load of 26 found no print dialog within 30 s
    # of the long worksheet's keys).  The program is ready once it has used no processor time
    # for a second (waited for at most two minutes).
    local end=$((SECONDS + 120)) last= now
    while ((SECONDS < end)); do
        now=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null) || break
        [[ $now != "$last" ]] || break
        last=$now
        sleep 1
    done
}
# File > Exit (the worksheet is unchanged: no question), then the program must end.
stop() {
    xdotool key alt+f
    sleep 0.5
    xdotool key x
    # A sanitizer build takes its time over its checks at the end.
    for ((i = 0; i < 300; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid"
        fail "the program did not end after File > Exit"
    fi
    wait "$pid" 2>/dev/null || true
    pid=
}
shot() { sleep "${2:-0.8}"; import -window root "$shots/$1.png"; }
# The window of that exact name, waiting at most 30 seconds.
find_window() { window_named 30 "^$1\$" | head -1; }
geometry() { xdotool getwindowgeometry "$1" | awk '/Position/ { split($2, p, ","); x = p[1] } /Geometry/ { split($2, g, "x"); print x, p[2] + 0, g[1], g[2] }'; }

# Answers the print dialog: the output file typed into its "Output file" field, then Print.
answer_print_dialog() {
    find_window Print > /dev/null || { import -window root "$shots/no_print_dialog.png" || true; fail "no print dialog"; }
    sleep 0.5
    xdotool key alt+f
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    shot "$2" 0.3
    xdotool key Return
}

# ---- 1. the preview and a print of twelve pages ----
start "$shots/dozen.kws"
xdotool key alt+f
sleep 0.5
xdotool key v
preview=$(find_window "Print Preview") || true
[[ -n $preview ]] || fail "no preview dialog"
shot preview 1.5
read -r px py pw ph < <(geometry "$preview")
# The buttons' centres, found on the shot: the row of the buttons' top edges is the row of the
# dialog's top 30 pixels with the most grey runs longer than 40 pixels; each run is a button.
read -r -a centres < <(convert "$shots/preview.png" -crop "${pw}x30+${px}+${py}" +repage -colorspace Gray txt:- |
    awk -F'[ ,:()]+' '/^[0-9]/ { dark[$2, $1] = ($4 < 215) }
        END {
            best = 0
            for (y = 0; y < 30; y++) {
                n = 0; line = ""; run = 0
                for (x = 0; x <= '"$pw"'; x++) {
                    if (dark[y, x]) { run++; continue }
                    if (run > 40) { n++; line = line sprintf("%d ", x - run / 2) }
                    run = 0
                }
                if (n > best) { best = n; out = line }
            }
            print out
        }')
((${#centres[@]} == 9)) || fail "found ${#centres[@]} button captions on the preview, not 9"
click_button() { xdotool mousemove $((px + centres[$1])) $((py + 20)) click 1; }
click_button 6; shot zoom_in        # Zoom In
click_button 4; shot double         # Dbl. Page
click_button 2; shot next           # Next Page
xdotool key Escape                  # Done
sleep 1
xdotool key alt+f
sleep 0.5
xdotool key p
answer_print_dialog "$shots/dozen.pdf" print_dialog
for ((i = 0; i < 100; i++)); do [[ -s $shots/dozen.pdf ]] && break; sleep 0.2; done
sleep 1
pages=$(pdfinfo "$shots/dozen.pdf" | awk '/^Pages:/ { print $2 }')
[[ $pages == 12 ]] || fail "the dozen-page worksheet printed $pages pages"
stop

# ---- 2. the progress dialog of a long job, and its Cancel ----
# The dialog is looked for without pauses, shot alone (a small window is quick to read), and
# its Cancel clicked at once.  On a busy machine the job may still end first (the whole file is
# there then); the person tries again, three times.
start "$shots/long.kws"
cancelled=0
for ((attempt = 1; attempt <= 3 && !cancelled; attempt++)); do
    rm -f "$shots/job.pdf"
    xdotool key alt+f
    sleep 0.5
    xdotool key p
    answer_print_dialog "$shots/job.pdf" print_dialog_long
    # Looked for without pauses, for at most 60 s: on a loaded machine one search can take a
    # tenth of a second, so a count of tries is no bound; three runs of a sanitizer build
    # beside the sanitizer tests, at a load of 26 to 30, found no dialog within 20 s.
    progress=
    deadline=$((SECONDS + 60))
    while ((SECONDS < deadline)); do
        progress=$(xdotool search --onlyvisible --name "^PDF file\$" 2>/dev/null | head -1) || true
        [[ -n $progress || -e $shots/job.pdf ]] && break
    done
    if [[ -n $progress ]]; then
        # The dialog may have gone meanwhile (the job ended): then there is no place to click.
        if read -r gx gy gw gh < <(geometry "$progress") && [[ -n $gh ]]; then
            import -window "$progress" "$shots/progress.png" || true
            # Cancel sits in the middle of the dialog's width, at 43 of its 60 units of height.
            xdotool mousemove $((gx + gw / 2)) $((gy + gh * 43 / 60)) click 1 || true
        fi
    fi
    sleep 1.5
    if [[ -e $shots/job.pdf ]]; then
        echo "print: attempt $attempt: the job ended before its Cancel" >&2
        continue
    fi
    [[ -n $progress ]] || { import -window root "$shots/no_progress_dialog.png" || true; fail "no progress dialog"; }
    cancelled=1
    import -window root "$shots/aborted.png"
    xdotool key Return   # OK on the message
    shot after_ok 0.5
done
((cancelled)) || fail "the job ended before its Cancel three times"
if ls -A "$shots" | grep -q '^\.job\.pdf\.'; then fail "a temporary was left"; fi
stop
echo "print: a dozen pages previewed and printed ($pages pages), a $long_pages-page job cancelled; shots in $shots"
