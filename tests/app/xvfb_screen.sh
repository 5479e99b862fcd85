# Screen helpers of the Xvfb scripts that drive the real program, sourced after they set `out`
# (the shot folder) and `work` (a scratch folder), or before they call `screen_run`, which sets
# both.

# A shot of the whole screen into the shot folder.
shot() { import -window root "$out/$1.png"; }
# How many pixels differ between two images.
changed() { local n; n=$(compare -metric AE "$1" "$2" null: 2>&1 || true); echo "${n%% *}"; }
# How many pixels differ between two shots (by name) inside a rectangle (WxH+X+Y).
changed_in() {
    convert "$out/$1.png" -crop "$3" +repage "$work/a.png"
    convert "$out/$2.png" -crop "$3" +repage "$work/b.png"
    changed "$work/a.png" "$work/b.png"
}
# A click of the button (default the left) at a screen point, then a pause (default 0.8 s).
click() { xdotool mousemove "$1" "$2" click "${3:-1}"; sleep "${4:-0.8}"; }
# Runs a check (a command and its arguments) every quarter second until it holds: false when it
# still does not hold after $1 seconds.  Runs wait on what they need to see, not for a fixed
# time, so that a loaded machine makes them slower but not wrong.
wait_for() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.25
    done
}
# Prints the ids of the windows whose title matches a pattern ($2), waiting at most $1 seconds
# for one: false when none showed.  xdotool's own `search --sync` ends with an X error when a
# window it looks at closes under it, as menus and dialogs do; this asks again instead.
window_named() {
    local end=$((SECONDS + $1)) ids
    while true; do
        ids=$(xdotool search --name "$2" 2>/dev/null) || true
        if [[ -n $ids ]]; then
            echo "$ids"
            return 0
        fi
        ((SECONDS < end)) || return 1
        sleep 0.25
    done
}
# Prints the id of the window whose title matches a pattern ($2) once it holds the keyboard
# focus, waiting at most $1 seconds: false when none did.  Keys pressed then go to it; pressed
# before, they go to the window that had the focus, behind a new dialog that blocks it.
window_focused() {
    local end=$((SECONDS + $1)) id
    while true; do
        id=$(xdotool getwindowfocus 2>/dev/null) || true
        if [[ -n $id ]] && xdotool search --onlyvisible --name "$2" 2>/dev/null | grep -qx "$id"; then
            echo "$id"
            return 0
        fi
        ((SECONDS < end)) || return 1
        sleep 0.25
    done
}
# Waits until no window whose title matches a pattern ($2) shows, at most $1 seconds: false
# when one still does.
window_gone() {
    local end=$((SECONDS + $1))
    while xdotool search --onlyvisible --name "$2" > /dev/null 2>&1; do
        ((SECONDS < end)) || return 1
        sleep 0.25
    done
}
# Waits until the worksheet window of a main frame at its first place shows, at most two
# minutes: false when its title bar's blue did not show.  `settle` ends once the screen is still
# for a quarter of a second, which a program a busy machine holds back can give before it draws
# its first worksheet window; a click meant for that window would then be lost.
worksheet_window_shown() { wait_for 120 title_bar_shown; }
# A worksheet window's title bar shows blue in more than $2 pixels of the screen's rectangle $1
# (default: the first worksheet window's, at its first place).
title_bar_shown() {
    import -window root -crop "${1:-60x6+60+90}" "$work/title.png"
    [[ $(convert "$work/title.png" -fx 'b > 0.6 && r < 0.4 ? 1 : 0' -format '%[fx:int(w*h*mean+0.5)]' info:) -gt ${2:-300} ]]
}
# The dialogs' grey covers more than a share ($2, 0 to 1) of an image ($1), or of its rectangle
# $3: a dialog drawn there.
dialog_grey_covers() {
    [[ $(convert "$1" ${3:+-crop "$3" +repage} -fx 'abs(r - 0.937) < 0.02 && abs(g - r) < 0.01 && abs(b - r) < 0.01 ? 1 : 0' \
         -format "%[fx:mean > $2]" info:) == 1 ]]
}
# Waits until a process ($1) has used no processor time for a second, at most $2 seconds
# (default 120): the program has then read and laid out what it was given and drawn it.  False
# when it is still busy then or has ended.
wait_idle() {
    local end=$((SECONDS + ${2:-120})) last= now
    while ((SECONDS < end)); do
        now=$(awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null) || return 1
        [[ $now == "$last" ]] && return 0
        last=$now
        sleep 1
    done
    return 1
}
# Types a statement ($1) into the worksheet and runs it with Return, then waits (two minutes at
# most) until more than $2 pixels (default 2000) of the screen have changed and the screen has
# settled: false when nothing of that size showed.
run_statement() {
    xdotool type --delay 20 "$1"
    import -window root "$work/typed.png"
    xdotool key Return
    wait_for 120 changed_since_typed "${2:-2000}" || return 1
    settle
}
# Types a statement ($1) into the worksheet of a main frame at its first place and runs it with
# Return, then waits (two minutes at most) until the kernel is done with it: the context bar's
# field, which shows the caret's line, is empty again (the caret went on to a new input) or gone
# (a help window the statement opened is in front), and the tool bar's Interrupt button is no
# longer red.  Keys typed while the kernel computes do nothing, so a statement typed before the
# one before it is done loses its keys.  The field showing the typed text first means the
# program has the keys, and Return comes after them.
enter_statement() {
    xdotool type --delay 5 "$1"
    wait_for 120 context_field_has_text || return 1
    xdotool key Return
    wait_for 120 statement_done || return 1
    settle
}
statement_done() { ! context_field_has_text && ! kernel_busy; }
# The field is there when most of its place is white, and has text when some of it is not.
context_field_has_text() {
    import -window root -crop 600x14+245+58 "$work/field.png"
    local other
    other=$(convert "$work/field.png" -fill black +opaque white -fill white -opaque white \
            -format '%[fx:int(w*h*(1-mean)+0.5)]' info:)
    ((other > 20 && other < 600 * 14 / 2))
}
kernel_busy() {
    import -window root -crop 24x24+312+22 "$work/interrupt.png"
    [[ $(convert "$work/interrupt.png" -fx 'r>0.6 && g<0.35 && b<0.35 ? 1 : 0' \
         -format '%[fx:int(w*h*mean+0.5)]' info:) -gt 20 ]]
}
changed_since_typed() {
    import -window root "$work/now.png"
    [[ $(changed "$work/typed.png" "$work/now.png") -gt $1 ]]
}
# Waits until the screen stops changing (the blinking caret aside), at most 10 s.  With
# `settle_area` set (WxH+X+Y) only that part of the screen is watched; without it the whole
# screen but the free-memory field of the status bar of a main frame at its first place
# (`settle_ignore`, the corners of a rectangle): the program writes the machine's free memory
# there whenever it is idle, so on a busy machine that field never stops changing.
settle_ignore=${settle_ignore-770,626 895,648}
settle() {
    local crop=() mask=() n
    if [[ -n ${settle_area:-} ]]; then
        crop=(-crop "$settle_area")
    elif [[ -n $settle_ignore ]]; then
        mask=(-fill black -draw "rectangle $settle_ignore")
    fi
    import -window root "${crop[@]}" "$work/a.png"
    for ((try = 0; try < 40; try++)); do
        sleep 0.25
        import -window root "${crop[@]}" "$work/b.png"
        n=$(convert "$work/a.png" "$work/b.png" "${mask[@]}" -metric AE -compare -format "%[distortion]" info: 2>/dev/null ||
            true)
        [[ $n =~ ^[0-9]+$ ]] && ((n <= 64)) && return
        mv "$work/b.png" "$work/a.png"
    done
}
# Takes the shot $1 every quarter second until a check (the further arguments, which may look at
# that shot) holds, at most two minutes, then again once the screen has settled: the kernel's
# answers and the drawing they start take their own time, which a loaded machine stretches.
# The caller's own checks then run on the last shot and fail there when the wait ran out.
shot_until() {
    local name=$1
    shift
    wait_for 120 shot_and_check "$name" "$@" || true
    settle
    shot "$name"
}
shot_and_check() { shot "$1"; "${@:2}"; }
# File > Save of a worksheet never saved: its name typed into the Save As dialog once that shows;
# waits until the file ($1) is written and keeps a copy in $out.  The program writes a worksheet
# to a temporary file that then takes the name, so a file that is there is whole.
# On a busy machine the menu can open after the click meant for its item: then Escape closes
# whatever opened and the menu is tried again, three times at most.
save_new_worksheet() {
    local try shown=
    for ((try = 0; try < 3; try++)); do
        click 23 10
        click 50 80 1 0.2
        if window_named 20 "^Save As$" > /dev/null; then
            shown=1
            break
        fi
        xdotool key Escape
        sleep 1
    done
    [[ -n $shown ]] || fail "File > Save showed no Save As dialog"
    settle
    xdotool type --delay 20 "$1"
    xdotool key Return
    wait_for 60 test -s "$1" || fail "the Save As dialog did not write $1"
    settle
    cp "$1" "$out/$(basename "$1")"
}
# Starts the program (its path the first argument, further arguments passed on, e.g. a worksheet
# to open) with a fresh configuration in $work/config, to which the lines of `screen_ini` are
# added when it is set, and the tests' leak suppressions ($here is the script folder), keeps its
# process id in `pid` for the caller's EXIT trap and waits for the main frame: false when it did
# not appear in two minutes.
start_wkelvo() {
    mkdir -p "$work/config"
    export XDG_CONFIG_HOME=$work/config
    # Settings of a program that has shown its introduction page before: no help window over
    # the worksheet at the start.
    printf '[Options]\nLast Revision Startup=0\n%s' "${screen_ini:-}" > "$XDG_CONFIG_HOME/rezuru5.ini"
    unset QT_QPA_PLATFORM
    export LSAN_OPTIONS=suppressions=$here/../data/app/lsan.supp
    "$1" "${@:2}" -nosplash > "$out/wkelvo.log" 2>&1 &
    pid=$!
    # A program that ended at start-up is reported at once, with the end of its output.
    local end=$((SECONDS + 120))
    until window_named 1 "^Kelvo V Release 5$" > /dev/null; do
        if ! kill -0 "$pid" 2> /dev/null; then
            echo "the program ended at start-up:" >&2
            tail -n 5 "$out/wkelvo.log" >&2
            return 1
        fi
        ((SECONDS < end)) || return 1
    done
}

