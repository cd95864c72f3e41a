#!/usr/bin/env bash
# Starts the standalone application on the current X display and checks it end to end: the
# window shows the editor at 1200 x 720; after the intro a screenshot shows the toolbar, the
# graph and the band panel; the B key toggles bypass (the bypass chip lights and the response
# curve turns grey) and a second press turns it back. Screenshots are kept as PNG files in
# QUARL_SHOT_DIR (default: the working directory, build/tests under ctest).
# Uses a throw-away home so no user settings are read.
set -u
APP="$1"
SHOTS="${QUARL_SHOT_DIR:-$PWD}"
export HOME="$(mktemp -d)"
export KORVATH_NO_UPDATE_CHECK=1
"$APP" > "$HOME/app.log" 2>&1 &
PID=$!
WID=""
for _ in $(seq 1 40); do
    sleep 0.25
    if ! kill -0 "$PID" 2>/dev/null; then
        echo "the application exited early"; cat "$HOME/app.log"; exit 1
    fi
    WID=$(xwininfo -root -tree 2>/dev/null | grep '"Quarl EQ"' | head -1 | awk '{print $1}')
    if [ -n "$WID" ]; then break; fi
done
sleep 1.5   # the intro lasts about half a second
status=0
if [ -z "$WID" ]; then
    echo "no window named Quarl EQ appeared"; status=1
else
    python3 - "$WID" "$SHOTS" <<'PY' || status=1
import ctypes, ctypes.util, struct, sys, time, zlib

wid, shots = int(sys.argv[1], 16), sys.argv[2]
x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")
Window = ctypes.c_ulong


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("rest", ctypes.c_byte * 256)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Attributes)]
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(Window)]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSetInputFocus.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_ulong]
x11.XRaiseWindow.argtypes = [ctypes.c_void_p, Window]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(Window), ctypes.POINTER(ctypes.c_int)]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
root = x11.XDefaultRootWindow(display)
failures = []


def check(condition, message):
    print(("ok:   " if condition else "FAIL: ") + message)
    if not condition:
        failures.append(message)


def raw_grab():
    attrs = Attributes()
    x11.XGetWindowAttributes(display, wid, ctypes.byref(attrs))
    w, h = attrs.width, attrs.height
    image = x11.XGetImage(display, wid, 0, 0, w, h, 0xFFFFFFFF, 2).contents   # ZPixmap
    if image.bits_per_pixel != 32:
        sys.exit("unexpected pixel format: %d bits" % image.bits_per_pixel)
    raw = ctypes.string_at(image.data, image.bytes_per_line * h)
    rows = []
    for y in range(h):
        line = raw[y * image.bytes_per_line: y * image.bytes_per_line + 4 * w]
        row = bytearray(3 * w)
        row[0::3], row[1::3], row[2::3] = line[2::4], line[1::4], line[0::4]   # BGRX -> RGB
        rows.append(bytes(row))
    return w, h, rows


def grab():
    # Windows of other test programs on the same display may lie over this one: raise it and
    # let it repaint first, and try again while the frame is not all there.
    shot = None
    for _ in range(10):
        x11.XRaiseWindow(display, wid)
        x11.XSync(display, 0)
        time.sleep(0.4)
        shot = raw_grab()
        if unobscured(shot) and toolbar_drawn(shot) and readouts_shown(shot):
            break
    return shot


def unobscured(shot):
    w, h, rows = shot
    # The title bar runs across the whole top of the window; black holes mean another window.
    return all(sum(pixel(rows, x, 2)) > 0 for x in range(0, w, 8)) and \
           all(sum(pixel(rows, x, h - 2)) > 0 for x in range(0, w, 8)) and \
           all(sum(pixel(rows, 2, y)) > 0 for y in range(0, h, 8))


def save(name, w, h, rows):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    path = shots + "/" + name
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
    print("saved " + path)


def focused_window():
    focus, revert = Window(), ctypes.c_int()
    x11.XGetInputFocus(display, ctypes.byref(focus), ctypes.byref(revert))
    return focus.value


def press(keysym):
    # Other test programs may open windows on the same display: the key goes out only while
    # this window holds the input focus.
    for _ in range(20):
        x11.XRaiseWindow(display, wid)
        x11.XSetInputFocus(display, wid, 1, 0)
        x11.XSync(display, 0)
        time.sleep(0.5)   # the editor takes the focus from its window within its 200 ms upkeep
        if focused_window() == wid:
            break
    code = x11.XKeysymToKeycode(display, keysym)
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 30)
    x11.XSync(display, 0)
    time.sleep(0.8)


