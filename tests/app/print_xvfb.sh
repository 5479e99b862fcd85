#!/usr/bin/env bash
# Printing in the real wkelvo under Xvfb (1280 x 1024, no window manager), driven with xdotool
# as a person would:
#  1. a worksheet of a dozen pages: File > Print Preview, then clicks on Zoom In, Dbl. Page and
#     Next Page (shots preview.png, zoom_in.png, double.png, next.png), Done; File > Print with
#     an output file typed into the print dialog (print_dialog.png); the PDF must have the
#     preview's twelve pages;
#  2. a long worksheet (200 pages for a sanitizer build, 1,000 for an optimised one): File >
#     Print, the program then run in short slices with SIGCONT and SIGSTOP; the progress dialog
#     is shot while the job runs (progress.png) and its Cancel clicked while the program is
#     stopped: "Print job aborted." shows (aborted.png), and no file and no temporary is left.
# Each step waits for what it needs to see (a window, its keyboard focus, a change on the
# screen, a file), not for a fixed time, so that a loaded machine makes the run slower but not
# wrong.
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
compare() { bounded 60 compare "$@"; }
rm -rf "$shots"
mkdir -p "$shots"
# The screen helpers' shot folder and scratch folder.
out=$shots
work=$(mktemp -d)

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
# The long job's pages: an optimised build prints 200 pages in about 0.3 s and 2,000 in 3 to
# 4 s, a sanitizer build 200 pages in about 20 s.  The program runs the job in slices of 50 ms
# the script gives it (step 2), of which the job has to outlast a few: some 25 pages each in
# an optimised build.
if bounded 30 ldd "$program" 2>/dev/null | grep -Eq 'lib(asan|tsan)\.'; then long_pages=200; else long_pages=1000; fi
worksheet $((long_pages * 52)) "$shots/long.kws"

export XDG_CONFIG_HOME=$shots/config
# Settings of a program that has shown its introduction page before: no help window over
# the worksheet at the start.
mkdir -p "$XDG_CONFIG_HOME" && printf '[Options]\nLast Revision Startup=0\n' > "$XDG_CONFIG_HOME/rezuru5.ini"
unset QT_QPA_PLATFORM
export LSAN_OPTIONS=suppressions=$(dirname "$0")/../data/app/lsan.supp
pid=
# A program stopped by step 2 is let run again first: a stopped process does not act on
# SIGTERM.
trap 'if [[ -n $pid ]]; then kill -CONT "$pid" 2>/dev/null; kill "$pid" 2>/dev/null; fi; rm -rf "$work"' EXIT

