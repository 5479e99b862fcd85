#!/usr/bin/env bash
# Pictures on a real X11 display under Xvfb, driven with xdotool as a person would: wkelvo opens
# tests/data/app/pictures/pictures.kws (a bitmap, a recorded picture and an image map whose first
# region links to target.kws and whose second shows a help pop-up).
#   1. the three pictures as loaded;
#   2. the pointer over an image-map region is the pointing hand, beside it not (the X server's
#      cursor image through XFixes, saved beside the shots);
#   3. the image map's context menu, opened with the right button, and "Show Targets" chosen:
#      each region's frame one pixel inside it;
#   4. a click on the first region opens target.kws;
#   5. back in pictures.kws, the bitmap resized by dragging its bottom right handle.
# Every step is checked on the screen and saved as a shot:
#   pictures_xvfb.sh <wkelvo> <artefact folder>
set -euo pipefail
program=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z ${PICTURES_UNDER_XVFB:-} ]]; then
    mkdir -p "$out"
    PICTURES_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$program" "$out"
fi
work=$(mktemp -d)
source "$(dirname "$0")/xvfb_screen.sh"
pid=
trap 'if [[ -n $pid ]]; then kill -KILL $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; fi; rm -rf "$work"' EXIT
cp "$here/../data/app/pictures/pictures.kws" "$here/../data/app/pictures/target.kws" "$work/"
cc -o "$work/x_cursor_image" "$here/x_cursor_image.c" -lX11 -lXfixes

export XDG_CONFIG_HOME=$work/config
# Settings of a program that has shown its introduction page before: no help window over
# the worksheet at the start.
mkdir -p "$XDG_CONFIG_HOME" && printf '[Options]\nLast Revision Startup=0\n' > "$XDG_CONFIG_HOME/rezuru5.ini"
unset QT_QPA_PLATFORM
export LSAN_OPTIONS=suppressions=$here/../data/app/lsan.supp
"$program" "$work/pictures.kws" -nosplash > "$out/wkelvo.log" 2>&1 &
pid=$!
if ! window_named 120 "^Kelvo V Release 5$" > /dev/null; then
    echo "FAIL: the main frame did not appear"
    exit 1
fi

shot() { import -window root "$out/$1.png"; }
changed() { local n; n=$(compare -metric AE "$1" "$2" null: 2>&1 || true); echo "${n%% *}"; }
# The colour of one pixel of a shot, as "r,g,b".
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }
cursor() {
    "$work/x_cursor_image" > "$work/c.pam" 2> "$work/c.txt"
    convert "$work/c.pam" -background white -alpha remove -scale 400% "$out/$1.png"
    sed -n 's/.*name=\([^ ]*\).*/\1/p' "$work/c.txt"
}
settle() {
    import -window root "$work/a.png"
    for ((try = 0; try < 40; try++)); do
        sleep 0.25
        import -window root "$work/b.png"
        [[ $(changed "$work/a.png" "$work/b.png") -le 64 ]] && return
        mv "$work/b.png" "$work/a.png"
    done
}
# The worksheet window shows after the main frame, and a busy machine can hold the screen still
# in between (the frame drawn, the worksheet not yet): the first shot waits until the program
# has used no processor time for a second (it has then loaded the worksheet and drawn it).
wait_idle "$pid" || true
settle
fail=0

# Where the worksheet window draws the pictures (no window manager places anything): the
# bitmap's bottom right corner, and the image map's top left corner.
bitmap_right=167; bitmap_bottom=207
map_x=334; map_y=108
region_x=$((map_x + 10)); region_y=$((map_y + 10))     # first region: 10, 10, 60 x 40

# 1. As loaded.
shot 1_loaded
if [[ $(pixel "$out/1_loaded.png" 300 140) == "255,230,120" && $(pixel "$out/1_loaded.png" 100 170) != "255,255,255" ]]; then
    echo "the pictures show as loaded"
else
    echo "FAIL: the pictures are not where they should be"; fail=1
fi

# 2. The pointer.
xdotool mousemove 900 800; sleep 0.5
away=$(cursor pointer_away)
xdotool mousemove $((region_x + 20)) $((region_y + 15)); sleep 0.2
xdotool mousemove $((region_x + 25)) $((region_y + 20)); sleep 0.7
hand=$(cursor pointer_over_region)
if [[ $hand != "$away" ]]; then
    echo "the pointer over the region is '$hand', away from it '$away'"
else
    echo "FAIL: the pointer over the region is the same as away from it ($away)"; fail=1
fi

# 3. The context menu and "Show Targets".
shot 3_before_menu
xdotool click 3; sleep 1
shot 4_context_menu
if [[ $(changed "$out/3_before_menu.png" "$out/4_context_menu.png") -gt 500 ]]; then
    echo "the right button opened the context menu"
else
    echo "FAIL: no context menu"; fail=1
fi
xdotool key s; sleep 1; settle
shot 5_targets_shown
# A frame runs one pixel inside each region: its top edge row y + 1.
frame=$(pixel "$out/5_targets_shown.png" $((region_x + 30)) $((region_y + 1)))
before=$(pixel "$out/3_before_menu.png" $((region_x + 30)) $((region_y + 1)))
edge=$(pixel "$out/5_targets_shown.png" $((region_x + 30)) $((region_y)))
edge_before=$(pixel "$out/3_before_menu.png" $((region_x + 30)) $((region_y)))
if [[ $frame == "0,0,0" && $before != "0,0,0" && $edge == "$edge_before" ]]; then
    echo "Show Targets drew each region's frame one pixel inside it"
else
    echo "FAIL: no frame one pixel inside the region (frame $frame, before $before, edge $edge/$edge_before)"; fail=1
fi

# 4. A click on the first region opens its target.
xdotool mousemove $((region_x + 25)) $((region_y + 20)) click 1; sleep 1; settle
shot 6_target_opened
if [[ $(changed "$out/5_targets_shown.png" "$out/6_target_opened.png") -gt 5000 ]]; then
    echo "the click on the region opened target.kws"
else
    echo "FAIL: target.kws did not open"; fail=1
fi
# 5. Back to pictures.kws (its title bar shows above the new window), the caret onto the
# bitmap by a click, then its bottom right handle dragged 60 right and 42 down.
xdotool mousemove 150 96 click 1; sleep 1; settle
xdotool mousemove 100 160 click 1; sleep 0.5; settle
shot 7_bitmap_selected
xdotool mousemove $((bitmap_right - 1)) $((bitmap_bottom - 1)); sleep 0.3
xdotool mousedown 1; sleep 0.3
for step in 1 2 3 4 5 6; do
    xdotool mousemove $((bitmap_right - 1 + 10 * step)) $((bitmap_bottom - 1 + 7 * step)); sleep 0.1
done
shot 8_bitmap_dragging
xdotool mouseup 1; sleep 0.5; settle
shot 9_bitmap_resized
# The picture now reaches 60 further right and 42 further down (its line grows, so it reaches
# past its old bottom right corner by less than that).
if [[ $(pixel "$out/9_bitmap_resized.png" $((bitmap_right + 50)) $((bitmap_bottom + 15))) != "255,255,255" &&
      $(pixel "$out/7_bitmap_selected.png" $((bitmap_right + 50)) $((bitmap_bottom + 15))) == "255,255,255" ]]; then
    echo "the bitmap grew by dragging its corner"
else
    echo "FAIL: the bitmap did not grow"; fail=1
fi
[[ $fail -eq 0 ]] && echo "pictures behave on the screen"
exit $fail
