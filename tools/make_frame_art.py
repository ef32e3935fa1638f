#!/usr/bin/env python3
"""Draws the main window's pictures and writes them as XPM files into gui/frame/art/.

Run from the repository root: python3 tools/make_frame_art.py
Small pictures use a fixed palette; the shaded ones (quit, touchico) are drawn with 4x4 supersampling and
reduced to their colour count by median cut. "None" (transparent) counts as one colour.
"""
import math
import os
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui", "frame", "art")
KEYCHARS = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@$%&*+-=:;<>,?!/()[]{}|^~`'_"


def keys_for(n):
    if n <= len(KEYCHARS):
        return [KEYCHARS[i] for i in range(n)], 1
    return [KEYCHARS[i // len(KEYCHARS)] + KEYCHARS[i % len(KEYCHARS)] for i in range(n)], 2


def write_xpm(name, width, height, pixels):
    """pixels: rows of colour strings ("None" or "#rrggbb")."""
    colours = []
    for row in pixels:
        for c in row:
            if c not in colours:
                colours.append(c)
    if "None" in colours:  # transparent first, as drawing tools do
        colours.remove("None")
        colours.insert(0, "None")
    keys, cpp = keys_for(len(colours))
    key_of = dict(zip(colours, keys))
    lines = ['/* XPM */', 'static const char* %s_xpm[] = {' % name,
             '"%d %d %d %d",' % (width, height, len(colours), cpp)]
    for c in colours:
        lines.append('"%s c %s",' % (key_of[c], c))
    for i, row in enumerate(pixels):
        lines.append('"%s"%s' % ("".join(key_of[c] for c in row), "," if i + 1 < height else ""))
    lines.append("};")
    with open(os.path.join(OUT, name + ".xpm"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return len(colours)


def hexc(rgb):
    return "#%02x%02x%02x" % tuple(max(0, min(255, int(round(v)))) for v in rgb)


# ---------------------------------------------------------------------------------------------------------
# Palette pictures


def touch():
    # A clock: black ring, white face, blue hands at ten past twelve.
    pal = {"n": "None", "k": "#000000", "w": "#ffffff", "b": "#1c4fc4"}
    rows = []
    for y in range(16):
        row = []
        for x in range(16):
            r = math.hypot(x - 7.5, y - 7.5)
            if r > 7.4:
                c = "n"
            elif r > 6.1:
                c = "k"
            else:
                c = "w"
                if x in (7, 8) and 2 <= y <= 8:
                    c = "b"
                if y in (7, 8) and 7 <= x <= 11:
                    c = "b"
            row.append(pal[c])
        rows.append(row)
    return rows


def folder(rows, x0, y0, w, h, pal):
    # A folder: a tab on the upper left, the body below it.
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            top = y == y0
            if top and x > x0 + w // 2 - 1:
                continue  # beside the tab
            edge = top or y == y0 + h - 1 or x == x0 or x == x0 + w - 1 or (y == y0 + 1 and x >= x0 + w // 2)
            if edge:
                rows[y][x] = pal["o"]
            elif y == y0 + 2:
                rows[y][x] = pal["l"]
            else:
                rows[y][x] = pal["y"]


def subdirs(check=False):
    pal = {"n": "None", "o": "#7a5a00", "y": "#f0c419", "l": "#fde68a", "g": "#808080", "c": "#109030"}
    rows = [[pal["n"]] * 16 for _ in range(16)]
    folder(rows, 0, 1, 10, 7, pal)
    for y in range(8, 13):
        rows[y][3] = pal["g"]
    for x in range(4, 6):
        rows[12][x] = pal["g"]
    folder(rows, 6, 9, 10, 7, pal)
    if check:
        for x, y in [(10, 4), (11, 5), (12, 4), (13, 3), (14, 2), (15, 1), (11, 4), (12, 3), (13, 2), (14, 1),
                     (10, 3)]:
            rows[y][x] = pal["c"]
    return rows


def about():
    # A blue disc with a white "i".
    pal = {"n": "None", "b": "#1c4fc4", "w": "#ffffff"}
    rows = []
    for y in range(15):
        row = []
        for x in range(16):
            r = math.hypot(x - 7.5, y - 7.0)
            if r > 7.3:
                c = "n"
            else:
                c = "b"
                if x in (7, 8) and (y in (2, 3) or 5 <= y <= 11):
                    c = "w"
                if y == 11 and x in (6, 9):
                    c = "w"
                if y == 5 and x == 6:
                    c = "w"
            row.append(pal[c])
        rows.append(row)
    return rows


# ---------------------------------------------------------------------------------------------------------
# Shaded pictures


def render(width, height, shade, ss=4):
    """shade(x, y) -> (r, g, b, a) with a in 0..1, in picture coordinates. Returns rows of (rgb or None)."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0]
            alpha = 0.0
            for sy in range(ss):
                for sx in range(ss):
                    r, g, b, a = shade(px + (sx + 0.5) / ss, py + (sy + 0.5) / ss)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    alpha += a
            alpha /= ss * ss
            if alpha < 0.45:
                row.append(None)
            else:
                # Edge pixels are blended over a light grey, which reads well on light and dark bars.
                cov = alpha
                col = [v / (ss * ss) + (1 - cov) * 235 for v in acc]
                row.append(tuple(col))
        rows.append(row)
    return rows


def median_cut(colours, n):
    boxes = [sorted(colours)]
    while len(boxes) < n:
        # Split the box with the widest channel range that can still be split.
        best, best_range, best_ch = None, -1, 0
        for i, box in enumerate(boxes):
            if len(set(box)) < 2:
                continue
            for ch in range(3):
                vals = [c[ch] for c in box]
                rng = max(vals) - min(vals)
                if rng > best_range:
                    best, best_range, best_ch = i, rng, ch
        if best is None:
            raise SystemExit("not enough distinct colours for %d" % n)
        box = sorted(boxes.pop(best), key=lambda c: c[best_ch])
        mid = len(box) // 2
        # Keep equal colours together.
        while mid < len(box) and mid > 0 and box[mid] == box[mid - 1]:
            mid += 1
        if mid >= len(box):
            mid = len(box) // 2
            while mid > 0 and box[mid] == box[mid - 1]:
                mid -= 1
        boxes.append(box[:mid])
        boxes.append(box[mid:])
    return boxes


def quantize(rows, n_opaque):
    pixels = [c for row in rows for c in row if c is not None]
    boxes = median_cut(pixels, n_opaque)
    mapping = {}
    used = set()
    for box in boxes:
        avg = tuple(sum(c[i] for c in box) / len(box) for i in range(3))
        h = hexc(avg)
        # Neighbouring boxes may average to the same colour: nudge to keep the count exact.
        step = 0
        while h in used:
            step += 1
            h = hexc((avg[0] + step, avg[1], avg[2]))
        used.add(h)
        for c in box:
            mapping[c] = h
    return [["None" if c is None else mapping[c] for c in row] for row in rows]


def lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def quit_shade(x, y):
    # A red round button with a light from the upper left and a white cross.
    cx, cy, rad = 8.0, 7.5, 6.8
    r = math.hypot(x - cx, y - cy)
    if r > rad:
        return (0, 0, 0, 0)
    light = max(0.0, 1.0 - math.hypot(x - 5.5, y - 4.5) / 10.0)
    base = lerp((120, 0, 0), (235, 60, 50), light)
    if r > rad - 1.0:
        base = lerp(base, (90, 0, 0), 0.6)
    d = min(seg_dist(x, y, 5.0, 4.5, 11.0, 10.5), seg_dist(x, y, 11.0, 4.5, 5.0, 10.5))
    if d < 1.1:
        return (255, 255, 255, 1)
    return base + (1,)


def icon_shade(x, y):
    # A clock with a blue rim, hour marks and hands at ten past ten.
    cx, cy = 16.0, 15.0
    r = math.hypot(x - cx, y - cy)
    if r > 14.5:
        # Soft shadow to the lower right.
        rs = math.hypot(x - cx - 1.2, y - cy - 1.2)
        if rs <= 14.5:
            return (60, 60, 70, 0.5)
        return (0, 0, 0, 0)
    if r > 12.0:
        t = (y - (cy - 14.5)) / 29.0
        col = lerp((110, 160, 245), (20, 50, 140), t)
        return col + (1,)
    # Face: white at the upper left fading to pale blue.
    t = math.hypot(x - 11.0, y - 9.0) / 20.0
    col = lerp((255, 255, 255), (205, 220, 245), min(1.0, t))
    # Hour marks.
    for k in range(12):
        ang = k * math.pi / 6
        mx, my = cx + math.sin(ang) * 10.3, cy - math.cos(ang) * 10.3
        if math.hypot(x - mx, y - my) < (1.0 if k % 3 == 0 else 0.6):
            return (40, 50, 80, 1)
    # Hands: hour to ten, minute to two.
    if seg_dist(x, y, cx, cy, cx - 5.2, cy - 3.0) < 1.1:
        return (25, 30, 50, 1)
    if seg_dist(x, y, cx, cy, cx + 4.6, cy - 7.9) < 0.8:
        return (25, 30, 50, 1)
    if math.hypot(x - cx, y - cy) < 1.4:
        return (200, 30, 30, 1)
    return col + (1,)


def main():
    os.makedirs(OUT, exist_ok=True)
    counts = {}
    counts["touch"] = write_xpm("touch", 16, 16, touch())
    counts["subdirs"] = write_xpm("subdirs", 16, 16, subdirs(False))
    counts["sel_subdirs"] = write_xpm("sel_subdirs", 16, 16, subdirs(True))
    counts["about"] = write_xpm("about", 16, 15, about())
    counts["quit"] = write_xpm("quit", 16, 15, quantize(render(16, 15, quit_shade), 68))
    counts["touchico"] = write_xpm("touchico", 32, 32, quantize(render(32, 32, icon_shade), 236))
    expected = {"touch": 4, "subdirs": 5, "sel_subdirs": 6, "about": 3, "quit": 69, "touchico": 237}
    for name, n in counts.items():
        print("%-12s %3d colours%s" % (name, n, "" if n == expected[name] else "  (expected %d)" % expected[name]))
    return 0 if counts == expected else 1


if __name__ == "__main__":
    sys.exit(main())
