#!/usr/bin/env bash
# The three palettes shown for the first time from the View menu, under a virtual X server
# without a window manager or under openbox: no palette's frame (title bar and borders
# included) covers another's.  The frames are read with xwininfo; shots are kept in
# <build>/palettes_shots or <build>/palettes_openbox_shots.
#
#   bash tests/app/palettes_xvfb.sh [build folder] [openbox]      (default build/release)
set -euo pipefail
# The mode outlives the run's start in a fresh server, which passes on only the build folder.
export KELVO_PALETTES_WM=${KELVO_PALETTES_WM:-${2:-}}
source "$(dirname "$0")/xvfb_screen.sh"
cd "$(dirname "$0")/../.."
name=palettes
[[ $KELVO_PALETTES_WM == openbox ]] && name=palettes_openbox
screen_setup "${1:-}" "$name"
wm_pid=
if [[ $KELVO_PALETTES_WM == openbox ]]; then
    openbox > "$work/openbox.log" 2>&1 &
    wm_pid=$!
    trap 'if [[ -n $pid ]]; then kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
          kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
    sleep 1
fi
screen_start

# The frame of the window titled $1 as "left top width height": the outermost window below the
# root that holds it (the window manager's frame, title bar and borders included; without a
# manager the window itself).
outer_frame_of() {
    local id parent root
    id=$(window_named 10 "^$1\$" | tail -1) || return 1
    root=$(xwininfo -root | awk '/Window id:/ {print $4}')
    while true; do
        parent=$(xwininfo -id "$id" -children | awk '/Parent window id:/ {print $4}')
        [[ -z $parent || $parent == "$root" ]] && break
        id=$parent
    done
    xwininfo -id "$id" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} /Border width:/ {b = $NF}
        END {print x - b, y - b, w + 2 * b, h + 2 * b}'
}

titles=(Symbol Expression Matrix)
letters=(s e m)
for i in 0 1 2; do
    # View > Palettes > the palette.
    xdotool key alt+v
    sleep 0.5
    xdotool key p
    sleep 0.5
    xdotool key "${letters[$i]}"
    window_named 20 "^${titles[$i]}\$" > /dev/null || fail "View > Palettes did not show the ${titles[$i]} palette"
    sleep 1
    settle
done
shot palettes
declare -A box
for t in "${titles[@]}"; do
    box[$t]=$(outer_frame_of "$t") || fail "no frame of the $t palette"
    echo "$name: the $t palette's frame (x y width height): ${box[$t]}"
done
for a in 0 1 2; do
    for b in $(seq $((a + 1)) 2); do
        read -r ax ay aw ah <<< "${box[${titles[$a]}]}"
        read -r bx by bw bh <<< "${box[${titles[$b]}]}"
        if ((ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah)); then
            fail "the ${titles[$a]} and ${titles[$b]} palettes' frames overlap"
        fi
    done
done
# Greek's frame: its top at the screen's middle (no main window was stored), its right edge at
# the screen's.
read -r gx gy gw gh <<< "${box[Symbol]}"
((gy == 512 && gx + gw == 1280)) || fail "the Symbol palette is not at the right edge's middle"
echo "$name: shots in $out"
echo "the palettes' frames cover no other palette"
