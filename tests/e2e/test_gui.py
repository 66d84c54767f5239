"""The fltk front as a person uses it: the real binary with VANTOR_UI=gui on an Xvfb server with
a window manager (openbox), driven by keyboard and mouse through xdotool, read back with
xwininfo and xprop, and checked on screenshots where a rule is visual.

The X server is started and stopped by the tests.  Set VANTOR_GUI_SHOTS to a directory to keep
a PNG of every screenshot the tests take.
"""
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

import vantor_e2e
from gui_session import XSession, bands, dark, missing_tools, poll, red
from vantor_e2e import (RECORDING_SUPPORT, FakeCronDaemon, FakeCrontab, TestServer, TEST_DATA,
                        make_program_dir, wait_for_file, write_file)

SCREEN_W, SCREEN_H = 1280, 1024
DIALOG = "Automatisches Internet-Update"
PROGRESS = "Internet Download ..."
PROPS = "Eigenschaften - quillonupdate.job"
CHECK_FILE = b"15.01.2008 patch0801.exe\r\n"
PATCH = b"MZ patch 0801 " * 50

# Places in the automatic-update dialog's client area (left, top, width, height).
DAY_LIST = (7 + 106, 182 + 42, 175, 23)
SHOW_BUTTON = (7 + 290, 182 + 42, 23, 22)
TIME_FIELD = (7 + 107, 182 + 68, 54, 25)
TASK_BUTTON = (7 + 326, 182 + 40, 116, 25)
MEMO = (7 + 8, 4 + 16, 449, 149)

_session = None
_daemon = None


def setUpModule():
    global _session, _daemon
    missing = missing_tools()
    if missing:
        raise unittest.SkipTest("GUI tools missing (scripts/install-deps.sh installs them): "
                                + ", ".join(missing))
    _session = XSession(SCREEN_W, SCREEN_H)
    _daemon = FakeCronDaemon()


def tearDownModule():
    if _session:
        _session.close()
    if _daemon:
        _daemon.close()


def centre(rect):
    x, y, w, h = rect
    return x + w / 2.0, y + h / 2.0