def press_until(keysym, done):
    for _ in range(4):
        press(keysym)
        shot = grab()
        if done(shot[2]):
            break
    return shot


def pixel(rows, x, y):
    r = rows[y]
    return r[3 * x], r[3 * x + 1], r[3 * x + 2]


def is_red(p):
    return p[0] > 150 and p[0] > p[1] + 60 and p[0] > p[2] + 60


def is_light(p):
    return sum(p) > 450


def frame_of(shot):
    # The window's frame is even on the left, right and bottom; the editor fills the rest below
    # the title and the application's notification bar, whose light bottom edge ends above it.
    w, h, rows = shot
    border = max(0, (w - 1200) // 2)
    light_rows = [y for y in range(0, min(h, 200)) if is_light(pixel(rows, border + 10, y))]
    top = (max(light_rows) + 1) if light_rows else 0
    while top < h - 1 and sum(pixel(rows, border + 600, top)) > 120:   # the bar's own rule, if any
        top += 1
    return border, top


def toolbar_samples(shot):
    border, top = frame_of(shot)
    return [pixel(shot[2], border + x, top + 22) for x in range(0, 1200, 4)]


def panel_samples(shot):
    border, top = frame_of(shot)
    return [pixel(shot[2], border + x, top + y) for x in range(12, 1188, 2) for y in range(560, 700, 2)
            if top + y < shot[1]]


def toolbar_drawn(shot):
    return sum(1 for p in toolbar_samples(shot) if sum(p) > 60) > 200


def readouts_shown(shot):
    return sum(1 for p in panel_samples(shot) if sum(p) > 600) > 40


# The virtual screen starts with the pointer in its middle, over the graph, where it shows the
# graph's tooltip and readout: park it on the window's title bar so the pictures show the editor.
title_x, title_y, child = ctypes.c_int(), ctypes.c_int(), Window()
x11.XTranslateCoordinates(display, wid, root, 300, 8, ctypes.byref(title_x), ctypes.byref(title_y), ctypes.byref(child))
xtst.XTestFakeMotionEvent(display, -1, title_x.value, title_y.value, 0)
x11.XSync(display, 0)
time.sleep(1.0)

w, h, rows = grab()
left, top = frame_of((w, h, rows))
check(0 <= left <= 12 and w - 2 * left == 1200, "the editor is 1200 pixels wide (window %d)" % w)
editor_h = h - left - top
check(abs(editor_h - 720) <= 1, "the editor is 720 pixels high (found %d)" % editor_h)


def at(rows, x, y):
    return pixel(rows, left + x, top + y)


save("standalone_window.png", w, h, rows)

# Toolbar: its glass bar is lighter than the window background and carries light text.
check(toolbar_drawn((w, h, rows)), "the toolbar is drawn across the top")
check(sum(1 for p in toolbar_samples((w, h, rows)) if sum(p) > 400) > 3, "the toolbar shows text")

# Graph: the response curve lies on the 0 dB line in the middle of the graph area (44 + 676 / 2).
def red_on_curve(rows):
    return sum(1 for x in range(0, 1200) for y in range(376, 388) if is_red(at(rows, x, y)))

curve_red = red_on_curve(rows)
check(curve_red > 1000, "the response curve is drawn (%d red pixels on the 0 dB line)" % curve_red)

# Band panel: a plate at the bottom of the graph with light readouts on it.
check(readouts_shown((w, h, rows)), "the band panel shows its readouts")

# B toggles bypass: the chip lights (the toolbar's right end changes) and the curve turns grey.
w2, h2, bypassed = press_until(ord("b"), lambda shot: red_on_curve(shot) < curve_red // 4)
save("standalone_window_bypassed.png", w2, h2, bypassed)
changed = sum(1 for x in range(900, 1200) for y in range(0, 44) if at(rows, x, y) != at(bypassed, x, y))
check(changed > 50, "the bypass chip changed after B (%d pixels)" % changed)
check(red_on_curve(bypassed) < curve_red // 4, "the curve is no longer red while bypassed")

_, _, back = press_until(ord("b"), lambda shot: red_on_curve(shot) > curve_red // 2)
check(red_on_curve(back) > curve_red // 2, "a second B turns bypass off again")

sys.exit(1 if failures else 0)
PY
fi
alive=1; kill -0 "$PID" 2>/dev/null || alive=0
kill "$PID" 2>/dev/null; wait "$PID" 2>/dev/null
if [ "$alive" -ne 1 ]; then echo "the application died"; cat "$HOME/app.log"; status=1; fi
rm -rf "$HOME"
if [ "$status" -ne 0 ]; then exit 1; fi
echo "standalone application ran, showed its editor and toggled bypass from the keyboard"
