#!/usr/bin/env bash
# The worksheet program as a desktop program under Xvfb (1280 x 1024, no window manager), driven
# with xdotool as a person would:
#   1. Ctrl+N, "expand((x+1)^2);" typed, Ctrl+A, Ctrl+C, Ctrl+N, Ctrl+V and Return: the pasted
#      input runs in the new worksheet; "zz" typed into the next input and Ctrl+Z undoes it;
#      Ctrl+S saves through the file dialog: the file holds the input and its result, no "zz";
#   2. xclip reads what Ctrl+A and Ctrl+C copied there, an input and its result: LF line ends;
#      Ctrl+F opens the Find dialog with the keyboard: the text typed next is not in the worksheet;
#   3. the wheel scrolls a worksheet of 500 groups: the shots before and after differ, and the
#      scroll bar's thumb moved down;
#   4. a style name typed into the context bar's style box and Return change nothing: the file
#      saved again with Ctrl+S (the keyboard is back in the worksheet) is the same as before.
# Shots keys-*.png, wheel-*.png and style-*.png stay in the artefact folder.
#   desktop_keys_xvfb.sh <wkelvo> <worksheet_outline> <artefact folder>
set -euo pipefail
[[ -n ${KEYS_TRACE:-} ]] && set -x
program=$(realpath "$1")
outline=$(realpath "$2")
out=$(realpath -m "$3")
if [[ -z ${KEYS_UNDER_XVFB:-} ]]; then
    mkdir -p "$out"
    KEYS_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$program" "$outline" "$out"
