"""The internet update run end to end: the real binary in a program directory with konf.dat, a
stand-in Support.exe and (where a test wants one) proxypar.txt; a local HTTP server as the
vendor's host (VANTOR_VENDOR_HOST); a real proxy with basic authentication; a crontab kept in a
temporary file (VANTOR_CRONTAB) and a stand-in cron daemon; the script front's transcript."""
import datetime
import os
import re
import shutil
import socket
import stat
import subprocess
import tempfile
import threading
import time
import unittest

from vantor_e2e import (RECORDING_SUPPORT, WINDOWS, FakeCronDaemon, FakeCrontab, TestServer,
                        TinyProxy, cron_command, linux_only, make_program_dir, native_path,
                        run_vantor, set_file_day, wait_for_file, write_file)

WEEKDAYS = ["Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"]
MEMO = ["Hiermit erfolgt die automatische Prüfung auf verfügbare Updates auf ",
        "der Quillon-Download-Seite. Diese werden ggf. geholt und ",
        "anschließend automatisch installiert.",
        "",
        "Zusätzlich können Sie einen automatischen wöchentlichen Start ",
        "über den Windows - Taskplaner einrichten.",
        ""]
# One due line (param.exe is older) and one that is not due (tool.exe is newer).
CHECK_FILE = b"15.01.2008 patch0801.exe\r\n20.04.2008 patch0804.exe tool.exe\r\n"
PATCH = b"MZ patch 0801 \x00\x01\x02" * 100
HANGUP = "Ihre Internetverbindung besteht noch.\rSoll diese getrennt werden ?"
CRONTAB_ONLY = linux_only("the weekly task is a crontab entry here; the Windows Task Scheduler "
                          "work item has its own tests (WinTaskScheduler_test, and test_a_weekly_"
                          "task_in_the_task_scheduler_is_made_read_back_changed_and_deleted)")

_daemon = None


def setUpModule():
    global _daemon
    _daemon = FakeCronDaemon()


def tearDownModule():
    if _daemon:
        _daemon.close()


def dialog(day, time, exists, memo=MEMO):
    return {"ev": "dialog", "memo": memo, "day": day, "time": time,
            "taskButton": "&Task ändern" if exists else "Neuer &Task ",
            "deleteEnabled": exists, "showEnabled": exists}


