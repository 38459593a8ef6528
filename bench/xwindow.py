"""A desktop window under Xvfb, looked at and played as a person would: through the X server,
with the X Test extension's pointer for clicks and the window's pixels to find the tiles.

Used by bench/run for the window's CPU figures. Needs Xvfb, libX11 and libXtst (Debian's xvfb
and libxtst6); nothing of the game's own automation.
"""
import ctypes
import ctypes.util
import os
import subprocess
import time


class XvfbError(RuntimeError):
    pass


class Xvfb:
    """A virtual X screen of its own (the first free display), for as long as it is open."""

    def __init__(self, width, height):
        read, write = os.pipe()
        try:
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % (width, height),
                 "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
        except FileNotFoundError:
            raise XvfbError("no Xvfb (apt-get install xvfb)")
        finally:
            os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.proc.kill()
            raise XvfbError("Xvfb did not start")
        self.display = ":" + number

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class _Funcs(ctypes.Structure):
    _fields_ = [(name, ctypes.c_void_p) for name in
                ("create_image", "destroy_image", "get_pixel", "put_pixel", "sub_image", "add_pixel")]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                ("blue_mask", ctypes.c_ulong), ("obdata", ctypes.c_void_p), ("f", _Funcs)]


class _Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


def _library(name, soname):
    path = ctypes.util.find_library(name) or soname
    try:
        return ctypes.CDLL(path)
    except OSError:
        raise XvfbError("no %s (Debian's %s)" % (soname, "libxtst6" if name == "Xtst" else "libx11-6"))


class XClient:
    """A connection to the X server: its top windows, a column of pixels, a click."""

    IS_VIEWABLE, ZPIXMAP = 2, 2

    def __init__(self, display):
        self.x = _library("X11", "libX11.so.6")
        self.xtst = _library("Xtst", "libXtst.so.6")
        x = self.x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(_Attributes)]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise XvfbError("cannot open display %s" % display)
        self.root = x.XDefaultRootWindow(self.dpy)

    def windows(self):
        """The shown top-level windows as (x, y, width, height), largest first."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, self.root, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
            return []
        out = []
        for i in range(count.value):
            a = _Attributes()
            if (self.x.XGetWindowAttributes(self.dpy, children[i], ctypes.byref(a))
                    and a.map_state == self.IS_VIEWABLE):
                out.append((a.x, a.y, a.width, a.height))
        if children:
            self.x.XFree(children)
        return sorted(out, key=lambda w: -w[2] * w[3])

    def wait_for_window(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            shown = self.windows()
            if shown:
                return shown[0]
            time.sleep(0.1)
        raise XvfbError("no window showed within %.0f s" % timeout)

    def column(self, x, y, height):
        """The pixels of a one-pixel-wide column of the screen, as (r, g, b) tuples."""
        image = self.x.XGetImage(self.dpy, self.root, x, y, 1, height, ~0, self.ZPIXMAP)
        if not image:
            return []
        im = image.contents
        data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        step = im.bytes_per_line
        pixels = [(data[i + 2], data[i + 1], data[i]) for i in range(0, step * im.height, step)]
        ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)(im.f.destroy_image)(image)
        return pixels

    def click(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, int(x), int(y), 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.x.XFlush(self.dpy)

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def cpu_seconds(pid):
    """User and system CPU time of a process and all its threads so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_percent(pid, seconds, while_waiting=None):
    """Per cent of one core that pid used over the next seconds; while_waiting (if given)
    is called over and over meanwhile (a player's hands)."""
    return cpu_percents([pid], seconds, while_waiting)[0]


def cpu_percents(pids, seconds, while_waiting=None):
    """cpu_percent() of each of pids over the same interval (a program and its X server)."""
    t0, c0 = time.monotonic(), [cpu_seconds(pid) for pid in pids]
    while time.monotonic() - t0 < seconds:
        if while_waiting:
            while_waiting()
        else:
            time.sleep(0.05)
    wall = time.monotonic() - t0
    return [100 * (cpu_seconds(pid) - c) / wall for pid, c in zip(pids, c0)]


class TilePlayer:
    """Taps the lowest black tile it sees in the window's four columns, as a player does."""

    DARK = 60  # a black tile (drawn at opacity 254) reads 1, 1, 1; tapped tiles turn grey

    def __init__(self, client, window):
        self.client, self.window = client, window
        self.taps, self.last_seen = 0, time.monotonic()

    def lowest_black(self):
        x0, y0, w, h = self.window
        best = None
        for column in range(4):
            x = x0 + int((column + 0.5) * w / 4)
            pixels = self.client.column(x, y0, h)
            run_end = None
            for y in range(len(pixels) - 1, -1, -1):  # from the bottom up
                dark = max(pixels[y]) < self.DARK
                if dark and run_end is None:
                    run_end = y
                elif not dark and run_end is not None:
                    if run_end - y > 40:
                        break
                    run_end = None
            else:
                y = -1
            if run_end is not None and run_end - y > 40:
                spot = (x, y0 + (y + 1 + run_end) // 2)
                if best is None or spot[1] > best[1]:
                    best = spot
        return best

    def play(self):
        spot = self.lowest_black()
        if spot:
            self.client.click(*spot)
            self.taps += 1
            self.last_seen = time.monotonic()
            time.sleep(0.05)  # the tile turns grey on the next frame
        else:
            time.sleep(0.01)

    def still_playing(self):
        """Whether a black tile showed in the last second and a half."""
        return time.monotonic() - self.last_seen < 1.5
