"""A private X server (Xvfb) for the window tests, and what a player does to a window on it:
find it, focus it, press keys, click, resize it, and look at it (xwd). Needs Xvfb, xdotool,
xwd and xprop (Debian's xvfb, xdotool, x11-apps and x11-utils).
"""
import os
import struct
import subprocess
import time
import zlib


class XServer:
    """Xvfb on a display number it picks itself (-displayfd), so parallel runs never meet."""

    def __init__(self, width=1920, height=1200):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.time() + 20
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("SDL_VIDEODRIVER", None)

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
        wm = getattr(self, "wm", None)
        if wm is not None and wm.poll() is None:
            wm.terminate()
            wm.wait(10)
        self.proc.terminate()
        self.proc.wait(10)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True,
                              capture_output=True, text=True, timeout=30).stdout

    def find_window(self, name, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = subprocess.run(["xdotool", "search", "--name", "^%s$" % name], env=self.env,
                                   capture_output=True, text=True)
            ids = found.stdout.split()
            if ids:
                return int(ids[0])
            time.sleep(0.1)
        raise AssertionError("no window named %r within %d s" % (name, timeout))

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def capture(self, window):
        data = subprocess.run(["xwd", "-silent", "-id", str(window)], env=self.env, check=True,
                              capture_output=True, timeout=30).stdout
        return Picture.from_xwd(data)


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