start() {
    "$program" "$1" -nosplash > "$shots/wkelvo_$(basename "$1" .kws).log" 2>&1 &
    pid=$!
    frame=$(window_named 60 "^Kelvo V Release 5$" | head -1) || true
    [[ -n $frame ]] || fail "the main frame did not appear"
    xdotool windowfocus "$frame" 2>/dev/null || true
    # The frame shows before a long worksheet is read and laid out, and keys sent meanwhile
    # may be lost (a run of a sanitizer build at a load of 26 found no print dialog within 30 s
    # of the long worksheet's keys): the keys wait until the program is idle.
    wait_idle "$pid" 120 || true
}
# The keys of a menu wait until the main frame holds the keyboard again: a dialog that closed
# gives it back.
frame_focused() { window_focused 60 "^Kelvo V Release 5$" > /dev/null || fail "the main frame did not take the keyboard $1"; }
# File > Exit (the worksheet is unchanged: no question), then the program must end.
stop() {
    frame_focused "for File > Exit"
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
geometry() { xdotool getwindowgeometry "$1" | awk '/Position/ { split($2, p, ","); x = p[1] } /Geometry/ { split($2, g, "x"); print x, p[2] + 0, g[1], g[2] }'; }

# Answers the print dialog once it holds the keyboard: the output file typed into its "Output
# file" field (shot $2), then Print.
answer_print_dialog() {
    window_focused 60 "^Print$" > /dev/null || { import -window root "$shots/no_print_dialog.png" || true; fail "no print dialog"; }
    xdotool key alt+f
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    settle
    shot "$2"
    xdotool key Return
}

# ---- 1. the preview and a print of twelve pages ----
start "$shots/dozen.kws"
xdotool key alt+f
sleep 0.5
xdotool key v
preview=$(window_named 30 "^Print Preview$" | head -1) || true
[[ -n $preview ]] || fail "no preview dialog"
# The buttons' centres, found on a shot ($1) of the preview: the row of the buttons' top edges
# is the row of the dialog's top 30 pixels with the most grey runs longer than 40 pixels; each
# run is a button.  False until the nine buttons are drawn.
preview_buttons() {
    read -r px py pw ph < <(geometry "$preview") || return 1
    read -r -a centres < <(convert "$shots/$1.png" -crop "${pw}x30+${px}+${py}" +repage -colorspace Gray txt:- |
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
    ((${#centres[@]} == 9))
}
centres=()
shot_until preview preview_buttons preview
preview_buttons preview || fail "found ${#centres[@]} button captions on the preview, not 9"
click_button() { xdotool mousemove $((px + centres[$1])) $((py + 20)) click 1; }
# More than 1,000 pixels of the preview changed from the shot $1 to the shot $2.
preview_changed() { [[ $(changed_in "$1" "$2" "${pw}x${ph}+${px}+${py}") -gt 1000 ]]; }
# A click on a button ($1) draws the preview anew, from the shot before ($2) to the shot after it
# ($3).
press_button() {
    click_button "$1"
    shot_until "$3" preview_changed "$2" "$3"
    preview_changed "$2" "$3" || fail "the preview did not change for the shot $3"
}
press_button 6 preview zoom_in      # Zoom In
press_button 4 zoom_in double       # Dbl. Page
press_button 2 double next          # Next Page
xdotool key Escape                  # Done
window_gone 30 "^Print Preview$" || fail "Done left the preview open"
frame_focused "after the preview"
xdotool key alt+f
sleep 0.5
xdotool key p
answer_print_dialog "$shots/dozen.pdf" print_dialog
# The file takes its name once it is whole.
wait_for 120 test -s "$shots/dozen.pdf" || fail "no dozen.pdf written"
pages=$(pdfinfo "$shots/dozen.pdf" | awk '/^Pages:/ { print $2 }')
[[ $pages == 12 ]] || fail "the dozen-page worksheet printed $pages pages"
stop

# ---- 2. the progress dialog of a long job, and its Cancel ----
# From the print dialog's Return on, the program runs in slices of a twentieth of a second
# (SIGCONT, SIGSTOP), and the script looks at the screen only while it is stopped: once the
# progress dialog shows, drawn, the program stays stopped while the script shoots the dialog and
# clicks its Cancel, and the click waits in its queue until it runs on, in the middle of the
# job.  However busy the machine, the job cannot end meanwhile.  Should it end all the same
# (the whole file is there then), the person tries again, three times.
run_slice() { kill -CONT "$pid"; sleep 0.05; kill -STOP "$pid"; }
# The progress dialog ($1) drawn: its grey over most of it, and the dark text of "Printing page
# <n>" at its top left.
progress_drawn() {
    import -window "$1" "$shots/progress.png" 2> /dev/null || return 1
    dialog_grey_covers "$shots/progress.png" 0.6 &&
        [[ $(convert "$shots/progress.png" -crop 50%x40%+0+0 +repage -fx 'r < 0.3 && g < 0.3 && b < 0.3 ? 1 : 0' \
             -format '%[fx:int(w*h*mean+0.5)]' info:) -gt 30 ]]
}
start "$shots/long.kws"
cancelled=0
for ((attempt = 1; attempt <= 3 && !cancelled; attempt++)); do
    rm -f "$shots/job.pdf" "$shots/progress.png"
    frame_focused "for File > Print"
    xdotool key alt+f
    sleep 0.5
    xdotool key p
    answer_print_dialog "$shots/job.pdf" print_dialog_long
    kill -STOP "$pid"
    progress=
    deadline=$((SECONDS + 120))
    while ((SECONDS < deadline)) && [[ ! -e $shots/job.pdf ]]; do
        [[ -n $progress ]] || progress=$(xdotool search --onlyvisible --name "^PDF file\$" 2>/dev/null | head -1) || true
        [[ -n $progress ]] && progress_drawn "$progress" && break
        run_slice
    done
    # Cancel sits in the middle of the dialog's width, at 43 of its 60 units of height.  The
    # dialog is gone when the job ended in the last slice: then there is no place to click.
    if [[ -n $progress && ! -e $shots/job.pdf ]] && read -r gx gy gw gh < <(geometry "$progress") && [[ -n $gh ]]; then
        xdotool mousemove $((gx + gw / 2)) $((gy + gh * 43 / 60)) click 1 || true
    fi
    kill -CONT "$pid"
    if [[ -z $progress && ! -e $shots/job.pdf ]]; then
        import -window root "$shots/no_progress_dialog.png" || true
        fail "no progress dialog"
    fi
    # The message "Print job aborted." in a box of its own, or the whole file.
    aborted_or_printed() { [[ -e $shots/job.pdf ]] || xdotool search --onlyvisible --name "^Error\$" > /dev/null 2>&1; }
    wait_for 120 aborted_or_printed || fail "neither a message nor a file after the Cancel"
    if [[ -e $shots/job.pdf ]]; then
        echo "print: attempt $attempt: the job ended before its Cancel" >&2
        continue
    fi
    cancelled=1
    settle
    shot aborted
    window_focused 60 "^Error\$" > /dev/null || fail "the message after the Cancel did not take the keyboard"
    xdotool key Return   # OK on the message
    window_gone 60 "^Error\$" || fail "Return left the message open"
    settle
    shot after_ok
done
((cancelled)) || fail "the job ended before its Cancel three times"
[[ ! -e $shots/job.pdf ]] || fail "the cancelled job left its file"
if ls -A "$shots" | grep -q '^\.job\.pdf\.'; then fail "a temporary was left"; fi
stop
echo "print: a dozen pages previewed and printed ($pages pages), a $long_pages-page job cancelled; shots in $shots"