# Prints the path of a copy of the program (its path the argument) in an installation of its own
# under $work/install, which shares every folder of the build but the help database: the help
# pages a test stores are then the only ones the program finds.
program_without_help() {
    local build
    build=$(cd "$(dirname "$1")/.." && pwd)
    mkdir -p "$work/install/app"
    for entry in "$build"/*; do
        case $(basename "$entry") in app | kwshelp) ;; *) ln -s "$entry" "$work/install/" ;; esac
    done
    cp "$1" "$work/install/app/"
    echo "$work/install/app/$(basename "$1")"
}

# The start of a screen run of the program in the build folder ($1, default build/release), for
# the run named $2: the script runs itself again inside a fresh Xvfb of 1280 x 1024; there `out`
# is <build>/<name>_shots emptied, `work` a scratch folder removed at the end with the program,
# and `fail` ends the run with its reason.  `screen_run` then starts the program with no worksheet
# (`screen_start`); a run that starts it otherwise calls `screen_setup` and `screen_start` itself.
screen_setup() {
    build=${1:-build/release}
    run_name=$2
    fail() { echo "$run_name: $*" >&2; exit 1; }
    program=$build/app/wkelvo
    [[ -x $program ]] || { echo "$run_name: $program is not built" >&2; exit 1; }
    # The server runs with -noreset (so do the other runs' servers): without it, it resets when
    # its last client goes, and a program started again at that moment cannot connect.
    if [[ ${KELVO_SCREEN_RUN_INSIDE:-} != 1 ]]; then
        export KELVO_SCREEN_RUN_INSIDE=1
        exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$build"
    fi
    out=$(realpath -m "$build/${run_name}_shots")
    rm -rf "$out"
    mkdir -p "$out"
    here=$(cd "$(dirname "$0")" && pwd)
    work=$(mktemp -d)
    pid=
    # The program is killed and waited for before its folder goes: a program still ending
    # (writing its settings into $work/config) made the removal fail and the run end with 1.
    trap 'if [[ -n $pid ]]; then kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
}

# Starts the program (arguments passed on), its main frame focused (`window`).
screen_start() {
    start_wkelvo "$program" "$@" || fail "no main frame"
    window=$(window_named 10 "^Kelvo V Release 5$" | head -1)
    xdotool windowfocus "$window" 2>/dev/null || true
    # The worksheet window shows after the main frame, and a busy machine can hold the screen
    # still in between (the frame drawn, the worksheet not yet): the program has loaded and
    # drawn what it shows once it has used no processor time for a second.
    wait_idle "$pid" 60 || true
    settle
}

# `screen_run` with a third argument starts the program on a copy in `work` of that worksheet.
screen_run() {
    screen_setup "$1" "$2"
    if [[ -n ${3:-} ]]; then
        cp "$3" "$work/"
        screen_start "$work/$(basename "$3")"
    else
        screen_start
    fi
}