class InternetRun(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vantor-inet-")
        self.prog, self.binary = make_program_dir(self.root, RECORDING_SUPPORT)
        # A blank in the data directory: the patch path must stay one argument.
        self.data = os.path.join(self.root, "Daten mit Blank")
        self.comm = os.path.join(self.data, "patch") + "/"
        write_file(os.path.join(self.prog, "konf.dat"), "  %s  \r\n" % native_path(self.data))
        self.reference("param.exe", 10, 1, 2008)
        self.reference("tool.exe", 2, 5, 2008)
        self.server = TestServer()
        self.server.route("/download/dqv2008/updatex.txt", body=CHECK_FILE)
        self.server.route("/download/dqv2008/patch0801.exe", body=PATCH)
        self.crontab = FakeCrontab(self.root)
        self.proxy = None

    def tearDown(self):
        self.server.close()
        if self.proxy:
            self.proxy.close()
        if os.path.exists(self.comm):
            for name in os.listdir(self.comm):
                os.chmod(os.path.join(self.comm, name), 0o644)
        shutil.rmtree(self.root, ignore_errors=True)

    def reference(self, name, day, month, year):
        path = os.path.join(self.prog, name)
        write_file(path, "installed")
        set_file_day(path, day, month, year)

    def run_update(self, script=(), show=True, env=None, edition="dqv"):
        full_env = {"VANTOR_VENDOR_HOST": self.server.host}
        full_env.update(self.crontab.env)
        full_env.update(env or {})
        result = run_vantor(["/update", "/v=" + edition, "/g=1" if show else "/g=0"],
                            script=script, cwd=self.prog, env=full_env, binary=self.binary)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.of("error"), [], result.events)
        self.assertEqual(result.of("close"), [{"ev": "close"}])
        return result

    def support_args(self, timeout=10.0):
        text = wait_for_file(os.path.join(self.prog, "args.txt"), timeout)
        return None if text is None else text.splitlines()

    def paths(self):
        return [r["path"] for r in self.server.requests]

    def assert_fetched(self):
        self.assertEqual(self.paths(), ["/download/dqv2008/updatex.txt",
                                        "/download/dqv2008/patch0801.exe"])
        with open(self.comm + "updatex.txt", "rb") as f:
            self.assertEqual(f.read(), CHECK_FILE)
        with open(self.comm + "patch0801.exe", "rb") as f:
            self.assertEqual(f.read(), PATCH)
        self.assertEqual(self.support_args(), [native_path(self.comm + "patch0801.exe")])

    def assert_nothing_fetched(self):
        self.assertEqual(self.paths(), [])
        self.assertFalse(os.path.exists(self.comm + "patch0801.exe"))
        self.assertIsNone(self.support_args(timeout=0.5))

    # ---- runs that reach the support program ----

    @CRONTAB_ONLY
    def test_weekly_task_then_update_through_the_proxy(self):
        if not TinyProxy.available():
            self.skipTest("tinyproxy is not installed (scripts/install-deps.sh installs it); "
                          "the proxy run cannot be tested")
        self.proxy = TinyProxy("quser", "qpass")
        write_file(os.path.join(self.prog, "proxypar.txt"),
                   "[PROXY]\r\nip=127.0.0.1\r\nport=%d\r\nuser=quser\r\npw=qpass\r\naut=1\r\n"
                   % self.proxy.port)
        foreign = "# eigene Einträge\nMAILTO=root\n0 4 * * * /usr/bin/backup --all\n"
        self.crontab = FakeCrontab(self.root, foreign)
        r = self.run_update(["day Dienstag", "time 08:30", "create",
                             "day Freitag", "time 07:15", "create",
                             "show", "props Montag,Donnerstag 19:45",
                             "start", "no"])
        memo = MEMO + ["Zugang über Proxy ist aktiviert!", "ProxyIP : 127.0.0.1",
                       "Port    : %d" % self.proxy.port, "User    : quser"]
        dialogs = r.of("dialog")
        self.assertEqual(len(dialogs), 4, r.events)
        self.assertIn(dialogs[0]["day"], WEEKDAYS)
        self.assertRegex(dialogs[0]["time"], r"^([01]\d|2[0-3]):[0-5]\d$")
        self.assertEqual(dialogs[0], dialog(dialogs[0]["day"], dialogs[0]["time"], False, memo))
        self.assertEqual(dialogs[1], dialog("Dienstag", "08:30", True, memo))
        self.assertEqual(dialogs[2], dialog("Freitag", "07:15", True, memo))
        # Two days set in the property dialog: the time and the first of the days show.
        self.assertEqual(dialogs[3], dialog("Montag", "19:45", True, memo))
        self.assertEqual([e for e in r.of("info") if e["owner"] == "FAutoUpdate"], [
            {"ev": "info", "owner": "FAutoUpdate",
             "text": "Task wurde in Windows - Taskplaner gestellt!\rUpdate startet Dienstag um 08:30"},
            {"ev": "info", "owner": "FAutoUpdate",
             "text": "Task wurde in Windows - Taskplaner gestellt!\rUpdate startet Freitag um 07:15"}])
        self.assertEqual(r.of("props"), [{"ev": "props", "name": "quillonupdate.job",
                                          "days": "Freitag", "time": "07:15", "answer": "ok"}])

        # The crontab: the foreign lines untouched, one item that runs this program weekly.
        table = self.crontab.table()
        self.assertTrue(table.startswith(foreign), table)
        lines = self.crontab.schedule_lines()
        self.assertEqual(len(lines), 1, table)
        self.assertTrue(lines[0].startswith("45 19 * * 1,4 cd '%s/' && " % self.prog), lines[0])
        self.assertTrue(lines[0].endswith("'%s' '/update' '/v=dqv' '/g=1'" % self.binary), lines[0])
        self.assertIn("# vantor-parameters \"/update\" \"/v=dqv\" \"/g=1\"\n", table)
        self.assertIn("# vantor-comment Automatisches Patchen von Quillon - Programmen\n", table)

        # The run itself: window with animation, both fetches through the proxy, the hand-over.
        kinds = r.kinds()
        self.assertLess(kinds.index("dialog"), kinds.index("show"))
        self.assertIn("animate", kinds)
        self.assert_fetched()
        log = self.proxy.log_text()
        self.assertIn("updatex.txt", log)
        self.assertIn("patch0801.exe", log)
        # Online at the start: the close offers to hang up; the answer is taken from the script.
        self.assertEqual(r.of("confirm"), [{"ev": "confirm", "owner": "fOnline", "text": HANGUP,
                                            "answer": "no"}])
        self.assertEqual(kinds[-1], "close")

    def test_silent_run_shows_nothing_and_hands_the_patch_over(self):
        r = self.run_update(show=False)
        # No dialog, no question, no message, and the window never shows.
        self.assertEqual([k for k in r.kinds() if k not in ("step", "status")], ["close"])
        self.assert_fetched()
        self.assertIsNone(self.crontab.table())

    def test_a_silent_run_fetches_through_the_proxy_with_its_login(self):
        if not TinyProxy.available():
            self.skipTest("tinyproxy is not installed (scripts/install-deps.sh installs it); "
                          "the proxy run cannot be tested")
        self.proxy = TinyProxy("quser", "qpass")
        write_file(os.path.join(self.prog, "proxypar.txt"),
                   "[PROXY]\r\nip=127.0.0.1\r\nport=%d\r\nuser=quser\r\npw=qpass\r\naut=1\r\n"
                   % self.proxy.port)
        self.run_update(show=False)
        self.assert_fetched()
        log = self.proxy.log_text()
        self.assertIn("updatex.txt", log)
        self.assertIn("patch0801.exe", log)

    def test_an_old_check_file_is_replaced(self):
        write_file(self.comm + "updatex.txt", "01.01.2000 old.exe\r\n")
        self.run_update(show=False)
        self.assert_fetched()

    def test_a_jw_line_with_the_dqv_option_fetches_the_patch_from_dqv2008(self):
        self.server.route("/download/jw2008/updates.txt",
                          body=b"15.01.2008 patch0801.exe param.exe /dqv\r\n")
        self.run_update(show=False, edition="jw")
        self.assertEqual(self.paths(), ["/download/jw2008/updates.txt",
                                        "/download/dqv2008/patch0801.exe"])
        self.assertEqual(self.support_args(), [native_path(self.comm + "patch0801.exe")])

    # ---- the dialog's own paths ----

    @CRONTAB_ONLY
    def test_cancel_fetches_nothing(self):
        r = self.run_update(["day Montag", "time 06:00", "create", "cancel"])
        self.assertEqual(r.kinds(), ["dialog", "info", "dialog", "close"])
        self.assert_nothing_fetched()
        # The item created before the cancel stays.
        self.assertEqual(len(self.crontab.schedule_lines()), 1)

    @CRONTAB_ONLY
    def test_deleting_the_item_keeps_the_rest_of_the_crontab(self):
        foreign = "SHELL=/bin/sh\n\n30 2 * * 0 /usr/local/bin/weekly  # mine\n"
        self.crontab = FakeCrontab(self.root, foreign)
        self.run_update(["day Mittwoch", "time 12:00", "create", "cancel"])
        self.assertNotEqual(self.crontab.table(), foreign)
        r = self.run_update(["delete", "no", "delete", "yes", "cancel"])
        dialogs = r.of("dialog")
        self.assertEqual(dialogs[0], dialog("Mittwoch", "12:00", True))
        self.assertEqual(len(dialogs), 2)
        self.assertEqual(dialogs[1]["taskButton"], "Neuer &Task ")
        self.assertEqual([e["answer"] for e in r.of("confirm")], ["no", "yes"])
        self.assertEqual(self.crontab.table(), foreign)

    # ---- the weekly task ----

    @unittest.skipUnless(WINDOWS, "the weekly task is a Task Scheduler work item on Windows")
    def test_a_weekly_task_in_the_task_scheduler_is_made_read_back_changed_and_deleted(self):
        # Wine's Task Scheduler keeps each work item as a .job file in its tasks folder.
        job = os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "tasks",
                           "quillonupdate.job")

        def remove_job():
            if os.path.exists(job):
                os.remove(job)
        remove_job()
        self.addCleanup(remove_job)
        r = self.run_update(["day Dienstag", "time 08:30", "create",
                             "day Freitag", "time 07:15", "create", "cancel"])
        dialogs = r.of("dialog")
        self.assertEqual(len(dialogs), 3, r.events)
        self.assertEqual(dialogs[0], dialog(dialogs[0]["day"], dialogs[0]["time"], False))
        self.assertEqual(dialogs[1:], [dialog("Dienstag", "08:30", True),
                                       dialog("Freitag", "07:15", True)])
        self.assertEqual(r.texts("info"), [
            "Task wurde in Windows - Taskplaner gestellt!\rUpdate startet Dienstag um 08:30",
            "Task wurde in Windows - Taskplaner gestellt!\rUpdate startet Freitag um 07:15"])
        self.assertTrue(os.path.exists(job))
        self.assert_nothing_fetched()

        # The next run reads the changed item back; deleting it asks first.
        r = self.run_update(["delete", "no", "delete", "yes", "cancel"])
        dialogs = r.of("dialog")
        self.assertEqual(dialogs[0], dialog("Freitag", "07:15", True))
        self.assertEqual(len(dialogs), 2, r.events)
        self.assertEqual(dialogs[1]["taskButton"], "Neuer &Task ")
        self.assertEqual([e["answer"] for e in r.of("confirm")], ["no", "yes"])
        self.assertFalse(os.path.exists(job))

    @CRONTAB_ONLY
    def test_a_crontab_that_fails_says_so(self):
        cases = [
            ("cannot write", lambda: FakeCrontab(self.root, refuse="write").env,
             "Kann Eintrag quillonupdate.job nicht erstellen. Fehler : 00000001"),
            ("user in cron.deny", lambda: FakeCrontab(self.root, refuse="deny").env,
             "Kann Eintrag quillonupdate.job nicht erstellen. Fehler : 00000001"),
            ("no crontab program", lambda: {"VANTOR_CRONTAB": os.path.join(self.root, "nothing")},
             "Kann Eintrag quillonupdate.job nicht erstellen. Fehler : 00000002"),
        ]
        for name, crontab_env, message in cases:
            with self.subTest(name):
                r = self.run_update(["create", "cancel"], env=crontab_env())
                self.assertEqual(r.texts("info"), [message])
                # Still no item: the dialog keeps offering to create one.
                self.assertEqual([d["taskButton"] for d in r.of("dialog")],
                                 ["Neuer &Task ", "Neuer &Task "])
                self.assert_nothing_fetched()

    @CRONTAB_ONLY
    def test_the_weekly_task_repeats_a_dqv7_call_against_the_same_host(self):
        self.server.route("/download7/dqv2008/updatex.txt", body=CHECK_FILE)
        self.server.route("/download7/dqv2008/patch0801.exe", body=PATCH)
        self.run_update(["day Montag", "time 06:00", "create", "cancel"], edition="dqv7")
        lines = self.crontab.schedule_lines()
        self.assertEqual(len(lines), 1, self.crontab.table())
        self.assertTrue(lines[0].startswith("0 6 * * 1 cd '%s/' && " % self.prog), lines[0])
        self.assertIn("VANTOR_VENDOR_HOST='%s' " % self.server.host, lines[0])
        self.assertTrue(lines[0].endswith("'%s' '/update' '/v=dqv7' '/g=1'" % self.binary), lines[0])

        # The line as cron would run it, without the vendor host in the environment: the run
        # fetches from the edition variant's own area on the same host.
        work = tempfile.mkdtemp(prefix="vantor-cron-run-", dir=self.root)
        script = os.path.join(work, "script.txt")
        write_file(script, "start\n")
        env = {k: v for k, v in os.environ.items()
               if k not in ("VANTOR_VENDOR_HOST", "DISPLAY")}
        env.update({"VANTOR_UI": "script", "VANTOR_UI_SCRIPT": script,
                    "VANTOR_UI_LOG": os.path.join(work, "log.jsonl"), "VANTOR_ONLINE": "1"})
        env.update(self.crontab.env)
        subprocess.run(["/bin/sh", "-c", cron_command(lines[0])], env=env, timeout=120,
                       capture_output=True)
        self.assertEqual(self.paths(), ["/download7/dqv2008/updatex.txt",
                                        "/download7/dqv2008/patch0801.exe"])
        self.assertEqual(self.support_args(), [self.comm + "patch0801.exe"])

    # ---- fetch and run hardening ----

    def test_a_proxy_without_a_usable_port_gets_nothing_sent(self):
        # libcurl's default proxy port is 1080: a listener there must see nothing.
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            listener.bind(("127.0.0.1", 1080))
        except OSError:
            listener.close()
            self.skipTest("port 1080 is in use here")
        listener.listen(8)
        listener.setblocking(False)
        try:
            for port_line in ["", "port=abc\r\n", "port=-5\r\n", "port=0\r\n"]:
                with self.subTest(port_line=port_line):
                    self.tearDown()
                    self.setUp()
                    write_file(os.path.join(self.prog, "proxypar.txt"),
                               "[PROXY]\r\nip=127.0.0.1\r\n%suser=quser\r\npw=geheim\r\n"
                               "aut=1\r\n" % port_line)
                    r = self.run_update(show=False)
                    texts = r.texts("info")
                    self.assertEqual(len(texts), 1, texts)
                    self.assertTrue(texts[0].startswith("Fehler beim Aktivieren des Socket.\r"),
                                    texts[0])
                    with self.assertRaises(BlockingIOError):
                        listener.accept()[0].close()
                    self.assert_nothing_fetched()
        finally:
            listener.close()

    def test_a_cookie_of_the_check_file_goes_with_the_patch_request(self):
        self.server.route("/download/dqv2008/updatex.txt", body=CHECK_FILE,
                          headers={"Set-Cookie": "sid=abc123; Path=/"})
        self.run_update(show=False)
        self.assert_fetched()
        self.assertNotIn("Cookie", self.server.requests[0]["headers"])
        self.assertEqual(self.server.requests[1]["headers"].get("Cookie"), "sid=abc123")

    def test_a_silent_console_run_writes_nothing(self):
        env = {"VANTOR_VENDOR_HOST": self.server.host, "VANTOR_UI": "console"}
        env.update(self.crontab.env)
        r = run_vantor(["/update", "/v=dqv", "/g=0"], cwd=self.prog, env=env, binary=self.binary)
        self.assertEqual((r.stdout, r.stderr), ("", ""))
        self.assert_fetched()

    def test_only_one_update_run_per_program_directory(self):
        # The first run hangs on a check file that arrives slowly (but fast enough not to
        # stall); a second run meanwhile fetches nothing.
        self.server.route("/download/dqv2008/updatex.txt", drip=(2048, 0.2),
                          content_length=10 ** 9)
        first = {}
        thread = threading.Thread(target=lambda: first.update(r=self.run_update(show=False)))
        thread.start()
        try:
            deadline = time.time() + 20
            while not self.server.requests and time.time() < deadline:
                time.sleep(0.05)
            self.assertEqual(len(self.server.requests), 1)
            r = self.run_update(show=True)
            self.assertEqual(r.texts("info"), ["Für %s läuft bereits ein Update.\r"
                                               "Dieser Aufruf wird beendet."
                                               % native_path(self.prog + "/")])
            self.assertEqual(r.of("dialog"), [])
            r = self.run_update(show=False)
            self.assertEqual(r.texts("info"), [])
            self.assertEqual(len(self.server.requests), 1)
        finally:
            self.server.server.stalled.set()
            thread.join(60)
        # The first run ends with its own failed transfer.
        self.assertEqual(len(first["r"].texts("info")), 1)

    def test_without_a_vendor_host_the_run_ends_with_the_connection_message(self):
        built = os.environ.get("VANTOR_BUILT_VENDOR_HOST", "")
        if not built.endswith(".invalid"):
            self.skipTest("built with a vendor host of its own (%r)" % built)
        r = run_vantor(["/update", "/v=dqv", "/g=0"], cwd=self.prog, env=self.crontab.env,
                       binary=self.binary, unset=("VANTOR_VENDOR_HOST",))
        texts = r.texts("info")
        self.assertEqual(len(texts), 1, texts)
        self.assertTrue(texts[0].startswith("Fehler beim Zugriff auf %s (03)\r" % built), texts[0])
        self.assertIsNone(self.support_args(timeout=0.3))

    # ---- failures ----

    def test_failures(self):
        # Placeholders filled per case: each case gets a fresh server and directory.
        check_url = "http://{host}/download/dqv2008/updatex.txt"
        patch_url = "http://{host}/download/dqv2008/patch0801.exe"
        no_check = "Keine Prüfdatei >{comm}updatex.txt< gefunden, Update wird abgebrochen."
        no_patch = "Keine Patchdatei >{comm}patch0801.exe< gefunden, Update wird abgebrochen."

        def no_konf():
            os.remove(os.path.join(self.prog, "konf.dat"))

        def no_support():
            os.remove(os.path.join(self.prog, "Support.exe"))

        def read_only_check_file():
            write_file(self.comm + "updatex.txt", "old")
            os.chmod(self.comm + "updatex.txt", stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)

        def check_file_missing():
            self.server.route("/download/dqv2008/updatex.txt", status=404, body=b"")

        def patch_missing():
            self.server.route("/download/dqv2008/patch0801.exe", status=404, body=b"")

        def up_to_date():
            self.reference("param.exe", 1, 6, 2008)

        cases = [
            # name, arrange, script, show, env, expected info texts (prefixes for the
            # first two), requested paths
            ("no konf.dat", no_konf, [], True, {}, ["Keine konf.dat im Startverzeichnis "], []),
            ("no Support.exe", no_support, [], True, {},
             ["Konnte {support} nicht finden!"], []),
            ("check file read-only", read_only_check_file, ["start"], True, {},
             ["Kann Prüfdatei >{comm}updatex.txt< nicht löschen."], []),
            ("offline, answered No", None, ["start", "no"], True, {"VANTOR_ONLINE": "0"}, [], []),
            ("offline, answered Yes", None, ["start", "yes"], True, {"VANTOR_ONLINE": "0"},
             ["Es konnte keine Internetverbindung hergestellt werden (01)", no_check], []),
            ("check file missing", check_file_missing, ["start"], True, {},
             ["Fehler beim Aktivieren des Socket.\rHTTP/1.1 404 Not Found " + check_url, no_check],
             ["/download/dqv2008/updatex.txt"]),
            ("check file missing, silent", check_file_missing, [], False, {},
             ["Fehler beim Aktivieren des Socket.\rHTTP/1.1 404 Not Found " + check_url],
             ["/download/dqv2008/updatex.txt"]),
            ("patch missing", patch_missing, ["start"], True, {},
             ["Fehler beim Aktivieren des Socket.\rHTTP/1.1 404 Not Found " + patch_url, no_patch],
             ["/download/dqv2008/updatex.txt", "/download/dqv2008/patch0801.exe"]),
            ("no due patch", up_to_date, ["start"], True, {},
             ["Keine Update notwendig. Sie haben den aktuellen Stand."],
             ["/download/dqv2008/updatex.txt"]),
            ("no due patch, silent", up_to_date, [], False, {}, [],
             ["/download/dqv2008/updatex.txt"]),
        ]
        for name, arrange, script, show, env, infos, paths in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                if arrange:
                    arrange()
                r = self.run_update(script, show=show, env=env)
                texts = [e["text"] for e in r.of("info") if e["owner"] == "fOnline"]
                infos = [t.format(host=self.server.host, comm=native_path(self.comm),
                                  support=native_path(os.path.join(self.prog, "Support.exe")))
                         for t in infos]
                if name == "no konf.dat":
                    self.assertEqual(len(texts), 1, texts)
                    self.assertTrue(texts[0].startswith(infos[0]), texts)
                else:
                    self.assertEqual(texts, infos)
                self.assertEqual(self.paths(), paths)
                self.assertIsNone(self.support_args(timeout=0.3))
                if not show:
                    self.assertEqual(r.of("dialog"), [])


if __name__ == "__main__":
    unittest.main()
