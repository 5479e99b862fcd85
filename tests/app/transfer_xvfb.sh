#!/usr/bin/env bash
# The clipboard and drag and drop of the real worksheet program under Xvfb, driven with xdotool
# as a person would, two programs side by side (A on the left, B on the right; the X clipboard
# is what they share):
#   1. in A a group is marked with the mouse and copied with the tool bar's Copy button, then
#      pasted into B's input with B's Edit menu (screenshot transfer-copy-paste.png);
#   2. in A a marked paragraph is dragged with the mouse behind the last paragraph (screenshots
#      transfer-drag-before.png and transfer-drag-after.png);
#   3. text put on the clipboard with xclip is pasted into B's input with the Edit menu;
#   4. A's Select All and Copy as Kelvo Text, read back with xclip -o, equal the Kelvo Text
#      export of A's saved worksheet converted from cp1252, with LF line ends for CR LF.
# Each program saves its worksheet with File > Save; worksheet_outline reads the files.
#   transfer_xvfb.sh <wkelvo> <worksheet_outline> <artefact folder>
set -euo pipefail
[[ -n ${XFER_TRACE:-} ]] && set -x
wkelvo=$1
outline=$2
out=$3
if [[ -z ${XFER_UNDER_XVFB:-} ]]; then
    mkdir -p "$out"
    XFER_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$wkelvo" "$outline" "$out"
