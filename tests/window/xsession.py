"""A private X server (Xvfb) for the window tests, and what a player does to a window on it:
find it, focus it, press keys, click, resize it, and look at it (xwd). Needs Xvfb, xdotool,
xwd and xprop (Debian's xvfb, xdotool, x11-apps and x11-utils).
"""
import os
import select
import struct
import subprocess
import time
import zlib

# Only there so that a test that went wrong ends instead of hanging: nothing here waits for a
# time to pass, every wait is for something the game or the server does, and no machine is
# that slow.
SAFETY = 300


def wait_until(condition, what):
    """Polls condition() until it is true; fails (after SAFETY seconds) naming what."""
    end = time.monotonic() + SAFETY
    while not condition():
        if time.monotonic() > end:
            raise AssertionError("gave up after %d s waiting for %s" % (SAFETY, what))
        time.sleep(0.02)


def read_line(fd):
    """One line from a pipe, or what came before its writer closed it (b"" when nothing)."""
    data = b""
    end = time.monotonic() + SAFETY
    while not data.endswith(b"\n"):
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            break
        chunk = os.read(fd, 64)
        if not chunk:
            break
        data += chunk
    return data


def first_line_of(start):
    """Calls start(fd) with the writing end of a new pipe (start starts a process that keeps
    it) and returns the first line that process writes there (read_line)."""
    read_end, write_end = os.pipe()
    try:
        start(write_end)
    finally:
        os.close(write_end)
    try:
        return read_line(read_end)
    finally:
        os.close(read_end)


class XServer:
    """Xvfb on a display number it picks itself (-displayfd), so parallel runs never meet.
    Register close() for cleanup, then start()."""

    def __init__(self, width=1920, height=1200):
        self.size = (width, height)
        self.proc = None
        self.display = None
        self.env = None

    def start(self):
        def start(fd):
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(fd), "-screen", "0", "%dx%dx24" % self.size,
                 "-nolisten", "tcp"],
                pass_fds=(fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        number = first_line_of(start)
        if not number.strip():
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("SDL_VIDEODRIVER", None)
        return self

    def start_window_manager(self):
        """Runs openbox on the server and returns once it manages the screen (it has set the
        root window's _NET_SUPPORTING_WM_CHECK), however long a loaded machine takes."""
        self.wm = None
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while True:
            if self.wm.poll() is not None:
                raise RuntimeError("openbox ended before it managed the screen")
            check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                   capture_output=True, text=True)
            if "window id" in check.stdout:
                self.env["QUAVERLY_WINDOW_MANAGER"] = "openbox"
                return
            time.sleep(0.05)

    def close(self):
        stop(getattr(self, "wm", None))
        stop(self.proc)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True,
                              capture_output=True, text=True, timeout=SAFETY).stdout

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def capture(self, window):
        data = subprocess.run(["xwd", "-silent", "-id", str(window)], env=self.env, check=True,
                              capture_output=True, timeout=SAFETY).stdout
        return Picture.from_xwd(data)


def stop(proc):
    """Ends proc (terminate, then kill) and reaps it; None or an ended one is left alone."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(SAFETY)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Picture:
    """RGB pixels of a window, row by row from the top-left corner."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    @staticmethod
    def from_xwd(data):
        fields = struct.unpack(">25I", data[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        red_mask, green_mask, blue_mask, ncolors = fields[14], fields[15], fields[16], fields[19]
        if bits_per_pixel != 32:
            raise ValueError("only 32-bit pictures are read, not %d" % bits_per_pixel)
        start = header_size + 12 * ncolors
        order = "<" if byte_order == 0 else ">"
        shifts = [(m, (m & -m).bit_length() - 1) for m in (red_mask, green_mask, blue_mask)]
        rows = []
        for y in range(height):
            line = data[start + y * bytes_per_line:start + y * bytes_per_line + 4 * width]
            values = struct.unpack(order + "%dI" % width, line)
            rows.append([tuple((v & m) >> s for m, s in shifts) for v in values])
        return Picture(width, height, rows)

    def at(self, x, y):
        return self.rows[y][x]

    def bounding_box(self, keep):
        """Smallest (left, top, width, height) holding every pixel for which keep(rgb) holds."""
        xs, ys = [], []
        for y, row in enumerate(self.rows):
            hits = [x for x, p in enumerate(row) if keep(p)]
            if hits:
                xs += [hits[0], hits[-1]]
                ys.append(y)
        if not xs:
            return None
        return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1

    def save_png(self, path):
        raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in self.rows)

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            f.write(chunk(b"IEND", b""))
