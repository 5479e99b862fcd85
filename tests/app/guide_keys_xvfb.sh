#!/usr/bin/env bash
# Every key of the user guide's key table, driven with xdotool on the worksheet program under
# Xvfb (1280 x 1024) as a person presses it, without a window manager or under openbox.  The run
# reads the table (docs/user-guide.md, "## Keys"), splits each row's first column into its keys
# and runs the check of each key by its name; a key the run has no check for fails the run, so
# that the guide lists no key that nothing tries.  Each check opens a fresh worksheet with
# Ctrl+O, presses the key, saves with Ctrl+S and reads the saved worksheet back with
# worksheet_outline (or looks at the clipboard, the screen or the windows shown), then closes it
# with Ctrl+W; Ctrl+Q ends the run.  Shots <key>.png stay in the artefact folder.  Between the
# steps the run waits, each wait bounded, for what the next step needs: a dialog shown and holding
# the focus, the saved file replaced, the worksheet shown or gone, the screen changed and settled,
# the clipboard filled.  A key needs no pause of its own: the program handles the events sent to
# one window in the order they were sent.  With GUIDE_KEYS_PART=k/n in the environment the run
# checks the table's keys k, k + n, k + 2n, ... (counting from 1) on a program of its own, so that
# n runs share the table.
#   guide_keys_xvfb.sh <wkelvo> <worksheet_outline> <user-guide.md> <artefact folder> [openbox]
set -euo pipefail
[[ -n ${KEYS_TRACE:-} ]] && set -x
program=$(realpath "$1")
outline=$(realpath "$2")
guide=$(realpath "$3")
out=$(realpath -m "$4")
wm=${5:-}
if [[ -z ${GUIDE_KEYS_UNDER_XVFB:-} ]]; then
    rm -rf "$out"
    mkdir -p "$out"
    GUIDE_KEYS_UNDER_XVFB=1 GUIDE_KEYS_ONLY=${GUIDE_KEYS_ONLY:-} exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$program" "$outline" "$guide" "$out" "$wm"
