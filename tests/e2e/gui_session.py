"""A real X server for the GUI tests: Xvfb with a small window manager (openbox), so that
windows get frames, close boxes and focus as on a desktop.  Windows are found and driven with
xdotool, read back with xwininfo and xprop, and photographed with ImageMagick's import.

Every wait polls with a generous deadline; nothing relies on a fixed sleep.
"""
import os
import re
import select
import shutil
import signal
import subprocess
import time

TOOLS = ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import")


def missing_tools():
    return [t for t in TOOLS if shutil.which(t) is None]


def poll(predicate, timeout=20.0, interval=0.05):
    """The first true value of predicate(), or None after timeout seconds."""
    deadline = time.time() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.time() >= deadline:
            return None
        time.sleep(interval)


class Image:
    """A screenshot as RGB pixels (from a binary PPM)."""

    def __init__(self, data):
        # P6 <w> <h> <max> and one whitespace byte before the pixels; import writes no comments.
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit binary PPM")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[pos + 1:]
        if len(self.pixels) < self.width * self.height * 3:
            raise ValueError("short PPM")

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def region(self, x, y, w, h):
        """Pixels of a rectangle, row by row (clipped to the image)."""
        rows = []
        for yy in range(max(0, y), min(self.height, y + h)):
            rows.append([self.at(xx, yy) for xx in range(max(0, x), min(self.width, x + w))])
        return rows

    def count(self, x, y, w, h, test):
        return sum(1 for row in self.region(x, y, w, h) for p in row if test(p))

    def ink_columns(self, x, y, w, h, test):
        """Offsets (from x) of the columns that hold at least one pixel passing test."""
        cols = set()
        for row in self.region(x, y, w, h):
            for i, p in enumerate(row):
                if test(p):
                    cols.add(i)
        return sorted(cols)

    def ink_rows(self, x, y, w, h, test):
        return [i for i, row in enumerate(self.region(x, y, w, h)) if any(test(p) for p in row)]


def dark(p, limit=90):
    return p[0] < limit and p[1] < limit and p[2] < limit


def red(p):
    return p[0] > 200 and p[1] < 60 and p[2] < 60


def bands(rows):
    """Runs of consecutive row offsets: [(first, last), ...]."""
    out = []
    for r in rows:
        if out and r == out[-1][1] + 1:
            out[-1] = (out[-1][0], r)
        else:
            out.append((r, r))
    return out


class Geometry:
    def __init__(self, x, y, w, h, viewable):
        self.x, self.y, self.w, self.h, self.viewable = x, y, w, h, viewable

    def __repr__(self):
        return "Geometry(%d, %d, %d x %d%s)" % (self.x, self.y, self.w, self.h,
                                                "" if self.viewable else ", unmapped")


