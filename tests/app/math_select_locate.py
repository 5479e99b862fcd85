#!/usr/bin/env python3
"""Finds a typeset fraction on a screenshot and checks the highlights of math_select_xvfb.sh.

locate: math_select_locate.py <before.png> <after.png>
    prints "x1 y1 x2 y2 left top right bottom": the centres of the first and last glyph below
    the fraction rule, and the box of the result (the tallest band of rows that changed).
box:    math_select_locate.py --box <before.png> <after.png>
    prints "x y left top right bottom": the centre and the box of the tallest band of rows
    that changed (a new result).
check:  math_select_locate.py --check <folder> x1 y1 x2 y2 left top right bottom
    the x of the denominator highlighted after the click, x-1 after the Shift-click, the whole
    result after the Control-click (a highlight shows as pixels that turned dark).
"""
import subprocess
import sys


def load(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True).stdout
    w, h = map(int, size.split())
    raw = subprocess.run(["convert", path, "-depth", "8", "gray:-"], check=True, capture_output=True).stdout
    return w, h, raw


def bands(rows, gap=3):
    out = []
    for r in rows:
        if out and r - out[-1][1] <= gap:
            out[-1][1] = r
        else:
            out.append([r, r])
    return out


# The menu bar, the tool bar and the context bar fill the screen's top rows at the frame's place
# in the scripts; their buttons and fields follow the command states (Undo enabled once there is
# something to undo, the input's text in the context bar), so changes there are never a result.
BARS_BOTTOM = 90


def tallest_change(a, b, w, h):
    """The rows of every band that changed below the bars, the tallest one's index and its box."""
    changed = [y for y in range(BARS_BOTTOM, h) if a[y * w:(y + 1) * w] != b[y * w:(y + 1) * w]]
    rows = bands(changed)
    i = max(range(len(rows)), key=lambda k: rows[k][1] - rows[k][0])
    top, bottom = rows[i]
    cols = [x for x in range(w) for y in range(top, bottom + 1) if a[y * w + x] != b[y * w + x]]
    return rows, i, min(cols), top, max(cols), bottom


def blue_rows(path, w, h):
    """For each row, the number of its pixels drawn in the results' blue."""
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    counts = []
    for y in range(h):
        row = raw[y * w * 3:(y + 1) * w * 3]
        counts.append(sum(1 for x in range(w) if row[3 * x + 2] > row[3 * x] + 60 and row[3 * x + 2] > row[3 * x + 1] + 60))
    return counts


def box(before, after):
    w, h, a = load(before)
    _, _, b = load(after)
    rows, i, left, top, right, bottom = tallest_change(a, b, w, h)
    # The typed input (red) and the next input's prompt (black) change as well, in bands as tall
    # as a one-line result: the result's band is the one drawn in the results' blue.
    blue = blue_rows(after, w, h)
    shares = [sum(blue[r] for r in range(band[0], band[1] + 1)) for band in rows]
    if max(shares) > 0:
        top, bottom = rows[shares.index(max(shares))]
        cols = [x for x in range(w) for y in range(top, bottom + 1) if a[y * w + x] != b[y * w + x]]
        left, right = min(cols), max(cols)
    print((left + right) // 2, (top + bottom) // 2, left, top, right, bottom)


def locate(before, after):
    w, h, a = load(before)
    _, _, b = load(after)
    # The numerator is the tallest band; the rule and the denominator follow close below it.
    rows, i, left, top, right, bottom = tallest_change(a, b, w, h)
    # The rule and the denominator: the next band close below, within the numerator's columns.
    if i + 1 < len(rows) and rows[i + 1][0] - bottom <= 8:
        bottom = rows[i + 1][1]
    # The rule: the row of the band with the longest run of dark pixels.
    best, rule = 0, None
    for y in range(top, bottom + 1):
        run = longest = 0
        for x in range(left, right + 1):
            run = run + 1 if b[y * w + x] < 128 else 0
            longest = max(longest, run)
        if longest > best:
            best, rule = longest, y
    low = [y for y in range(rule + 2, bottom + 1) if any(b[y * w + x] < 128 for x in range(left, right + 1))]
    dtop, dbottom = min(low), max(low)
    dark = [x for x in range(left, right + 1) if any(b[y * w + x] < 128 for y in range(dtop, dbottom + 1))]
    glyphs = bands(dark, gap=1)
    mid = (dtop + dbottom) // 2
    first, last = glyphs[0], glyphs[-1]
    print((first[0] + first[1]) // 2, mid, (last[0] + last[1]) // 2, mid, left, top, right, bottom)


def dark_share(img, x0, y0, x1, y1):
    w, _, raw = img
    n = d = 0
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            n += 1
            d += raw[y * w + x] < 128
    return d / max(n, 1)


def check(folder, x1, y1, x2, y2, left, top, right, bottom):
    shots = {name: load(f"{folder}/{name}.png") for name in ("result", "click-x", "shift-click-1", "ctrl-click")}
    # Small boxes around the two glyphs' centres (inside the glyphs' cells) and the numerator.
    box_x = (x1 - 2, y1 - 3, x1 + 2, y1 + 3)
    box_1 = (x2 - 2, y2 - 3, x2 + 2, y2 + 3)
    numerator = (left + (right - left) // 3, top + 1, right - (right - left) // 3, top + (bottom - top) // 4)
    share = {name: [dark_share(img, *box) for box in (box_x, box_1, numerator)] for name, img in shots.items()}
    for name, values in share.items():
        print(name, " ".join(f"{v:.2f}" for v in values))
    ok = True
    base = share["result"]
    # Highlighted: clearly darker than the plain result in that box.
    lit = lambda name, i: share[name][i] > base[i] + 0.25
    ok &= lit("click-x", 0) and not lit("click-x", 1) and not lit("click-x", 2)
    ok &= lit("shift-click-1", 0) and lit("shift-click-1", 1) and not lit("shift-click-1", 2)
    ok &= lit("ctrl-click", 2)
    return ok


if __name__ == "__main__":
    if sys.argv[1] == "--check":
        sys.exit(0 if check(sys.argv[2], *map(int, sys.argv[3:11])) else 1)
    if sys.argv[1] == "--box":
        box(sys.argv[2], sys.argv[3])
        sys.exit(0)
    locate(sys.argv[1], sys.argv[2])