fi
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
# The worksheets are modified when the run ends, and SIGTERM would ask the save question on
# the screen: the programs are killed outright.
trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    import -window root "$out/transfer-failed.png" || true
    cat "$work"/*.err
    exit 1
}

cat > "$work/a.kws" <<'EOF'
{VERSION 3 0 "Linux" "3.0" }
{USTYLETAB }
{SECT 0 {PARA 0 "" 0 "" {TEXT -1 24 "A paragraph to be moved." }}{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 11 "alpha := 1;" }}}{EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 10 "beta := 2;" }}}{PARA 0 "" 0 "" {TEXT -1 14 "The last text." }}}
EOF
cat > "$work/b.kws" <<'EOF'
{VERSION 3 0 "Linux" "3.0" }
{USTYLETAB }
{SECT 0 {EXCHG {PARA 0 "> " 0 "" {KLVTEXT 1 0 10 "zeta := 9;" }}}}
EOF

export XDG_CONFIG_HOME=$work QT_QPA_PLATFORM=xcb QT_XCB_NO_XI2=1
# Settings of a program that has shown its introduction page before: no help window over
# the worksheet at the start.
mkdir -p "$XDG_CONFIG_HOME" && printf '[Options]\nLast Revision Startup=0\n' > "$XDG_CONFIG_HOME/rezuru5.ini"
export LSAN_OPTIONS=suppressions=$here/../data/app/lsan.supp
start() {   # start <name>: the program on <name>.kws; prints its main frame's X window
    local before
    before=$(xdotool search --name "^Kelvo V Release 5$" 2>/dev/null || true)
    (cd "$work" && exec "$wkelvo" "$1.kws" -nosplash > "$1.out" 2> "$1.err") & pids+=($!)
    for _ in $(seq 1 300); do
        id=$(xdotool search --name "^Kelvo V Release 5$" 2>/dev/null | grep -vxF -e "${before:-none}" | head -1 || true)
        [[ -n $id ]] && break
        sleep 0.1
    done
    [[ -n $id ]] || fail "program $1 did not show its frame"
}
start a; A=$id
start b; B=$id
# Side by side: A's frame at x 0, B's at x 640 (both 630 x 700, no window manager).
xdotool windowmove "$A" 0 0 windowsize "$A" 630 700
xdotool windowmove "$B" 640 0 windowsize "$B" 630 700
sleep 2

# Screen points (the frames' menu bar, tool bar and the worksheet window's first lines).
edit_menu=65; file_menu=22; menu_y=10
item_copy_kelvo=137; item_paste=187; item_select_all=264; item_save=85
copy_button_x=140; tool_y=36
line1=115; line2=129; line3=143; line4=158   # below the context bar
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }
menu() {   # menu <frame x> <menu x> <item y>
    click $(($1 + $2)) $menu_y
    sleep 0.4
    click $(($1 + $2 + 30)) "$3"
}
save() {   # save <frame x> <name>: File > Save, then the file's outline
    local before
    before=$(stat -c %Y.%s "$work/$2.kws")
    menu "$1" $file_menu $item_save
    for _ in $(seq 1 50); do [[ $(stat -c %Y.%s "$work/$2.kws") != "$before" ]] && break; sleep 0.1; done
    sleep 0.5
    "$outline" "$work/$2.kws"
}

# 1. Mark A's "alpha" group with the mouse, Copy from the tool bar, Paste in B from the Edit menu.
xdotool mousemove 8 $line2 mousedown 1 mousemove 40 $((line2 + 6)) mousemove 8 $line3 mouseup 1
sleep 0.4
click $copy_button_x $tool_y
click $((640 + 130)) $line1                # the end of B's input
menu 640 $edit_menu $item_paste
sleep 0.5
import -window root "$out/transfer-copy-paste.png"
b_tree=$(save 640 b) || fail "B's worksheet does not load"
grep -q "INPUT alpha := 1;" <<< "$b_tree" || fail "the copied group did not arrive in B: $b_tree"
grep -q "INPUT zeta := 9;" <<< "$b_tree" || fail "B lost its own input: $b_tree"

# 2. Drag A's first paragraph, marked with the mouse, behind the last one.
click 300 300                               # a plain click clears the marks
xdotool mousemove 5 $line1 mousedown 1 mousemove 40 $((line1 + 6)) mousemove 5 $line2 mouseup 1
sleep 0.4
import -window root "$out/transfer-drag-before.png"
xdotool mousemove 60 $line1 mousedown 1
sleep 1   # the drag starts: its data is copied and the drag loop runs
for _ in $(seq 1 12); do xdotool mousemove_relative -- 2 4; sleep 0.1; done
xdotool mousemove 110 $line4; sleep 0.5
xdotool mouseup 1
sleep 0.8
import -window root "$out/transfer-drag-after.png"
a_tree=$(save 0 a) || fail "A's worksheet does not load"
order=$(grep -o "TEXT .*\|INPUT .*" <<< "$a_tree" | tr '\n' '|')
[[ $order == "INPUT alpha := 1;|INPUT beta := 2;|TEXT The last text.|TEXT A paragraph to be moved.|" ]] ||
    fail "the dragged paragraph is not behind the last one: $order"

# 3. Text from another program (xclip) pasted into B's input.
printf 'pasted := 3;' | xclip -selection clipboard -i
sleep 0.3
click $((640 + 130)) $line1
menu 640 $edit_menu $item_paste
b_tree=$(save 640 b) || fail "B's worksheet does not load"
grep -q "INPUT zeta := 9;pasted := 3;" <<< "$b_tree" || fail "the xclip text was not typed into B's input: $b_tree"

# 4. Copy as Kelvo Text of A's whole worksheet against its Kelvo Text export.
click 300 300
menu 0 $edit_menu $item_select_all
menu 0 $edit_menu $item_copy_kelvo
sleep 0.5
xclip -selection clipboard -o > "$work/clipboard.txt"
# The clipboard's text has LF line ends, the exported file CR LF.
grep -q $'\r' "$work/clipboard.txt" && fail "the copied Kelvo text has CR line ends"
"$outline" -t "$work/a.kws" | iconv -f cp1252 -t utf-8 | sed 's/\r$//' > "$work/export.txt"
cmp -s "$work/clipboard.txt" "$work/export.txt" ||
    fail "the copied Kelvo text differs from the export: $(diff "$work/clipboard.txt" "$work/export.txt" | head -20)"
echo "copy and paste, xclip text and Kelvo text went through the X clipboard between two programs, and the drag moved the paragraph; shots in $out"