fi
work=$(mktemp -d)
pids=()
# The worksheets are modified when the run ends, and SIGTERM would ask the save question on
# the screen: the programs are killed outright.
trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    import -window root "$out/keys-failed.png" || true
    cat "$work"/*.err || true
    exit 1
}
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb QT_XCB_NO_XI2=1
mkdir -p "$XDG_CONFIG_HOME" && printf '[Options]\nLast Revision Startup=0\n' > "$XDG_CONFIG_HOME/rezuru5.ini"
export LSAN_OPTIONS=suppressions=$(dirname "$0")/../data/app/lsan.supp

start() {   # start <name> [file]: the program; prints its main frame's X window into $frame
    local before
    before=$(xdotool search --name "^Kelvo V Release 5$" 2>/dev/null || true)
    (cd "$work" && exec "$program" ${2:+"$2"} -nosplash > "$1.out" 2> "$1.err") & pids+=($!)
    frame=
    for _ in $(seq 1 300); do
        frame=$(xdotool search --name "^Kelvo V Release 5$" 2>/dev/null | grep -vxF -e "${before:-none}" | head -1 || true)
        [[ -n $frame ]] && break
        sleep 0.1
    done
    [[ -n $frame ]] || fail "program $1 did not show its frame"
    xdotool windowmove "$frame" 0 0 windowsize "$frame" 900 700
    # The frame at its place and size, then drawn there.
    for _ in $(seq 1 100); do
        [[ $(xdotool getwindowgeometry "$frame" 2>/dev/null | tr -d '\n') == *"Position: 0,0"*"Geometry: 900x700" ]] && break
        sleep 0.1
    done
    settle "$work/started.png"
}
stop() { kill -KILL "${pids[-1]}" 2>/dev/null || true; wait "${pids[-1]}" 2>/dev/null || true; }
# Shots until two in a row are alike but for the blinking caret (the program has finished
# painting), at most a dozen seconds.
settle() {
    local try n
    import -window root "$1"
    for ((try = 0; try < 40; try++)); do
        sleep 0.3
        import -window root "$work/settle.png"
        n=$(compare -metric AE "$1" "$work/settle.png" null: 2>&1 || true)
        mv "$work/settle.png" "$1"
        [[ ${n%% *} -le 200 ]] && return 0
    done
    return 0
}
key() { xdotool key --clearmodifiers "$@"; sleep 0.5; }
type_text() { xdotool type --delay 40 "$1"; sleep 0.3; }
# Waits until the file exists and has not changed for a moment.
saved() {
    for _ in $(seq 1 100); do [[ -s $1 ]] && break; sleep 0.1; done
    [[ -s $1 ]] || return 1
    sleep 0.5
}
# Saves the active worksheet that has no file yet with Ctrl+S: the file dialog takes the path.
save_as() {
    key ctrl+s
    for _ in $(seq 1 100); do [[ -n $(xdotool search --name "^Save As$" 2>/dev/null) ]] && break; sleep 0.1; done
    settle "$out/$2"
    type_text "$1"
    key Return
    saved "$1" || fail "Ctrl+S did not save $1 through the file dialog"
}

# ---- 1. and 2.: keys from New to Save, the clipboard's text ------------------------------------
start keys
key ctrl+n
type_text 'expand((x+1)^2);'
key ctrl+a
key ctrl+c
key ctrl+n
key ctrl+v
settle "$out/keys-pasted.png"
key Return
# The result shows in the worksheet (above the frame's status bar, whose fields change by
# themselves) before the next keys.
for _ in $(seq 1 100); do
    import -window root "$work/ran.png"
    n=$(compare -metric AE -extract 900x500+0+100 "$out/keys-pasted.png" "$work/ran.png" null: 2>&1 || true)
    [[ ${n%% *} -gt 100 ]] && break
    sleep 0.2
done
settle "$work/ran.png"
type_text 'zz'
settle "$out/keys-typed.png"
key ctrl+z
settle "$out/keys-undone.png"
key ctrl+a
key ctrl+c
xclip -selection clipboard -o > "$work/clipboard.txt" || fail "nothing on the clipboard"
save_as "$work/keys.kws" keys-save-dialog.png
settle "$out/keys-saved.png"
tree=$("$outline" "$work/keys.kws") || fail "the saved worksheet does not load"
grep -q "INPUT expand((x+1)^2);" <<< "$tree" || fail "the pasted input is not in the saved worksheet: $tree"
grep -q "MATH x^2+2\*x+1" <<< "$tree" || fail "the pasted input did not run: $tree"
grep -q "zz" <<< "$tree" && fail "Ctrl+Z did not undo the typing: $tree"
grep -q "expand((x+1)^2);" "$work/clipboard.txt" || fail "the input is not in the copied text: $(cat "$work/clipboard.txt")"
grep -q "2 x" "$work/clipboard.txt" || fail "the result is not in the copied text: $(cat "$work/clipboard.txt")"
grep -q $'\r' "$work/clipboard.txt" && fail "the copied text has CR line ends"
[[ $(wc -l < "$work/clipboard.txt") -ge 2 ]] || fail "the copied text has fewer than two lines"
cp "$work/clipboard.txt" "$out/clipboard.txt"
# The Find dialog takes the keyboard when it opens, also without a window manager: what is
# typed next goes into it, not into the worksheet.
key ctrl+f
type_text 'qqq'
settle "$out/keys-find.png"
key Return
key Escape
written=$(date -r "$work/keys.kws" +%s%N)
key ctrl+s
for _ in $(seq 1 50); do [[ $(date -r "$work/keys.kws" +%s%N) != "$written" ]] && break; sleep 0.1; done
tree=$("$outline" "$work/keys.kws") || fail "the saved worksheet does not load"
grep -q "qqq" <<< "$tree" && fail "the text typed after Ctrl+F went into the worksheet: $tree"
stop

# ---- 3. the wheel over 500 groups ---------------------------------------------------------------
{
    printf '{VERSION 5 0 "Linux" "5.0" }\n{USTYLETAB }\n{SECT 0 '
    for ((i = 1; i <= 500; i++)); do
        t="w$i:=$i;"
        printf '{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 %d "%s" }}}\n' "${#t}" "$t"
    done
    printf '}\n'
} > "$work/wheel.kws"
start wheel wheel.kws
settle "$out/wheel-before.png"
xdotool mousemove 400 400
for _ in $(seq 1 5); do xdotool click 5; sleep 0.2; done
settle "$out/wheel-after.png"
n=$(compare -metric AE "$out/wheel-before.png" "$out/wheel-after.png" null: 2>&1 || true)
[[ ${n%% *} -gt 1000 ]] || fail "the wheel did not scroll the worksheet ($n pixels differ)"
# The thumb: the topmost row of the scroll bar's column, below its upper arrow, that is not the
# track's colour (the worksheet window stands where the frame puts the first one: its bar at x
# 597 from y 108 to 505).
bar_x=597
thumb_top() {
    convert "$1" -crop "1x365+${bar_x}+125" -depth 8 txt:- | awk -v track="$2" '
        NR > 1 && $3 != track && top == "" { split($1, p, "[,:]"); top = p[2] + 125 }
        END { print top }'
}
track=$(convert "$out/wheel-before.png" -crop "1x1+${bar_x}+400" -depth 8 txt:- | awk 'NR == 2 { print $3 }')
before_top=$(thumb_top "$out/wheel-before.png" "$track")
after_top=$(thumb_top "$out/wheel-after.png" "$track")
[[ -n $before_top && -n $after_top && $after_top -gt $before_top ]] ||
    fail "the scroll bar's thumb did not move down (from ${before_top:-?} to ${after_top:-?})"
stop

# ---- 4. a style name typed into the style box ---------------------------------------------------
cat > "$work/style.kws" <<'EOF'
{VERSION 5 0 "Linux" "5.0" }
{USTYLETAB }
{SECT 0 {PARA 0 "" 0 "" {TEXT -1 19 "Some text to style." }}{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 5 "y:=1;" }}}}
EOF
start style style.kws
xdotool mousemove 100 113 click 1   # into the text paragraph: the text context bar shows
sleep 0.5
key ctrl+s
saved "$work/style.kws" || fail "the worksheet was not saved"
cp "$work/style.kws" "$work/style-before.kws"
settle "$out/style-before.png"
xdotool mousemove "${KEYS_STYLE_X:-60}" "${KEYS_STYLE_Y:-60}" click 1
sleep 0.5
type_text 'MyStyle'
settle "$out/style-typed.png"
key Return
sleep 1.2   # the save's file time tells the second save from the first
written=$(date -r "$work/style.kws" +%s%N)
key ctrl+s
for _ in $(seq 1 50); do [[ $(date -r "$work/style.kws" +%s%N) != "$written" ]] && break; sleep 0.1; done
[[ $(date -r "$work/style.kws" +%s%N) != "$written" ]] || fail "Ctrl+S after the style box did not save"
sleep 0.5
settle "$out/style-after.png"
cmp -s "$work/style.kws" "$work/style-before.kws" ||
    fail "the style name typed into the style box changed the worksheet: $(diff "$work/style-before.kws" "$work/style.kws" | head)"
stop
echo "keys, clipboard, wheel and style box work as on a desktop: the pasted input ran, the text has LF line ends, the thumb moved from $before_top to $after_top; shots in $out"