class XSession:
    """Xvfb on a free display with openbox; stopped by close()."""

    def __init__(self, width=1280, height=1024, shots_dir=None):
        self.width, self.height = width, height
        self.shots_dir = shots_dir or os.environ.get("VANTOR_GUI_SHOTS")
        self.procs = []
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-br", "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write_fd)
        number = b""
        deadline = time.time() + 30
        while not number.endswith(b"\n") and time.time() < deadline:
            ready, _, _ = select.select([read_fd], [], [], 0.5)
            if ready:
                chunk = os.read(read_fd, 64)
                if not chunk:
                    break
                number += chunk
        os.close(read_fd)
        if not number.strip():
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("XAUTHORITY", None)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        if not poll(lambda: "window id #" in self.tool("xprop", "-root",
                                                        "_NET_SUPPORTING_WM_CHECK"), 30):
            self.close()
            raise RuntimeError("openbox did not start")

    # ---- X tools ----

    def tool(self, *args, check=False):
        r = subprocess.run(list(args), env=self.env, capture_output=True, timeout=30)
        if check and r.returncode != 0:
            raise RuntimeError("%s failed: %s" % (args[0], r.stderr.decode(errors="replace")))
        return r.stdout.decode("utf-8", "replace")

    def windows(self, name):
        """Visible top-level windows whose title is exactly name."""
        # Letters beyond ASCII match any byte sequence: the title's encoding is the tools' business.
        pattern = "".join(re.escape(c) if ord(c) < 128 else ".+" for c in name)
        out = self.tool("xdotool", "search", "--onlyvisible", "--name", "^%s$" % pattern)
        return [int(w) for w in out.split()]

    def wait_window(self, name, timeout=30.0):
        found = poll(lambda: self.windows(name), timeout)
        if not found:
            raise AssertionError("no window %r within %.0f s" % (name, timeout))
        wid = found[-1]
        # Mapped, framed and drawn: the window manager has set its frame.
        poll(lambda: self.frame_extents(wid) is not None, 10)
        self.settle()
        return wid

    def wait_gone(self, wid, timeout=30.0):
        return poll(lambda: not self.geometry(wid).viewable, timeout) is not None

    def settle(self):
        """Lets pending drawing reach the server: a round trip through the X server (and the
        window manager) after the program's last request."""
        self.tool("xprop", "-root", "_NET_ACTIVE_WINDOW")
        time.sleep(0.15)

    def geometry(self, wid):
        out = self.tool("xwininfo", "-id", str(wid))
        def num(label):
            m = re.search(r"%s:\s+(-?\d+)" % label, out)
            return int(m.group(1)) if m else 0
        return Geometry(num("Absolute upper-left X"), num("Absolute upper-left Y"), num("Width"),
                        num("Height"), "IsViewable" in out)

    def frame_extents(self, wid):
        out = self.tool("xprop", "-id", str(wid), "_NET_FRAME_EXTENTS")
        m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
        return tuple(int(v) for v in m.groups()) if m else None  # left, right, top, bottom

    def outer(self, wid):
        """Frame rectangle (x, y, w, h) of a managed window."""
        g = self.geometry(wid)
        left, right, top, bottom = self.frame_extents(wid) or (0, 0, 0, 0)
        return (g.x - left, g.y - top, g.w + left + right, g.h + top + bottom)

    def allowed_actions(self, wid):
        out = self.tool("xprop", "-id", str(wid), "_NET_WM_ALLOWED_ACTIONS")
        return set(re.findall(r"_NET_WM_ACTION_(\w+)", out))

    def top_level_windows(self):
        """Ids of the root window's children (override-redirect menus included)."""
        out = self.tool("xwininfo", "-root", "-children")
        return set(int(m, 16) for m in re.findall(r"^\s+(0x[0-9a-f]+)", out, re.M))

    def active_window(self):
        out = self.tool("xdotool", "getactivewindow").strip()
        return int(out) if out.isdigit() else None

    def activate(self, wid):
        self.tool("xdotool", "windowactivate", "--sync", str(wid))
        poll(lambda: self.active_window() == wid, 10)

    def key(self, wid, *keys):
        """Keys typed into the window (made active first), as a person types them."""
        self.activate(wid)
        for k in keys:
            self.tool("xdotool", "key", "--clearmodifiers", k, check=True)
        self.settle()

    def type(self, wid, text):
        self.activate(wid)
        self.tool("xdotool", "type", "--delay", "30", text, check=True)
        self.settle()

    def click(self, x, y):
        self.tool("xdotool", "mousemove", "--sync", str(x), str(y), check=True)
        self.tool("xdotool", "click", "1", check=True)
        self.settle()

    def click_in(self, wid, x, y):
        """A click at a point of the window's client area."""
        g = self.geometry(wid)
        self.click(g.x + x, g.y + y)

    def close_box(self, wid):
        """Where the frame's close box is (the rightmost title button of openbox)."""
        fx, fy, fw, _ = self.outer(wid)
        top = (self.frame_extents(wid) or (0, 0, 20, 0))[2]
        return fx + fw - 1 - top // 2 - 2, fy + top // 2

    def screenshot(self, name=None):
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                              capture_output=True, timeout=60, check=True).stdout
        if self.shots_dir and name:
            os.makedirs(self.shots_dir, exist_ok=True)
            subprocess.run(["import", "-window", "root", os.path.join(self.shots_dir, name + ".png")],
                           env=self.env, capture_output=True, timeout=60)
        return Image(data)

    # ---- life ----

    def kill_server(self):
        """Ends the X server as a crash would."""
        if self.xvfb.poll() is None:
            os.killpg(self.xvfb.pid, signal.SIGKILL)
            self.xvfb.wait(10)

    def close(self):
        for proc in (getattr(self, "wm", None), getattr(self, "xvfb", None)):
            if proc is not None and proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                    proc.wait(10)
                except (ProcessLookupError, subprocess.TimeoutExpired):
                    try:
                        os.killpg(proc.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