fi
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
fail() {
    echo "FAIL (${wm:-no window manager}): $*"
    import -window root "$out/failed.png" || true
    cat "$work"/*.err 2>/dev/null | tail -20 || true
    exit 1
}
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb QT_XCB_NO_XI2=1
mkdir -p "$XDG_CONFIG_HOME" && printf '[Options]\nLast Revision Startup=0\n' > "$XDG_CONFIG_HOME/rezuru5.ini"
export LSAN_OPTIONS=suppressions=$(dirname "$0")/../data/app/lsan.supp

# ---- the guide's keys ------------------------------------------------------------------------------
keys=()
while IFS= read -r cell; do
    IFS=',' read -ra row <<< "$cell"
    for k in "${row[@]}"; do
        k=${k#"${k%%[![:space:]]*}"}
        k=${k%"${k##*[![:space:]]}"}
        [[ -n $k ]] && keys+=("$k")
    done
done < <(awk '/^## Keys/ { on = 1; next } /^## / { on = 0 } on && /^\| / && !/^\| key \|/ {
                 split($0, c, "|"); print c[2] }' "$guide")
((${#keys[@]} >= 20)) || fail "the guide's key table was not found in $guide (${#keys[@]} keys)"
part=1 parts=1
if [[ -n ${GUIDE_KEYS_PART:-} ]]; then
    [[ $GUIDE_KEYS_PART =~ ^([1-9][0-9]*)/([1-9][0-9]*)$ ]] && ((BASH_REMATCH[1] <= BASH_REMATCH[2])) ||
        fail "GUIDE_KEYS_PART is \"$GUIDE_KEYS_PART\", not k/n with 1 <= k <= n"
    part=${BASH_REMATCH[1]} parts=${BASH_REMATCH[2]}
fi

# ---- helpers ---------------------------------------------------------------------------------------
key() { xdotool key --clearmodifiers "$@"; }
type_text() { xdotool type --delay 30 "$1"; }
# Shots until two in a row are alike but for the blinking caret, at most a dozen seconds.
settle() {
    local try n
    import -window root "$1"
    for ((try = 0; try < 40; try++)); do
        sleep 0.3
        import -window root "$work/settle.png"
        n=$(compare -metric AE "$1" "$work/settle.png" null: 2>&1 || true)
        mv "$work/settle.png" "$1"
        [[ ${n%% *} -le 300 ]] && return 0
    done
    return 0
}
changed() { local n; n=$(compare -metric AE "$1" "$2" null: 2>&1 || true); echo "${n%% *}"; }
# shot_until <seconds> <shot> <test> [arguments]: shots into <shot> until "<test> [arguments]
# <shot>" holds, at most <seconds>.
shot_until() {
    local end=$((SECONDS + $1)) shot=$2
    shift 2
    import -window root "$shot"
    until "$@" "$shot"; do
        ((SECONDS < end)) || return 1
        sleep 0.2
        import -window root "$shot"
    done
}
differs() { [[ $(changed "$2" "$3") -gt $1 ]]; }   # differs <pixels> <before> <shot>
# The frame's client area (below its bars, above its status bar) in a shot ($1), cut to $2.
client_area() { convert "$1" -crop 990x660+0+90 +repage "$2"; }
area_empty() {
    client_area "$1" "$work/area.png"
    [[ $(changed "$work/empty-area.png" "$work/area.png") -le 500 ]]
}
area_shown() { ! area_empty "$1"; }
window_named() {   # window_named <seconds> <pattern>: waits for a window of that title
    local end=$((SECONDS + $1))
    until xdotool search --name "$2" > /dev/null 2>&1; do
        ((SECONDS < end)) || return 1
        sleep 0.2
    done
}
# window_focused <seconds> <pattern>: waits until a window of that title holds the focus, so
# that the keys pressed next go to it.
window_focused() {
    local end=$((SECONDS + $1))
    until xdotool search --name "$2" 2>/dev/null | grep -qx "$(xdotool getwindowfocus 2>/dev/null)"; do
        ((SECONDS < end)) || return 1
        sleep 0.05
    done
}
window_gone() {
    local end=$((SECONDS + $1))
    while xdotool search --name "$2" > /dev/null 2>&1; do
        ((SECONDS < end)) || return 1
        sleep 0.2
    done
}
# A worksheet file ($1) of one execution group per further argument (its input).
worksheet() {
    local f=$1 t
    shift
    {
        printf '{VERSION 5 0 "Linux" "5.0" }\n{USTYLETAB }\n{SECT 0 '
        for t; do printf '{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 %d "%s" }}}\n' "${#t}" "$t"; done
        printf '}\n'
    } > "$f"
}
# The path typed into a file dialog of that title ($2) once it shows, then Return.
file_dialog() {
    window_named 20 "^$2\$" || fail "no \"$2\" dialog for $1"
    window_focused 20 "^$2\$" || fail "the \"$2\" dialog for $1 did not take the focus"
    type_text "$1"
    key Return
    window_gone 20 "^$2\$" || fail "the \"$2\" dialog stayed open for $1"
}
# Opens a fresh worksheet of the inputs (after the name $1) with Ctrl+O: the caret stands at
# the start of its first input.
current=
open_worksheet() {
    current=$work/$1.kws
    shift
    worksheet "$current" "$@"
    key ctrl+o
    file_dialog "$current" Open
    shot_until 20 "$work/opened.png" area_shown || fail "Ctrl+O showed no worksheet of $current"
    settle "$work/opened.png"
}
# The saved file's stamp: a save writes a temporary file and renames it over the old one when
# it is complete, so a new inode (or time) means the whole worksheet is there.
stamp() { stat -c '%i %y %s' "$1" 2>/dev/null || echo none; }
# Ctrl+S, then waits (at most a dozen seconds) until the file ($current) was replaced.
save_key() {
    local before
    before=$(stamp "$current")
    key ctrl+s
    local end=$((SECONDS + 12))
    while [[ $(stamp "$current") == "$before" ]]; do
        ((SECONDS < end)) || return 1
        sleep 0.05
    done
}
# Saves the open worksheet with Ctrl+S and prints its outline.
saved_outline() {
    save_key || fail "Ctrl+S did not save $current"
    "$outline" "$current" || fail "the saved worksheet $current does not load"
}
# The inputs of the saved worksheet, one a line.
saved_inputs() { saved_outline | sed -n 's/^ *INPUT //p'; }
# Closes the worksheet with Ctrl+W; the screen then shows the frame without a worksheet again.
close_worksheet() {
    # Saved first: a changed worksheet would ask before it closes.
    if [[ -n $current && -e $current ]]; then save_key || true; fi
    key ctrl+w
    shot_until 12 "$work/closed.png" area_empty || true
    settle "$work/closed.png"
    # The frame's client area is empty again.
    area_empty "$work/closed.png" || fail "Ctrl+W did not close the worksheet ($1)"
}
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null || true; }
# clipboard_holds <text>...: waits (at most a dozen seconds) until the clipboard holds every text.
clipboard_holds() {
    local end=$((SECONDS + 12)) text t missing
    while true; do
        text=$(clipboard)
        missing=
        for t; do [[ $text == *"$t"* ]] || missing=1; done
        [[ -z $missing ]] && return 0
        ((SECONDS < end)) || return 1
        sleep 0.1
    done
}
expect_inputs() {   # expect_inputs <key> <expected inputs, one a line>
    local got
    got=$(saved_inputs)
    [[ $got == "$2" ]] || fail "$1: the inputs are \"$got\", not \"$2\""
}
# Waits until the kernel has answered: the saved worksheet holds the text ($2).
kernel_answered() {
    local end=$((SECONDS + 120))
    until saved_outline | grep -qi -- "$2"; do
        ((SECONDS < end)) || fail "$1: no \"$2\" in the worksheet: $(saved_outline)"
        sleep 0.5
    done
}

# ---- the checks, one per key -------------------------------------------------------------------
check_return() {
    open_worksheet return 'r:=6*7;'
    key End Return
    kernel_answered Return "MATH r := 42"
}
check_ctrl_return() {
    open_worksheet split 'p:=1;q:=2;'
    key End Left Left Left Left Left ctrl+Return
    local tree
    tree=$(saved_outline)
    [[ $(grep -c "KIND 14" <<< "$tree") -eq 2 ]] || fail "Ctrl+Return did not split the group: $tree"
    grep -q "INPUT p:=1;$" <<< "$tree" && grep -q "INPUT q:=2;$" <<< "$tree" || fail "Ctrl+Return split elsewhere: $tree"
}
# A loop that runs far longer than the run: the key ($2) interrupts it.
check_interrupt() {
    open_worksheet "interrupt-$1" 's:=0: for i to 10^9 do s:=s+i od: s;'
    key End Return
    sleep 2
    key "$2"
    kernel_answered "$1" "interrupted"
}
check_escape() {
    check_interrupt Escape Escape
    close_worksheet Escape
    # Without a computation Escape clears the marks: the letter typed next goes in before the
    # text, which stays.
    open_worksheet escape 'abc'
    key End shift+Home Escape
    type_text 'Z'
    expect_inputs Escape 'Zabc'
}
check_new() {
    key ctrl+n
    shot_until 20 "$work/new.png" area_shown || fail "Ctrl+N showed no worksheet"
    settle "$work/new.png"
    type_text 'nn:=1;'
    current=$work/new.kws
    key ctrl+shift+s
    file_dialog "$current" "Save As"
    for _ in $(seq 1 50); do [[ -s $current ]] && break; sleep 0.1; done
    expect_inputs Ctrl+N 'nn:=1;'
}
check_open() {
    open_worksheet open 'opened:=1;'
    expect_inputs Ctrl+O 'opened:=1;'
}
check_save() {
    open_worksheet save 's:=1;'
    key End
    type_text '2'
    expect_inputs Ctrl+S 's:=1;2'
}
check_save_as() {
    open_worksheet saveas 'sa:=1;'
    current=$work/saved-as.kws
    key ctrl+shift+s
    file_dialog "$current" "Save As"
    for _ in $(seq 1 50); do [[ -s $current ]] && break; sleep 0.1; done
    [[ -s $current ]] || fail "Ctrl+Shift+S did not save $current"
    # The name typed into the dialog went there, not into the worksheet.
    expect_inputs Ctrl+Shift+S 'sa:=1;'
}
check_print() {
    open_worksheet print 'pr:=1;'
    key ctrl+p
    window_named 20 "^Print$" || fail "Ctrl+P showed no print dialog"
    window_focused 20 "^Print$" || fail "the print dialog did not take the focus"
    settle "$out/Ctrl+P.png"
    key Escape
    window_gone 20 "^Print$" || fail "the print dialog stayed"
}
check_close() {
    open_worksheet close 'cl:=1;'
    close_worksheet Ctrl+W
    current=
}
check_undo() {
    open_worksheet undo 'u:=1;'
    key End
    type_text 'zz'
    key ctrl+z
    expect_inputs Ctrl+Z 'u:=1;'
}
check_redo() {
    open_worksheet "redo-$2" 'u:=1;'
    key End
    type_text 'zz'
    key ctrl+z
    key "$2"
    expect_inputs "$1" 'u:=1;zz'
}
check_cut() {
    open_worksheet cut 'cut:=1;'
    printf 'before' | xclip -selection clipboard
    # With nothing selected Cut takes nothing.
    key End ctrl+x
    expect_inputs "Ctrl+X without a selection" 'cut:=1;'
    key shift+Home ctrl+x
    expect_inputs Ctrl+X ''
    clipboard_holds "cut:=1;" || fail "Ctrl+X put \"$(clipboard)\" on the clipboard"
}
check_copy() {
    open_worksheet copy 'copy:=1;'
    key End shift+Home ctrl+c
    clipboard_holds "copy:=1;" || fail "Ctrl+C put \"$(clipboard)\" on the clipboard"
    expect_inputs Ctrl+C 'copy:=1;'
}
check_paste() {
    open_worksheet paste 'pa:=1;'
    printf 'pasted:=2;' | xclip -selection clipboard
    key End ctrl+v
    expect_inputs Ctrl+V 'pa:=1;pasted:=2;'
}
check_select_all() {
    open_worksheet selectall 'first:=1;' 'second:=2;'
    key ctrl+a ctrl+c
    clipboard_holds "first:=1;" "second:=2;" || fail "Ctrl+A did not select both inputs: $(clipboard)"
}
check_find() {
    open_worksheet find 'fi:=1;'
    key ctrl+f
    window_named 20 "^Find" || fail "Ctrl+F showed no Find dialog"
    window_focused 20 "^Find" || fail "the Find dialog did not take the focus"
    type_text 'qqq'
    settle "$out/Ctrl+F.png"
    key Escape
    window_gone 20 "^Find" || fail "the Find dialog stayed"
    expect_inputs Ctrl+F 'fi:=1;'
}
# F3 and Shift+F3 select the next and the previous "mark" after the Find dialog's search found
# the first: the letter typed next replaces the selected one (Shift+F3 after an F3 goes back to
# the first).
check_find_again() {
    open_worksheet "find-$1" 'mark1:=1;' 'mark2:=2;' 'mark3:=3;'
    key ctrl+f
    window_named 20 "^Find" || fail "Ctrl+F showed no Find dialog"
    window_focused 20 "^Find" || fail "the Find dialog did not take the focus"
    type_text 'mark'
    key Return
    key Escape
    window_gone 20 "^Find" || true
    local k
    for k in $2; do key "$k"; done
    settle "$out/$1.png"
    type_text 'Z'
    local got
    got=$(saved_inputs | tr '\n' ' ')
    [[ $got == "$3" ]] || fail "$1 did not search again: the inputs are $got, not $3"
}
check_help() {
    open_worksheet help 'sin'
    settle "$work/before-help.png"
    key End F1
    # The help browser with the page of sin opens over the worksheet.
    local end=$((SECONDS + 30))
    import -window root "$out/F1.png"
    until [[ $(changed "$work/before-help.png" "$out/F1.png") -gt 20000 ]]; do
        ((SECONDS < end)) || fail "F1 showed no help page of sin"
        sleep 0.5
        import -window root "$out/F1.png"
    done
    settle "$out/F1.png"
    close_help=1
}
check_zoom() {
    local long='zo:=1234567890+1234567890+1234567890+1234567890;'
    open_worksheet "zoom-$2" 'zo:=1;' "$long" "$long" "$long" "$long"
    settle "$work/before-zoom.png"
    key End "$2"
    shot_until 12 "$out/$1.png" differs 2000 "$work/before-zoom.png" || true
    settle "$out/$1.png"
    [[ $(changed "$work/before-zoom.png" "$out/$1.png") -gt 2000 ]] || fail "$1 did not zoom"
    expect_inputs "$1" "$(printf 'zo:=1;\n%s\n%s\n%s\n%s' "$long" "$long" "$long" "$long")"
}
check_redraw() {
    open_worksheet redraw 'rd:=1;'
    key End ctrl+l
    expect_inputs Ctrl+L 'rd:=1;'
}
check_ctrl_h() {
    open_worksheet ctrlh 'abc'
    key End ctrl+h
    expect_inputs Ctrl+H 'ab'
}
check_home_end() {
    open_worksheet "$2" 'a1:=1;' 'a2:=2;' 'a3:=3;'
    key Down "$2"
    type_text 'Z'
    expect_inputs "$1" "$3"
}
long_worksheet() {
    local inputs=() i
    for ((i = 1; i <= 200; i++)); do inputs+=("w$i:=$i;"); done
    open_worksheet "$1" "${inputs[@]}"
}
check_page() {
    long_worksheet "page-$2"
    if [[ $2 == Prior ]]; then
        key ctrl+End
        shot_until 12 "$work/before-page.png" differs 2000 "$work/opened.png" || fail "Ctrl+End did not scroll"
    fi
    settle "$work/before-page.png"
    key "$2"
    shot_until 12 "$out/$1.png" differs 2000 "$work/before-page.png" || true
    settle "$out/$1.png"
    [[ $(changed "$work/before-page.png" "$out/$1.png") -gt 2000 ]] || fail "$1 did not scroll"
    type_text 'Z'
    local got
    got=$(saved_inputs | grep -n Z || true)
    [[ -n $got ]] || fail "$1: the letter typed went nowhere"
    if [[ $2 == Next ]]; then [[ ${got%%:*} -gt 5 ]] || fail "$1 did not take the caret along: $got"
    else [[ ${got%%:*} -lt 195 ]] || fail "$1 did not take the caret along: $got"; fi
}
check_wheel() {
    long_worksheet "wheel-$1"
    xdotool mousemove 400 400
    settle "$work/before-wheel.png"
    if [[ $1 == wheel ]]; then
        for _ in 1 2 3; do xdotool click 5; sleep 0.2; done
    else
        xdotool keydown ctrl
        for _ in 1 2 3; do xdotool click 4; sleep 0.2; done
        xdotool keyup ctrl
    fi
    shot_until 12 "$out/$1.png" differs 2000 "$work/before-wheel.png" || true
    settle "$out/$1.png"
    [[ $(changed "$work/before-wheel.png" "$out/$1.png") -gt 2000 ]] || fail "the $1 changed nothing"
}
# The coloured surface's box in a shot (the saturation of HSL above 30 %) inside the worksheet
# window below its input line (the input's red and the bars above stay out), in screen pixels.
surface_box() {
    local w h x y
    IFS='x+' read -r w h x y <<< "$(convert "$1" -crop 590x360+5+135 +repage -colorspace HSL -channel G -separate +channel \
        -threshold 30% -format "%@" info: 2>/dev/null)"
    echo "${w}x${h}+$((x + 5))+$((y + 135))"
}
coloured_in() {
    convert "$1" -crop "$2" +repage -colorspace HSL -channel G -separate +channel -threshold 30% \
        -format "%[fx:int(mean*w*h+0.5)]" info:
}
# A 3-D inline plot turned by a drag shows its view box; the key or button ($2) draws the
# surface again.
check_plot_redraw() {
    open_worksheet "plot-$1" 'interface(plotdevice = gdi): plot3d(sin(x)*cos(y), x = -3 .. 3, y = -3 .. 3);'
    key End Return
    local end=$((SECONDS + 120)) box w h x y
    while true; do
        import -window root "$work/plot.png"
        IFS='x+' read -r w h x y <<< "$(surface_box "$work/plot.png")"
        [[ ${w:-0} -gt 50 && ${h:-0} -gt 50 ]] && break
        ((SECONDS < end)) || fail "$1: no surface shown"
        sleep 1
    done
    settle "$work/plot.png"
    IFS='x+' read -r w h x y <<< "$(surface_box "$work/plot.png")"
    box="${w}x${h}+${x}+${y}"
    local cx=$((x + w / 2)) cy=$((y + h / 2)) d
    xdotool mousemove $((cx - 40)) "$cy" mousedown 1
    for d in 10 20 30 40 50 60 70 80; do xdotool mousemove $((cx - 40 + d)) $((cy + d / 4)); sleep 0.05; done
    xdotool mouseup 1
    shot_until 12 "$work/turned.png" differs 2000 "$work/plot.png" || true
    settle "$work/turned.png"
    [[ $(coloured_in "$work/turned.png" "$box") -lt 200 ]] || fail "$1: the drag did not show the view box"
    if [[ $2 == middle ]]; then xdotool click 2; else key "$2"; fi
    end=$((SECONDS + 60))
    until [[ $(coloured_in "$work/redrawn.png" "$box" 2>/dev/null || echo 0) -gt 500 ]]; do
        ((SECONDS < end)) || fail "$1 did not draw the turned plot again"
        sleep 0.5
        import -window root "$work/redrawn.png"
    done
    settle "$out/$1.png"
}
check_quit() {
    key ctrl+q
    # A question about unsaved worksheets is answered with No.
    for _ in $(seq 1 100); do
        kill -0 "${pids[-1]}" 2>/dev/null || return 0
        sleep 0.2
    done
    fail "Ctrl+Q did not end the program"
}

# ---- the run -----------------------------------------------------------------------------------
if [[ $wm == openbox ]]; then
    openbox > "$work/openbox.err" 2>&1 & pids+=($!)
    sleep 1
fi
(cd "$work" && exec "$program" -nosplash > "$work/wkelvo.out" 2> "$work/wkelvo.err") & pids+=($!)
frame=
for _ in $(seq 1 300); do
    frame=$(xdotool search --name "^Kelvo V Release 5$" 2>/dev/null | head -1 || true)
    [[ -n $frame ]] && break
    sleep 0.1
done
[[ -n $frame ]] || fail "the program did not show its frame"
xdotool windowmove "$frame" 0 0 windowsize "$frame" 1000 800
sleep 1
settle "$work/started.png"
# The frame without a worksheet: the new worksheet of the start closed (it is unchanged).
key ctrl+w
empty=$out/no-worksheet.png
shot_until 12 "$empty" differs 500 "$work/started.png" || true
settle "$empty"
client_area "$empty" "$work/empty-area.png"

checked=0
quit=
index=0
for k in "${keys[@]}"; do
    index=$((index + 1))
    (((index - part) % parts == 0)) || continue
    # GUIDE_KEYS_ONLY="F3|Page Up" runs only those keys' checks (while working on them).
    [[ -n ${GUIDE_KEYS_ONLY:-} && "|$GUIDE_KEYS_ONLY|" != *"|$k|"* ]] && continue
    close_help=
    case $k in
    Return) check_return ;;
    Ctrl+Return) check_ctrl_return ;;
    Escape) check_escape ;;
    Ctrl+Break) check_interrupt Ctrl+Break ctrl+Break ;;
    Ctrl+Pause) check_interrupt Ctrl+Pause ctrl+Pause ;;
    Pause) check_interrupt Pause Pause ;;
    Ctrl+N) check_new ;;
    Ctrl+O) check_open ;;
    Ctrl+S) check_save ;;
    Ctrl+Shift+S) check_save_as ;;
    Ctrl+P) check_print ;;
    Ctrl+W) check_close ;;
    Ctrl+Q) quit=1 ;;
    Ctrl+Z) check_undo ;;
    Ctrl+Y) check_redo Ctrl+Y ctrl+y ;;
    Ctrl+Shift+Z) check_redo Ctrl+Shift+Z ctrl+shift+z ;;
    Ctrl+X) check_cut ;;
    Ctrl+C) check_copy ;;
    Ctrl+V) check_paste ;;
    Ctrl+A) check_select_all ;;
    Ctrl+F) check_find ;;
    F3) check_find_again F3 F3 'mark1:=1; Z2:=2; mark3:=3; ' ;;
    Shift+F3) check_find_again Shift+F3 "F3 shift+F3" 'Z1:=1; mark2:=2; mark3:=3; ' ;;
    F1) check_help ;;
    Ctrl++) check_zoom Ctrl++ ctrl+plus ;;
    Ctrl+=) check_zoom Ctrl+= ctrl+equal ;;
    Ctrl+-) check_zoom Ctrl+- ctrl+minus ;;
    Ctrl+L) check_redraw ;;
    Ctrl+H) check_ctrl_h ;;
    Ctrl+Home) check_home_end Ctrl+Home ctrl+Home $'Za1:=1;\na2:=2;\na3:=3;' ;;
    Ctrl+End) check_home_end Ctrl+End ctrl+End $'a1:=1;\na2:=2;\na3:=3;\nZ' ;;
    "Page Up") check_page "Page Up" Prior ;;
    "Page Down") check_page "Page Down" Next ;;
    wheel) check_wheel wheel ;;
    Ctrl+wheel) check_wheel Ctrl+wheel ;;
    Space) check_plot_redraw Space space ;;
    "middle button") check_plot_redraw "middle button" middle ;;
    *) fail "the guide lists the key \"$k\", which this run has no check for" ;;
    esac
    echo "ok: $k"
    checked=$((checked + 1))
    # Back to the frame without a worksheet (a help page first, then the worksheet).
    [[ -n $close_help ]] && key ctrl+w
    [[ -n $current ]] && close_worksheet "$k"
    current=
done
[[ -n $quit ]] && check_quit && checked=$((checked + 1)) && echo "ok: Ctrl+Q"
((checked > 0)) || fail "no key of the table was checked (part $part of $parts)"
if ((parts > 1)); then
    echo "every key of part $part of $parts of the guide's table does what it says (${checked} keys, ${wm:-no window manager}); shots in $out"
else
    echo "every key of the guide's table does what it says (${checked} keys, ${wm:-no window manager}); shots in $out"
fi
