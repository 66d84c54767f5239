"""The network update run end to end: the real binary copied into a program directory, konf.dat,
the communication directory with check file and patch, a stand-in Support.exe, and the script
front's transcript."""
import os
import shutil
import signal
import tempfile
import time
import unittest

from vantor_e2e import (RECORDING_SUPPORT, WINDOWS, holding_run_lock, linux_only, make_program_dir,
                        native_path, run_vantor, set_file_day, wait_for_file, write_file)

CHECK_LINES = ("15.01.2008 patch0801.exe\r\n"
               "01.03.2008\tpatch0803.exe param.exe\r\n"
               "20.04.2008 patch0804.exe  tool.exe /dqv\r\n")


class NetworkRun(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vantor-netz-")
        self.prog, self.binary = make_program_dir(self.root, RECORDING_SUPPORT)
        self.cwd = os.path.join(self.root, "start")
        os.makedirs(self.cwd)
        # The data directory has a blank in its name: the patch path must stay one argument.
        self.data = os.path.join(self.root, "Daten mit Blank")
        self.comm = os.path.join(self.data, "patch") + "/"
        # Where names ignore case the program shows the communication directory in lower case.
        self.shown_comm = native_path(self.comm).lower() if WINDOWS else self.comm
        self.reference("param.exe", 10, 1, 2008)
        self.reference("tool.exe", 2, 5, 2008)
        write_file(self.comm + "updates.txt", CHECK_LINES)
        for patch in ("patch0801.exe", "patch0803.exe", "patch0804.exe"):
            write_file(self.comm + patch, "patch " + patch)
        write_file(os.path.join(self.cwd, "konf.dat"),
                   "  %s  \r\nsecond line\r\n" % native_path(self.data))

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def reference(self, name, day, month, year):
        path = os.path.join(self.prog, name)
        write_file(path, "installed")
        set_file_day(path, day, month, year)

    def run_netz(self, *args, edition="jw", show=True, cwd=None):
        params = ["/netz", "/v=" + edition, "5.0"] if not args else list(args)
        if not args:
            params.append("/g=1" if show else "/g=0")
        result = run_vantor(params, cwd=cwd or self.cwd, binary=self.binary)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.of("close"), [{"ev": "close"}])
        # The network run never shows the progress window and asks nothing.
        self.assertEqual(result.of("show"), [])
        self.assertEqual(result.of("confirm"), [])
        return result

    def support_args(self, timeout=10.0):
        text = wait_for_file(os.path.join(self.prog, "args.txt"), timeout)
        return None if text is None else text.splitlines()

    def info(self, result):
        self.assertTrue(all(e.get("owner") == "fOnline" for e in result.of("info")))
        return result.texts("info")

    # ---- runs that hand a patch over ----

    def test_konf_dat_in_the_current_directory_wins(self):
        other = os.path.join(self.root, "other data")
        write_file(os.path.join(self.prog, "konf.dat"), native_path(other) + "\r\n")
        r = self.run_netz(show=False)
        self.assertEqual(self.info(r), [])
        self.assertEqual(r.of("error"), [])
        self.assertEqual(self.support_args(), [self.shown_comm + "patch0801.exe"])

    def test_konf_dat_in_the_program_directory(self):
        os.remove(os.path.join(self.cwd, "konf.dat"))
        write_file(os.path.join(self.prog, "konf.dat"), native_path(self.data) + "\n")
        r = self.run_netz(show=True)
        # Two lines are due: the oldest is handed over, the notice names the one that remains.
        self.assertEqual(self.info(r), [
            "Bitte beachten Sie, das nach diesem Update noch 1 weitere Patches bereitstehen!\r"
            "und Sie die Funktion NACH erfolgtem Update erneut aufrufen müssen!"])
        self.assertEqual(self.support_args(), [self.shown_comm + "patch0801.exe"])

    def test_several_due_patches_notice_only_with_messages_on(self):
        self.reference("tool.exe", 1, 1, 2008)  # now all three lines are due
        r = self.run_netz(show=True)
        self.assertEqual(self.info(r), [
            "Bitte beachten Sie, das nach diesem Update noch 2 weitere Patches bereitstehen!\r"
            "und Sie die Funktion NACH erfolgtem Update erneut aufrufen müssen!"])
        self.assertEqual(self.support_args(), [self.shown_comm + "patch0801.exe"])
        os.remove(os.path.join(self.prog, "args.txt"))
        r = self.run_netz(show=False)
        self.assertEqual(self.info(r), [])
        self.assertEqual(self.support_args(), [self.shown_comm + "patch0801.exe"])

    def test_one_due_patch_no_notice_and_files_stay(self):
        self.reference("param.exe", 15, 1, 2008)  # the first patch has been applied
        r = self.run_netz(show=True)
        self.assertEqual(self.info(r), [])
        self.assertEqual(self.support_args(), [self.shown_comm + "patch0803.exe"])
        self.assertTrue(os.path.exists(self.comm + "updates.txt"))
        self.assertTrue(os.path.exists(self.comm + "patch0803.exe"))

    def test_dqv_edition_reads_its_own_check_file(self):
        write_file(self.comm + "updatex.txt", "01.02.2008 patch0804.exe\r\n")
        r = self.run_netz(edition="DQV", show=True)
        self.assertEqual(self.info(r), [])
        self.assertEqual(self.support_args(), [self.shown_comm + "patch0804.exe"])

    @linux_only("under Wine a started program gets its starter's Unix standard output and "
                "error as they are (Wine starts it through fork and exec), pipes included, "
                "which Windows never hands to a program started without inherited handles")
    def test_a_caller_reading_our_output_is_not_held_by_support_exe(self):
        # A Support.exe that runs on for a while: the caller reads vantor's output through
        # pipes to their end (as an installer that waits for us does) and must get it when
        # vantor ends, not when Support.exe does.
        pid_file = os.path.join(self.prog, "support.pid")
        write_file(os.path.join(self.prog, "Support.exe"),
                   '#!/bin/sh\necho $$ > "%s.tmp" && mv "%s.tmp" "%s"\nexec sleep 20\n'
                   % (pid_file, pid_file, pid_file))
        os.chmod(os.path.join(self.prog, "Support.exe"), 0o755)
        start = time.time()
        try:
            self.run_netz(show=False)
            self.assertLess(time.time() - start, 10)
        finally:
            pid = wait_for_file(pid_file, 10)
            if pid and pid.strip().isdigit():
                try:
                    os.kill(int(pid.strip()), signal.SIGTERM)
                except ProcessLookupError:
                    pass
        self.assertIsNotNone(pid, "Support.exe was not started")

    def test_a_run_while_another_holds_the_program_directory_starts_nothing(self):
        with holding_run_lock(self.prog):
            r = self.run_netz(show=True)
            self.assertEqual(self.info(r), ["Für %s läuft bereits ein Update.\r"
                                            "Dieser Aufruf wird beendet."
                                            % native_path(self.prog + "/")])
            r = self.run_netz(show=False)
            self.assertEqual(self.info(r), [])
            self.assertIsNone(self.support_args(timeout=0.5))
        self.run_netz(show=False)
        self.assertEqual(self.support_args(), [self.shown_comm + "patch0801.exe"])

    # ---- every failure: its message with /g=1, silence with /g=0 ----

    def failure_cases(self):
        prog_dir = native_path(self.prog + "/")
        start_dir = native_path(self.cwd + "/")
        comm = self.shown_comm
        support = '"%sSupport.exe" "%spatch0801.exe"' % (prog_dir, comm)

        def remove(path):
            os.remove(path)

        def unstartable_support():
            support_exe = os.path.join(self.prog, "Support.exe")
            if WINDOWS:  # no program in it
                write_file(support_exe, "not a program")
            else:  # not executable
                os.chmod(support_exe, 0o644)

        def fewer_params(show):
            return ["/netz", "/g=1" if show else "/g=0"]

        return [
            ("fewer than three parameters", None, fewer_params,
             "Automatisches Netz-Update mindestens mit folgenden Parametern aufrufen.\r"
             "/netz /v=(dqv/jw) version /g=(0/1) Klammerwerte sind entweder/oder\r"
             "Aktualisierung wird wegen falscher Parameter abgebrochen."),
            ("wrong edition", None, lambda show: ["/netz", "/v=dqvx", "5.0",
                                                  "/g=1" if show else "/g=0"],
             "Falscher Parameter bei Version. >dqvx< Update nicht möglich.\r"
             "Es sind nur /v=dqv oder /v=jw gestattet!"),
            ("no konf.dat", lambda: remove(os.path.join(self.cwd, "konf.dat")), None,
             "Keine konf.dat im Startverzeichnis %s und in Verzeichnis\r%s gefunden!"
             % (prog_dir, start_dir)),
            ("communication directory missing", lambda: shutil.rmtree(self.comm), None,
             "Das Kommunikationsverzeichnis >%s< existiert nicht.\r"
             "Ein automatisches Netzupdate ist nicht möglich!" % comm),
            ("check file missing", lambda: remove(self.comm + "updates.txt"), None,
             "Im Kommunikationsverzeichnis >%s< ist keine Updatedatei.\r"
             "Lesen Sie diese erst aus dem Internet ein. Aktualisierung wird abgebrochen."
             % comm),
            ("Support.exe missing", lambda: remove(os.path.join(self.prog, "Support.exe")), None,
             "Konnte %sSupport.exe nicht finden!" % prog_dir),
            ("check file without a line", lambda: write_file(self.comm + "updates.txt", ""), None,
             "Keine Prüfinformationen in >%supdates.txt< gefunden, Update wird abgebrochen."
             % comm),
            ("nothing due", lambda: self.reference("param.exe", 1, 3, 2008), None,
             "Keine Update notwendig. Sie haben den aktuellen Stand auf " + start_dir),
            ("patch missing", lambda: remove(self.comm + "patch0801.exe"), None,
             "Die erforderliche Patchdatei %spatch0801.exe ist nicht vorhanden.\r"
             "Patch kann nicht ausgeführt werden." % comm),
            ("Support.exe cannot be started", unstartable_support, None,
             # The notice about the further patch comes before the start is tried.
             ["Bitte beachten Sie, das nach diesem Update noch 1 weitere Patches "
              "bereitstehen!\rund Sie die Funktion NACH erfolgtem Update erneut aufrufen "
              "müssen!",
              "Fehler beim Ausführen von\r" + support]),
        ]

    def test_failures_report_with_messages_on_and_stay_silent_otherwise(self):
        for index in range(len(self.failure_cases())):
            for show in (True, False):
                # A fresh installation for every run; the case's paths belong to it.
                self.tearDown()
                self.setUp()
                name, prepare, params, messages = self.failure_cases()[index]
                if isinstance(messages, str):
                    messages = [messages]
                with self.subTest(name, show=show):
                    if prepare:
                        prepare()
                    r = self.run_netz(*(params(show) if params else ()), show=show)
                    self.assertEqual(self.info(r), messages if show else [])
                    self.assertEqual(r.of("error"), [])
                    self.assertIsNone(self.support_args(timeout=0.3))

    def test_unreadable_konf_dat_reaches_the_general_error_report(self):
        for show in (True, False):
            with self.subTest(show=show):
                write_file(os.path.join(self.cwd, "konf.dat"), "")  # no line at all
                r = self.run_netz(show=show)
                self.assertEqual(len(r.of("error")), 1)
                self.assertIn("konf.dat", r.of("error")[0]["text"])
                self.assertEqual(self.info(r), [])
                self.assertIsNone(self.support_args(timeout=0.3))

    @linux_only("names ignore case on Windows")
    def test_mixed_case_data_directory_keeps_its_case(self):
        # Names are case-sensitive here: lower-casing would name another directory.
        mixed = os.path.join(self.root, "Gemischt")
        os.rename(self.data, mixed)
        write_file(os.path.join(self.cwd, "konf.dat"), mixed + "\r\n")
        self.run_netz(show=True)
        self.assertEqual(self.support_args(), [mixed + "/patch/patch0801.exe"])


if __name__ == "__main__":
    unittest.main()
