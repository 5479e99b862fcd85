#!/usr/bin/env bash
# A button and an OLE object on a real X11 display under Xvfb, driven with xdotool as a person
# would: wkelvo opens a worksheet written by ole_samples (text, a button "Press me", text, an
# OLE object of type "Kelvo Test Object" without presentation, text), at zoom 100 % and then at
# 200 % (View > Zoom Factor).  At each zoom:
#   1. as loaded: the button unpressed, the object's placeholder (a frame with its type name);
#   2. the mouse button held down on the button: its face pressed (the bevels swap colours);
#   3. released: the face as before;
#   4. a double click on the object: the message "Could not activate this object" (there are
#      no object servers), closed with Return.
# Every step is checked on the screen and saved as a shot:
#   ole_xvfb.sh <wkelvo> <ole_samples> <artefact folder>
set -euo pipefail
program=$1
samples=$2
out=$3
if [[ -z ${OLE_UNDER_XVFB:-} ]]; then
    mkdir -p "$out"
    OLE_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$program" "$samples" "$out"
fi
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/xvfb_screen.sh"
pid=
trap 'if [[ -n $pid ]]; then kill -KILL $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; fi; rm -rf "$work"' EXIT
"$samples" "$work/objects.kws" 3

export XDG_CONFIG_HOME=$work/config
# Settings of a program that has shown its introduction page before: no help window over the
# worksheet at the start.
mkdir -p "$XDG_CONFIG_HOME" && printf '[Options]\nLast Revision Startup=0\n' >> "$XDG_CONFIG_HOME/rezuru5.ini"
unset QT_QPA_PLATFORM
export LSAN_OPTIONS=suppressions=$here/../data/app/lsan.supp
"$program" "$work/objects.kws" -nosplash > "$out/wkelvo.log" 2>&1 &
pid=$!
if ! window_named 120 "^Kelvo V Release 5$" > /dev/null; then
    echo "FAIL: the main frame did not appear"
    exit 1
fi

# The pixels that differ between two shots inside a rectangle (w h x y).
changed_in() {
    convert "$1" -crop "$3x$4+$5+$6" +repage "$work/c1.png"
    convert "$2" -crop "$3x$4+$5+$6" +repage "$work/c2.png"
    changed "$work/c1.png" "$work/c2.png"
}
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }
# Dark pixels inside a rectangle (w h x y): the type name's letters.
dark_in() {
    convert "$1" -crop "$2x$3+$4+$5" +repage -colorspace gray -threshold 50% -negate -format "%[fx:int(w*h*mean)]" info:
}
# The worksheet window shows after the main frame, and a busy machine can hold the screen still
# in between (the frame drawn, the worksheet not yet): the first shot waits until the program
# has used no processor time for a second (it has then loaded the worksheet and drawn it).
wait_idle "$pid" || true
settle
fail=0

# Where the worksheet window draws them (no window manager places anything), by zoom: the
# button's box (x y w h), the object's frame (x y w h).
declare -A button=([100]="42 188 59 25" [200]="83 176 114 42")
declare -A object=([100]="141 108 192 96" [200]="281 108 192 96")

for zoom in 100 200; do
    if [[ $zoom == 200 ]]; then
        # The caret off the object (its frame is drawn over the object's), then
        # View > Zoom Factor > 200%.
        xdotool mousemove 500 500 click 1; sleep 0.5
        xdotool mousemove 111 10 click 1; sleep 0.7
        xdotool mousemove 163 137 click 1; sleep 0.7
        xdotool mousemove 375 237 click 1; sleep 1; settle
    fi
    read -r bx by bw bh <<< "${button[$zoom]}"
    read -r ox oy ow oh <<< "${object[$zoom]}"
    shot "zoom${zoom}_1_loaded"
    loaded=$out/zoom${zoom}_1_loaded.png
    if [[ $(pixel "$loaded" "$ox" $((oy + oh / 3))) == "0,0,0" && $(pixel "$loaded" $((ox + ow - 1)) $((oy + oh / 3))) == "0,0,0" &&
          $(dark_in "$loaded" $((ow - 10)) $((oh - 10)) $((ox + 5)) $((oy + 5))) -gt 30 ]]; then
        echo "zoom $zoom: the object shows as its placeholder with its type name"
    else
        echo "FAIL: zoom $zoom: no placeholder frame with a name at $ox,$oy"; fail=1
    fi
    if [[ $(pixel "$loaded" $((bx + bw / 2)) $((by + bh / 2 - 6))) != "255,255,255" ]]; then
        echo "zoom $zoom: the button's face shows"
    else
        echo "FAIL: zoom $zoom: no button face at $bx,$by"; fail=1
    fi

    # Pressed while the mouse button is down, as before once released.
    xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)); sleep 0.3
    xdotool mousedown 1; sleep 0.7
    shot "zoom${zoom}_2_pressed"
    xdotool mouseup 1; sleep 0.7; settle
    shot "zoom${zoom}_3_released"
    pressed=$(changed_in "$loaded" "$out/zoom${zoom}_2_pressed.png" "$bw" "$bh" "$bx" "$by")
    released=$(changed_in "$loaded" "$out/zoom${zoom}_3_released.png" "$bw" "$bh" "$bx" "$by")
    # The text beside the button is not drawn again over itself by the repaints (from x = 8:
    # the blinking text caret stands at the line's start).
    beside=$(changed_in "$loaded" "$out/zoom${zoom}_3_released.png" $((bx - 10)) "$bh" 8 "$by")
    if [[ $pressed -gt 20 && $released -le 20 && $beside -le 20 ]]; then
        echo "zoom $zoom: the button looks pressed while held ($pressed pixels changed) and as before when released ($released)"
    else
        echo "FAIL: zoom $zoom: pressed changed $pressed pixels, released $released, beside it $beside"; fail=1
    fi

    # A double click on the object.
    xdotool mousemove $((ox + ow / 2)) $((oy + oh / 2)) click --repeat 2 --delay 80 1
    if window_named 20 "^Error$" > /dev/null; then
        sleep 0.7
        shot "zoom${zoom}_4_double_click"
        echo "zoom $zoom: the double click showed its message"
        xdotool key Return; sleep 0.7
        if xdotool search --name "^Error$" > /dev/null 2>&1; then
            echo "FAIL: zoom $zoom: the message did not close"; fail=1
        fi
    else
        shot "zoom${zoom}_4_double_click"
        echo "FAIL: zoom $zoom: no message after the double click"; fail=1
    fi
    settle
done
[[ $fail -eq 0 ]] && echo "buttons and OLE objects behave on the screen"
exit $fail