class Program:
    """The real binary on the test's X server."""

    def __init__(self, x, args, cwd, env=None, binary=None):
        full = dict(x.env, VANTOR_UI="gui", VANTOR_ONLINE="1")
        full.update(env or {})
        self.proc = subprocess.Popen([binary or vantor_e2e.VANTOR_BIN] + list(args), cwd=cwd,
                                     env=full, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def wait(self, timeout=60):
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
            raise AssertionError("vantor did not end: " + err.decode(errors="replace"))
        self.stderr = err.decode(errors="replace")
        return self.proc.returncode

    def running(self):
        return self.proc.poll() is None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()


class GuiCase(unittest.TestCase):
    def setUp(self):
        self.x = _session
        self.root = tempfile.mkdtemp(prefix="vantor-gui-")
        self.programs = []

    def tearDown(self):
        for p in self.programs:
            p.kill()
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self, args, cwd=None, env=None, binary=None, x=None):
        p = Program(x or self.x, args, cwd or self.root, env, binary)
        self.programs.append(p)
        return p

    def shot(self, name, x=None, until=None, timeout=10.0):
        """A screenshot; with until, screenshots are taken until until(image) holds (the
        program may not have drawn yet) or the time is up, and the last one is returned."""
        take = lambda: (x or self.x).screenshot(self.id().split(".")[-1] + "-" + name)
        if until is None:
            return take()
        deadline = time.time() + timeout
        while True:
            image = take()
            if until(image) or time.time() >= deadline:
                return image
            time.sleep(0.1)

    def assert_stays(self, wid, seconds=0.6):
        """The window is still on the screen a while later."""
        time.sleep(seconds)  # nothing to poll for: the window must simply not go away
        self.assertTrue(self.x.geometry(wid).viewable, "the window went away")

    def message_text_extent(self, image, wid):
        """Columns (screen x) from the first to the last dark text pixel of a message box,
        right of its icon."""
        g = self.x.geometry(wid)
        cols = image.ink_columns(g.x + 50, g.y + 8, g.w - 56, g.h - 50, dark)
        return (g.x + 50 + cols[0], g.x + 50 + cols[-1]) if cols else None

    # ---- the update run with its dialog ----

    def update_setup(self, proxy=None, crontab=None):
        self.prog, self.binary = make_program_dir(self.root, RECORDING_SUPPORT)
        self.data = os.path.join(self.root, "data")
        os.makedirs(os.path.join(self.data, "patch"))
        write_file(os.path.join(self.prog, "konf.dat"), self.data + "\r\n")
        ref = os.path.join(self.prog, "param.exe")
        write_file(ref, "installed")
        vantor_e2e.set_file_day(ref, 10, 1, 2008)
        if proxy:
            write_file(os.path.join(self.prog, "proxypar.txt"), proxy)
        self.server = TestServer()
        self.addCleanup(self.server.close)
        self.server.route("/download/dqv2008/updatex.txt", body=CHECK_FILE)
        self.server.route("/download/dqv2008/patch0801.exe", body=PATCH)
        self.crontab = FakeCrontab(self.root, crontab)

    def start_update(self):
        env = dict(self.crontab.env, VANTOR_VENDOR_HOST=self.server.host)
        p = self.start(["/update", "/v=dqv", "/g=1"], cwd=self.prog, env=env, binary=self.binary)
        return p, self.x.wait_window(DIALOG)

    def dialog_point(self, wid, place, dx=None, dy=None):
        g = self.x.geometry(wid)
        x, y, w, h = place
        return g.x + x + (w // 2 if dx is None else dx), g.y + y + (h // 2 if dy is None else dy)

    def region(self, wid, place):
        g = self.x.geometry(wid)
        x, y, w, h = place
        return g.x + x, g.y + y, w, h

    def support_args(self, timeout=10.0):
        text = wait_for_file(os.path.join(self.prog, "args.txt"), timeout)
        return None if text is None else text.splitlines()

    def item_block(self, days, hour, minute):
        """A work item as the program writes it into the crontab."""
        return ("# vantor-job quillonupdate.job\n"
                "# vantor-comment Automatisches Patchen von Quillon - Programmen\n"
                "# vantor-flags 8192\n# vantor-account tester\n# vantor-begin 01.01.2024\n"
                "# vantor-application %s\n# vantor-directory %s/\n"
                "# vantor-parameters \"/update\" \"/v=dqv\" \"/g=1\"\n"
                "%d %d * * %s cd '%s/' && '%s' '/update' '/v=dqv' '/g=1'\n"
                % (self.binary, self.prog, minute, hour, days, self.prog, self.binary))


class MessageBoxes(GuiCase):
    def missing_dir(self, path):
        p = self.start(["a=127.0.0.1:9", "p=" + path, "d=127.0.0.1:9/a.zip"])
        return p, self.x.wait_window("Information")

    def test_at_and_ampersand_reach_the_box_literally(self):
        """Issue 11, fault 1: "@" would start a symbol and cut the text; the whole path must show."""
        extents = {}
        for key, path in (("at", "/nowhere/Kunde@Firma/Daten & Co"),
                          ("plain", "/nowhere/KundeoFirma/Daten & Co")):
            p, box = self.missing_dir(path)
            image = self.shot(key, until=lambda im: self.message_text_extent(im, box))
            extents[key] = self.message_text_extent(image, box)
            self.x.key(box, "Escape")  # the OK box's cancel button is OK
            self.assertTrue(self.x.wait_gone(box), "Escape did not answer the OK box")
            # The bare window waits with its status bar; Escape does not close it, its close
            # box does.
            main = self.x.wait_window(PROGRESS)
            self.x.key(main, "Escape")
            self.assert_stays(main)
            self.x.click(*self.x.close_box(main))
            self.assertEqual(p.wait(), 0)
        at, plain = extents["at"], extents["plain"]
        self.assertIsNotNone(at)
        # "@" and "o" are about as wide: the line ends where the reference line ends.
        self.assertLess(abs((at[1] - at[0]) - (plain[1] - plain[0])), 12, extents)

    def test_enter_presses_the_focused_button(self):
        """Issue 11, fault 2: Enter answers the OK box and presses "&Beenden"."""
        p, box = self.missing_dir("/nowhere/at/all")
        self.x.key(box, "Return")
        self.assertTrue(self.x.wait_gone(box), "Enter did not press OK")
        self.x.click(*self.x.close_box(self.x.wait_window(PROGRESS)))
        self.assertEqual(p.wait(), 0)

        p = self.start([])  # a wrong call: the help panel and "&Beenden"
        main = self.x.wait_window(PROGRESS)
        self.x.key(main, "Escape")
        self.assert_stays(main)
        self.x.key(main, "Return")
        self.assertEqual(p.wait(20), 0)

    def test_a_long_message_wraps_inside_the_screen(self):
        """Issue 11, fault 4: a 236-character path; the box, frame included, keeps 5 % of the screen's
        width free on both sides, grows in height, and its close box works."""
        path = "/nowhere/" + "/".join(["Verzeichnis%02d_mit_langem_Namen" % i for i in range(8)])
        path = path[:236]
        self.assertEqual(len(path), 236)
        p, box = self.missing_dir(path)
        g = self.x.geometry(box)
        text_rows = lambda im: bands(im.ink_rows(g.x + 50, g.y + 8, g.w - 56, g.h - 50, dark))
        image = self.shot("box", until=lambda im: len(text_rows(im)) >= 3)
        x, y, w, h = self.x.outer(box)
        margin = SCREEN_W * 5 // 100
        self.assertGreaterEqual(x, margin, (x, y, w, h))
        self.assertLessEqual(x + w, SCREEN_W - margin, (x, y, w, h))
        self.assertGreaterEqual(y, 0)
        self.assertLessEqual(y + h, SCREEN_H)
        # Three lines or more: the heading and the path broken inside its one long word.
        self.assertGreaterEqual(len(text_rows(image)), 3, text_rows(image))
        self.x.click(*self.x.close_box(box))
        self.assertTrue(self.x.wait_gone(box), "the close box did not answer the box")
        self.x.click(*self.x.close_box(self.x.wait_window(PROGRESS)))
        self.assertEqual(p.wait(), 0)

    def test_no_window_stays_minimised(self):
        """Issue 11, fault 7: the progress window and the message boxes offer no minimise box to window
        managers that follow the hints, and come back when one minimises them anyway."""
        p, box = self.missing_dir("/nowhere/min")
        for wid in (box,):
            props = self.x.tool("xprop", "-id", str(wid), "_NET_WM_WINDOW_TYPE", "_MOTIF_WM_HINTS")
            self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", props)
            self.assertRegex(props, r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x1, 0x24,")
            self.x.tool("xdotool", "windowminimize", str(wid))
            self.assertTrue(poll(lambda: self.x.geometry(wid).viewable, 10),
                            "the box stayed minimised")
        self.x.key(box, "Return")
        main = self.x.wait_window(PROGRESS)
        self.x.tool("xdotool", "windowminimize", str(main))
        self.assertTrue(poll(lambda: self.x.geometry(main).viewable, 10),
                        "the progress window stayed minimised")
        self.x.click(*self.x.close_box(main))
        self.assertEqual(p.wait(), 0)


class AutoUpdateDialog(GuiCase):
    def test_enter_and_escape(self):
        """Issue 11, fault 2: Escape leaves the dialog open; Tab to "&Abbrechen" and Enter cancels
        (nothing fetched, Support.exe not run)."""
        self.update_setup()
        p, dlg = self.start_update()
        self.x.key(dlg, "Escape")
        self.assert_stays(dlg)
        self.x.key(dlg, "Tab", "Return")
        self.assertEqual(p.wait(), 0)
        self.assertEqual(self.server.requests, [])
        self.assertIsNone(self.support_args(timeout=0.5))

    def test_enter_starts_and_the_yes_no_box_takes_only_yes_or_no(self):
        """Issue 11, fault 2: Enter on the opened dialog starts the update; the hang-up question at the
        end ignores Escape and its close box, and Enter presses "&Ja"."""
        self.update_setup()
        p, dlg = self.start_update()
        self.x.key(dlg, "Return")
        box = self.x.wait_window("Bestätigen")
        self.assertEqual(self.support_args(), [os.path.join(self.data, "patch", "patch0801.exe")])
        self.x.key(box, "Escape")
        self.assert_stays(box)
        self.x.click(*self.x.close_box(box))
        self.assert_stays(box)
        self.assertTrue(p.running())
        self.x.key(box, "Return")
        self.assertEqual(p.wait(), 0)

    def test_the_time_field_is_drawn_whole_in_every_state(self):
        """Issue 11, fault 3: after Alt+U, after a click into it and under a message box the field shows
        its five characters; an invalid time is red with black text."""
        self.update_setup()
        p, dlg = self.start_update()
        field = self.region(dlg, TIME_FIELD)
        inner = (field[0] + 3, field[1] + 3, field[2] - 6, field[3] - 6)

        def glyph_columns(image):
            return image.ink_columns(*inner, test=dark)

        base = glyph_columns(self.shot("closed", until=lambda im: len(glyph_columns(im)) > 20))
        self.assertGreater(len(base), 20, "the time is not drawn")
        self.assertGreater(base[-1] - base[0], 30, "the time is not drawn whole")

        self.x.key(dlg, "alt+u")
        after_alt = glyph_columns(self.shot("alt-u"))
        self.x.click(*self.dialog_point(dlg, TIME_FIELD, dx=40))
        after_click = glyph_columns(self.shot("clicked"))
        for name, cols in (("Alt+U", after_alt), ("click", after_click)):
            # The glyphs are where they were; a text cursor may add a column or two.
            self.assertLessEqual(set(base) - set(cols), set(), name)
            self.assertLessEqual(len(set(cols) - set(base)), 3, name)

        self.x.key(dlg, "Home")
        self.x.type(dlg, "99")
        image = self.shot("invalid", until=lambda im: im.count(*inner, test=red) > 0)
        self.assertGreater(image.count(*inner, test=red), inner[2] * inner[3] // 2,
                           "an invalid time is not red")
        self.assertGreater(len(glyph_columns(image)), 20, "no black text on the red field")

        # A valid time again, a new task, and the field under the information box.
        self.x.key(dlg, "Home")
        self.x.type(dlg, "0815")
        self.x.click(*self.dialog_point(dlg, TASK_BUTTON))
        box = self.x.wait_window("Information")
        under = glyph_columns(self.shot("under-box"))
        self.assertGreater(len(under), 20, "the field is not drawn under the message box")
        self.assertGreater(under[-1] - under[0], 30)
        self.x.key(box, "Return")
        self.x.wait_gone(box)
        self.x.click(*self.x.close_box(dlg))
        self.assertEqual(p.wait(), 0)

    def test_the_memo_shows_the_proxy_lines_without_scrolling(self):
        """Issue 11, fault 5: eleven lines (nine with text) fit the memo's 149 pixels."""
        self.update_setup(proxy="[PROXY]\r\nip=10.1.2.3\r\nport=8080\r\nuser=max@example.de\r\n"
                                "pw=geheim\r\naut=1\r\n")
        p, dlg = self.start_update()
        x, y, w, h = self.region(dlg, MEMO)
        image = self.shot("memo", until=lambda im: im.ink_rows(x + 3, y + 2, w - 24, h - 4, dark))
        # Text rows inside the frame (left of where a scroll bar would be).  Eleven lines at 13
        # pixels span ten line pitches from the first text row to the last; the two empty lines
        # are the only wide gaps; the last line ends inside the frame.
        rows = image.ink_rows(x + 3, y + 2, w - 24, h - 4, dark)
        self.assertTrue(rows)
        self.assertGreaterEqual(rows[-1] - rows[0], 10 * 13 - 4, rows)
        self.assertLessEqual(rows[-1], h - 6, rows)
        gaps = [b[0] - a[1] for a, b in zip(bands(rows), bands(rows)[1:]) if b[0] - a[1] > 8]
        self.assertEqual(len(gaps), 2, bands(rows))
        # No scroll bar: the memo's right edge is as white as its text area.
        strip = image.count(x + w - 18, y + 4, 14, h - 8, lambda px: px[0] < 200)
        self.assertEqual(strip, 0, "a scroll bar is shown")
        self.x.click(*self.x.close_box(dlg))
        self.assertEqual(p.wait(), 0)

    def test_several_days_show_the_first_of_them(self):
        """Issue 11, fault 6: after the property dialog ticks Monday and Thursday, the list shows Monday
        (the first day of the item), not the day it showed before."""
        self.update_setup()
        self.crontab = FakeCrontab(self.root, self.item_block("1", 19, 45))
        p, dlg = self.start_update()
        day = self.region(dlg, DAY_LIST)
        monday = self.shot("monday", until=lambda im: im.count(*day, test=dark) > 20).region(*day)
        # Thursday through the list and "&Task ändern".
        self.x.key(dlg, "alt+w")
        self.x.key(dlg, "Down", "Down", "Down")
        self.x.click(*self.dialog_point(dlg, TASK_BUTTON))
        box = self.x.wait_window("Information")
        self.x.key(box, "Return")
        self.x.wait_gone(box)
        thursday = self.shot("thursday", until=lambda im: im.region(*day) != monday).region(*day)
        self.assertNotEqual(thursday, monday)
        self.assertEqual(self.crontab.schedule_lines()[0].split()[4], "4")
        # The property dialog: tick Monday as well, OK.
        self.x.click(*self.dialog_point(dlg, SHOW_BUTTON))
        props = self.x.wait_window(PROPS)
        g = self.x.geometry(props)
        self.x.click(g.x + 26 + 10, g.y + 52 + 10)  # "Montag", the first box
        self.x.key(props, "Return")
        self.assertTrue(self.x.wait_gone(props))
        self.assertEqual(self.crontab.schedule_lines()[0].split()[4], "1,4")
        self.assertTrue(poll(lambda: self.shot("both").region(*day) == monday, 10),
                        "the list does not show Monday")
        self.x.click(*self.x.close_box(dlg))
        self.assertEqual(p.wait(), 0)

    def test_the_weekday_list_drops_down_below_the_field(self):
        """Issue 11, fault 7: the list opens below the field, not over it."""
        self.update_setup()
        p, dlg = self.start_update()
        before = self.x.top_level_windows()
        self.x.click(*self.dialog_point(dlg, DAY_LIST))
        menus = poll(lambda: [w for w in self.x.top_level_windows() - before
                              if self.x.geometry(w).viewable], 10)
        self.assertTrue(menus, "no list opened")
        self.shot("open")
        _, field_y, _, field_h = self.region(dlg, DAY_LIST)
        self.assertGreaterEqual(self.x.geometry(menus[0]).y, field_y + field_h - 1)
        self.x.key(dlg, "Escape")
        self.assertTrue(poll(lambda: not self.x.geometry(menus[0]).viewable, 10))
        self.assert_stays(dlg)  # Escape closed the list, not the dialog
        self.x.click(*self.x.close_box(dlg))
        self.assertEqual(p.wait(), 0)

    def test_the_property_dialog(self):
        """Issue 11, fault 7: its caption fits its title bar, its group caption sits on the frame; Escape
        cancels it."""
        self.update_setup()
        self.crontab = FakeCrontab(self.root, self.item_block("2", 8, 30))
        p, dlg = self.start_update()
        self.x.click(*self.dialog_point(dlg, SHOW_BUTTON))
        props = self.x.wait_window(PROPS)
        g = self.x.geometry(props)
        image = self.shot("open", until=lambda im: im.ink_rows(g.x + 16, g.y + 4, 120, 30, dark))
        fx, fy, fw, _ = self.x.outer(props)
        top = self.x.frame_extents(props)[2]
        # The title text (light on the title bar) leaves room on both sides: not cut.
        title = image.ink_columns(fx + 24, fy + 2, fw - 48, top - 4,
                                  lambda px: min(px) > 200)
        self.assertTrue(title)
        # A title cut by the window manager fills its whole label from the left edge on.
        self.assertGreater(title[0], 10, title)
        # The group caption crosses the frame's top line.
        frame_line = next(yy for yy in range(g.y + 4, g.y + 40)
                          if image.count(g.x + 8, yy, 4, 1, lambda px: px[0] < 150) >= 3)
        caption_rows = [g.y + 4 + r for r in image.ink_rows(g.x + 16, g.y + 4, 120, 30, dark)]
        self.assertIn(frame_line, range(caption_rows[0], caption_rows[-1] + 1),
                      (frame_line, caption_rows))
        self.x.key(props, "Escape")
        self.assertTrue(self.x.wait_gone(props), "Escape did not cancel")
        self.assert_stays(dlg)
        self.assertEqual(self.crontab.schedule_lines()[0].split()[4], "2")
        self.x.click(*self.x.close_box(dlg))
        self.assertEqual(p.wait(), 0)

    def test_message_boxes_are_centred_over_their_owner(self):
        """Centring: a box stands centred over the window that asks; where that would put its
        frame outside the screen, the coordinate falls back to the screen's centre."""
        self.update_setup()
        p, dlg = self.start_update()
        for place in ((60, 90), (-300, 200)):
            self.x.tool("xdotool", "windowmove", "--sync", str(dlg), *map(str, place))
            poll(lambda: self.x.geometry(dlg).x == place[0], 5)
            owner = self.x.geometry(dlg)
            self.x.click(*self.dialog_point(dlg, TASK_BUTTON))
            box = self.x.wait_window("Information")
            self.shot("at-%d" % place[0])
            g = self.x.geometry(box)
            ox, oy = centre((owner.x, owner.y, owner.w, owner.h))
            bx, by = centre((g.x, g.y, g.w, g.h))
            self.assertLess(abs(by - oy), 2, (owner, g))
            if owner.x >= 0:
                self.assertLess(abs(bx - ox), 2, (owner, g))
            else:
                # Centred over the owner the frame would begin left of the screen.
                self.assertLess(abs(centre(self.x.outer(box))[0] - SCREEN_W / 2.0), 2,
                                (owner, g))
            self.x.key(box, "Return")
            self.x.wait_gone(box)
        self.x.click(*self.x.close_box(dlg))
        self.assertEqual(p.wait(), 0)


class SlowServer:
    """Serves one file: the first part at once, the rest when release() is called."""

    def __init__(self, body, first, announce=True):
        import http.server
        import socketserver
        self.release_event = threading.Event()
        self.sent_first = threading.Event()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                self.send_response(200)
                if announce:
                    self.send_header("Content-Length", str(len(body)))
                else:
                    self.send_header("Connection", "close")  # the end of the body ends it
                    self.close_connection = True
                self.end_headers()
                self.wfile.write(body[:first])
                self.wfile.flush()
                outer.sent_first.set()
                outer.release_event.wait(120)
                self.wfile.write(body[first:])

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.server = Server(("127.0.0.1", 0), Handler)
        self.host = "127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def release(self):
        self.release_event.set()

    def close(self):
        self.release_event.set()
        self.server.shutdown()
        self.server.server_close()


class Transfers(GuiCase):
    ARCHIVE = "deflate_levels.zip"

    def slow_download(self, x, announce=True):
        with open(os.path.join(TEST_DATA, self.ARCHIVE), "rb") as f:
            body = f.read()
        server = SlowServer(body, len(body) // 3, announce)
        self.addCleanup(server.close)
        target = os.path.join(self.root, "ziel")
        os.makedirs(target)
        p = self.start(["a=" + server.host, "p=" + target, "d=%s/files/%s" % (server.host,
                                                                              self.ARCHIVE)],
                       env={"VANTOR_HTTP_STALL_TIMEOUT": "60"}, x=x)
        self.assertTrue(server.sent_first.wait(30), "the download did not begin")
        return p, server, target

    def assert_complete(self, target):
        with open(os.path.join(target, "vantor.nfo"), encoding="utf-8", errors="replace") as f:
            nfo = f.read()
        self.assertIn("Dateien gespeichert in Verzeichnis:", nfo)
        self.assertTrue(nfo.rstrip().endswith(target.rstrip("/") + "/"), nfo[-200:])
        self.assertGreater(len([n for n in os.listdir(target) if n != "vantor.nfo"]), 1)

    def test_a_lost_display_lets_the_job_finish(self):
        """Issue 11, fault 8: the X server dies during the transfer, or as the transfer ends and the
        unpacking starts; the job runs on without windows, ends with exit code 0 and leaves
        complete result files."""
        for moment in ("during the transfer", "as the unpacking starts"):
            with self.subTest(moment):
                x = XSession(SCREEN_W, SCREEN_H)
                try:
                    p, server, target = self.slow_download(x)
                    x.wait_window(PROGRESS)
                    if moment == "during the transfer":
                        x.kill_server()
                        server.release()
                    else:
                        server.release()
                        x.kill_server()
                    self.assertEqual(p.wait(60), 0, p.stderr)
                    self.assert_complete(target)
                finally:
                    x.close()
                shutil.rmtree(target)

    def test_a_stalled_transfer_keeps_the_window_responsive(self):
        """Issue 11, fault 9: while no bytes arrive the close box still works (the job then runs on to
        its end), with and without an announced length."""
        for announce in (True, False):
            with self.subTest(announced=announce):
                p, server, target = self.slow_download(self.x, announce)
                main = self.x.wait_window(PROGRESS)
                time.sleep(1.5)  # let the transfer stall: no byte arrives from here on
                self.x.click(*self.x.close_box(main))
                self.assertTrue(self.x.wait_gone(main, 10),
                                "the window did not react during the stall")
                self.assertTrue(p.running())
                server.release()
                self.assertEqual(p.wait(60), 0)
                self.assert_complete(target)
                shutil.rmtree(target)

    def test_a_lost_display_while_a_message_box_waits(self):
        """Issue 11, fault 8: the X server dies while the missing-directory box waits for OK; the box
        takes its default answer and the process ends with exit code 0."""
        x = XSession(SCREEN_W, SCREEN_H)
        self.addCleanup(x.close)
        p = self.start(["a=127.0.0.1:9", "p=/nowhere/x", "d=127.0.0.1:9/a.zip"], x=x)
        x.wait_window("Information")
        x.kill_server()
        self.assertEqual(p.wait(30), 0, p.stderr)

if __name__ == "__main__":
    unittest.main()
