"""The whole download job: fetch, extract with the engine, vantor.nfo with its trailer."""
import hashlib
import io
import json
import os
import re
import shutil
import signal
import subprocess
import tarfile
import tempfile
import threading
import time
import unittest
import zipfile

from vantor_e2e import (TestServer, run_vantor, TEST_DATA, VANTOR_BIN, command_of, decode_text,
                        holding_run_lock, native_path)

STAMP = r"\d\d\.\d\d\.\d\d\d\d( \d\d:\d\d:\d\d)?"

SHA_REPEAT = "f78c276b76e2a84c4f4e07917ad7ab83e2ca7751310598cbc66a3337892e5a35"
SHA_LEAF = "26e17b9bf9a3db02c43c751a0611ef5a50f540a4209ea1c436e862ee56228fc8"
SHA_MIXED = "064340272dfb497146041dbe2c7ddb5ac894b01343d4dacdedc148003f81cb8c"


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class UnpackBase(unittest.TestCase):
    def setUp(self):
        self.server = TestServer()
        self.target = tempfile.mkdtemp(prefix="vantor-unpack-")

    def tearDown(self):
        self.server.close()
        for root, dirs, files in os.walk(self.target):
            for name in files:
                os.chmod(os.path.join(root, name), 0o644)
        shutil.rmtree(self.target, ignore_errors=True)

    def serve(self, name, body=None):
        if body is None:
            with open(os.path.join(TEST_DATA, name), "rb") as f:
                body = f.read()
        self.server.route("/files/" + name, body=body)

    def download(self, name, target=None, extra=()):
        target = target if target is not None else self.target + "/"
        r = run_vantor(["a=" + self.server.host, "p=" + native_path(target),
                        "d=" + self.server.host + "/files/" + name] + list(extra))
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.kinds()[-1], "close")
        return r

    def shown(self, name=""):
        """A path in the target as the program writes it into its log and messages."""
        return native_path(self.target + "/" + name)

    def nfo_lines(self):
        with open(os.path.join(self.target, "vantor.nfo"), "rb") as f:
            data = f.read()
        self.assertTrue(data.endswith(b"\r\n"))
        return decode_text(data).split("\r\n")[:-1]

    def assert_log(self, lines, archive_path, members):
        self.assertRegex(lines[0], "^" + re.escape(archive_path) + " logging " + STAMP + "$")
        for line, member in zip(lines[1:], members):
            self.assertRegex(line, "^" + re.escape(member) + " extracted " + STAMP + "$")
        self.assertEqual(len(lines), 1 + len(members))


class UnpackJob(UnpackBase):
    def test_zip_is_extracted_and_logged(self):
        self.serve("deflate_levels.zip")
        r = self.download("deflate_levels.zip")
        self.assertEqual(r.of("info"), [])
        steps = [e["pos"] for e in r.of("step")]
        self.assertEqual(steps, [1, 2, 3, 4, 5, 6])
        self.assertIn("Entpacken...", r.texts("status"))
        lines = self.nfo_lines()
        self.assertEqual(lines[-3:], ["", "Dateien gespeichert in Verzeichnis:", self.shown()])
        self.assert_log(lines[:-3], self.shown("deflate_levels.zip"),
                        ["prose.txt", "mixed.bin", "repeat.txt"])
        self.assertEqual(sha(os.path.join(self.target, "repeat.txt")), SHA_REPEAT)
        self.assertEqual(sha(os.path.join(self.target, "mixed.bin")), SHA_MIXED)

    def test_tree_lands_flat_and_directories_are_not_logged(self):
        self.serve("tree_infozip.zip")
        self.download("tree_infozip.zip")
        self.assertEqual(sha(os.path.join(self.target, "top.txt")), SHA_REPEAT)
        self.assertEqual(sha(os.path.join(self.target, "leaf.txt")), SHA_LEAF)
        self.assertFalse(os.path.exists(os.path.join(self.target, "docs")))
        members = [l.split(" extracted ")[0] for l in self.nfo_lines()[1:-3]]
        # zip on Unix stores UTF-8 names without saying so; the name is read as UTF-8.
        self.assertEqual(members, ["docs/top.txt", "docs/sub/leaf.txt", "Grüße.txt"])
        self.assertTrue(os.path.isfile(os.path.join(self.target, "Grüße.txt")))

    def test_deflate64_and_old_dos_names_extract_completely(self):
        # 7-Zip records "needs 2.1" for Deflate64 members.
        digests = {
            "deflate64_7z.zip": {
                "far_matches.bin": "310b83dc3ca0aeb34fb2bacd4dbbf08d39c639ee22b3f60a9f6bafe456f0178c",
                "repeat.txt": SHA_REPEAT},
            "deflate64_len285.zip": {
                "long_matches.bin": "1f6cf4e3ec169d923e087728961880e2e3f9ee405e9f32d606e1fb0dc2da27e3"},
            # DOS names stay code page 437.
            "names_cp437.zip": {
                "MüLLER.TXT": SHA_REPEAT,
                "éTé.DAT": "f52e5ddc76abe738e38a991bf67b6c319132d4d0a9604182d9d113996332f706"},
        }
        for archive, members in digests.items():
            with self.subTest(archive=archive):
                target = tempfile.mkdtemp(prefix="vantor-unpack-", dir=self.target)
                self.serve(archive)
                self.download(archive, target=target + "/")
                self.assertEqual(sorted(os.listdir(target)),
                                 sorted(["vantor.nfo", archive] + list(members)))
                for name, digest in members.items():
                    self.assertEqual(sha(os.path.join(target, name)), digest)

    def test_tar_members_land_flat(self):
        self.serve("ustar.tar")
        r = self.download("ustar.tar")
        self.assertEqual(r.of("info"), [])
        long_name = "and-a-file-name-that-pushes-the-total-past-one-hundred-bytes.txt"
        self.assertEqual(sha(os.path.join(self.target, long_name)), SHA_REPEAT)
        self.assertEqual(sha(os.path.join(self.target, "epoch-zero.bin")), SHA_MIXED)
        self.assertEqual(self.nfo_lines()[-2:], ["Dateien gespeichert in Verzeichnis:",
                                                 self.shown()])

    def test_tgz_yields_the_tar_archive_as_one_file(self):
        # The gzip reader does not look into the tar it holds; without a stored name the one
        # member is called "unknown".
        self.serve("bundle.tgz")
        r = self.download("bundle.tgz")
        self.assertEqual(r.of("info"), [])
        self.assert_log(self.nfo_lines()[:-3], self.shown("bundle.tgz"), ["unknown"])
        with tarfile.open(os.path.join(self.target, "unknown")) as tar:
            names = tar.getnames()
        self.assertIn("dir/epoch-zero.bin", names)

    def test_target_without_final_separator_gets_one_in_the_trailer(self):
        self.serve("deflate_levels.zip")
        self.download("deflate_levels.zip", target=self.target)
        self.assertEqual(self.nfo_lines()[-1], self.shown())

    def test_truncated_download_reports_and_writes_no_trailer(self):
        older = os.path.join(self.target, "vantor.nfo")
        with open(older, "wb") as f:
            f.write(b"older result\r\n")
        self.serve("broken_truncated.zip")
        r = self.download("broken_truncated.zip")
        self.assertEqual(r.texts("info"), [
            "Fehler beim entpacken von %s\rUnhandled Archive Type" % self.shown("broken_truncated.zip")])
        self.assertIn("Unhandled Archive Type", r.texts("status"))
        with open(older, "rb") as f:
            self.assertEqual(f.read(), b"older result\r\n")  # the archive never opened

    def test_encrypted_members_without_password_are_logged_but_not_written(self):
        self.serve("zipcrypto_infozip.zip")
        r = self.download("zipcrypto_infozip.zip")
        self.assertEqual(r.of("info"), [])
        lines = self.nfo_lines()
        self.assert_log(lines[:-3], self.shown("zipcrypto_infozip.zip"),
                        ["tiny.txt", "prose.txt", "repeat.txt"])
        self.assertEqual(sorted(os.listdir(self.target)), ["vantor.nfo", "zipcrypto_infozip.zip"])

    def test_e0_fetches_only(self):
        self.serve("deflate_levels.zip")
        r = self.download("deflate_levels.zip", extra=["e=0"])
        self.assertEqual([e["pos"] for e in r.of("step")], [1, 2, 3, 4])
        self.assertEqual(os.listdir(self.target), ["deflate_levels.zip"])

    def test_a_file_that_is_not_an_archive(self):
        self.serve("notes.run", body=b"PK\x03\x04 this is not a zip at all")
        r = self.download("notes.run")
        self.assertEqual(len(r.texts("info")), 1)
        self.assertTrue(r.texts("info")[0].endswith("\rUnhandled Archive Type"))
        self.assertFalse(os.path.exists(os.path.join(self.target, "vantor.nfo")))



def zip_bytes(members, compression=zipfile.ZIP_DEFLATED):
    """A ZIP archive of (name, data) pairs, names stored as given."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression) as z:
        for name, data in members:
            z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 12, 0, 0)), data)
    return buffer.getvalue()


class HostileArchives(UnpackBase):
    """Archives and surroundings meant to make the job write where it should not."""

    def test_a_link_at_vantor_nfo_is_replaced_not_written_through(self):
        outside = tempfile.mkdtemp(prefix="vantor-outside-")
        self.addCleanup(shutil.rmtree, outside, True)
        victim = os.path.join(outside, "victim.txt")
        with open(victim, "wb") as f:
            f.write(b"not yours")
        os.symlink(victim, os.path.join(self.target, "vantor.nfo"))
        self.serve("deflate_levels.zip")
        self.download("deflate_levels.zip")
        with open(victim, "rb") as f:
            self.assertEqual(f.read(), b"not yours")
        self.assertFalse(os.path.islink(os.path.join(self.target, "vantor.nfo")))
        self.assertEqual(self.nfo_lines()[-2:], ["Dateien gespeichert in Verzeichnis:",
                                                 self.shown()])

    def test_members_named_like_the_log_or_the_archive_fail(self):
        archive = zip_bytes([("vantor.nfo", b"fake result\r\n"), ("sub/evil.zip", b"not the archive"),
                             ("kept.txt", b"kept")])
        self.serve("evil.zip", body=archive)
        r = self.download("evil.zip")
        self.assertEqual(r.of("info"), [])
        lines = self.nfo_lines()
        self.assert_log(lines[:-3], self.shown("evil.zip"), ["vantor.nfo", "sub/evil.zip", "kept.txt"])
        with open(os.path.join(self.target, "evil.zip"), "rb") as f:
            self.assertEqual(f.read(), archive)
        self.assertEqual(sorted(os.listdir(self.target)), ["evil.zip", "kept.txt", "vantor.nfo"])

    def test_control_characters_in_names_forge_no_lines_and_make_no_files(self):
        forged = "x.txt\r\n\r\nDateien gespeichert in Verzeichnis:\r\n/etc/\r\ny.txt"
        names = [forged, "esc\x1b[31m.txt", "tab\there.txt", "del\x7f.txt", "fine.txt"]
        self.serve("names.zip", body=zip_bytes([(n, b"data") for n in names]))
        r = self.download("names.zip")
        self.assertEqual(r.of("info"), [])
        lines = self.nfo_lines()
        self.assertEqual(lines.count("Dateien gespeichert in Verzeichnis:"), 1)
        self.assert_log(lines[:-3], self.shown("names.zip"), [
            "x.txt^M^J^M^JDateien gespeichert in Verzeichnis:^M^J/etc/^M^Jy.txt",
            "esc^[[31m.txt", "tab^Ihere.txt", "del^?.txt", "fine.txt"])
        self.assertEqual(sorted(os.listdir(self.target)), ["fine.txt", "names.zip", "vantor.nfo"])

    def test_overlapping_entries_and_lying_sizes_write_nothing(self):
        # Two central entries for one local header: refused before anything is written.
        one = zip_bytes([("a.txt", b"a" * 100000)])
        cd = one.index(b"PK\x01\x02")
        end = one.index(b"PK\x05\x06")
        entry = bytearray(one[cd:end])
        entry[46:51] = b"b.txt"
        record = bytearray(one[end:])
        record[8:12] = (2).to_bytes(2, "little") * 2
        record[12:16] = (2 * (end - cd)).to_bytes(4, "little")
        self.serve("overlap.zip", body=one[:end] + bytes(entry) + bytes(record))
        r = self.download("overlap.zip")
        self.assertEqual(r.texts("info"), [
            "Fehler beim entpacken von %s\rInvalid file - not a PKZip file" % self.shown("overlap.zip")])
        self.assertEqual(os.listdir(self.target), ["overlap.zip"])

        # A member that records 10 bytes but holds 10 MB: it fails, its file is not written.
        os.remove(os.path.join(self.target, "overlap.zip"))
        big = bytearray(zip_bytes([("big.bin", b"\0" * 10000000), ("small.txt", b"small")]))
        for sig, at in ((b"PK\x03\x04", 22), (b"PK\x01\x02", 24)):
            pos = big.index(sig)
            big[pos + at:pos + at + 4] = (10).to_bytes(4, "little")
        self.serve("liar.zip", body=bytes(big))
        r = self.download("liar.zip")
        self.assertEqual(r.of("info"), [])
        self.assertEqual(sorted(os.listdir(self.target)), ["liar.zip", "small.txt", "vantor.nfo"])

    def test_a_killed_job_leaves_the_earlier_result_and_no_partial_files(self):
        older = os.path.join(self.target, "vantor.nfo")
        with open(older, "wb") as f:
            f.write(b"older result\r\n")
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
            with z.open("huge.bin", "w", force_zip64=False) as member:
                block = b"\0" * (1 << 20)
                for _ in range(1000):
                    member.write(block)
        self.serve("huge.zip", body=buffer.getvalue())
        work = tempfile.mkdtemp(prefix="vantor-run-")
        self.addCleanup(shutil.rmtree, work, True)
        script = os.path.join(work, "script.txt")
        open(script, "w").close()
        env = dict(os.environ, VANTOR_UI="script", VANTOR_UI_SCRIPT=native_path(script),
                   VANTOR_UI_LOG=native_path(os.path.join(work, "log.jsonl")), VANTOR_ONLINE="1")
        env.pop("DISPLAY", None)
        # Under Wine the runner becomes the Windows process itself (exec), so the process
        # id, its write count and the kill reach the program.
        proc = subprocess.Popen(command_of(VANTOR_BIN) + [
            "a=" + self.server.host, "p=" + native_path(self.target + "/"),
            "d=" + self.server.host + "/files/huge.zip"], cwd=work, env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # Killed while it writes the member: once more than a few MB are out.
            deadline = time.time() + 60
            written = 0
            while time.time() < deadline and proc.poll() is None and written < 50000000:
                with open("/proc/%d/io" % proc.pid) as f:
                    written = int(dict(l.split(": ") for l in f.read().splitlines())["wchar"])
                time.sleep(0.02)
            self.assertIsNone(proc.poll(), "the job ended before it could be killed")
            self.assertGreaterEqual(written, 50000000)
        finally:
            proc.send_signal(signal.SIGKILL)
            proc.wait()
        with open(older, "rb") as f:
            self.assertEqual(f.read(), b"older result\r\n")
        self.assertEqual(sorted(os.listdir(self.target)), ["huge.zip", "vantor.nfo"])

    def test_a_second_job_into_the_directory_waits_for_the_first(self):
        self.serve("deflate_levels.zip")
        with holding_run_lock(self.target):  # another unpacking holds the directory
            result = {}
            job = threading.Thread(target=lambda: result.update(r=self.download("deflate_levels.zip")))
            job.start()
            archive = os.path.join(self.target, "deflate_levels.zip")
            deadline = time.time() + 30
            while not os.path.exists(archive) and time.time() < deadline:
                time.sleep(0.05)
            time.sleep(1.0)
            self.assertTrue(job.is_alive())
            self.assertEqual(os.listdir(self.target), ["deflate_levels.zip"])
        job.join(60)
        self.assertEqual(result["r"].of("info"), [])
        self.assertEqual(self.nfo_lines().count("Dateien gespeichert in Verzeichnis:"), 1)
        self.assertEqual(sorted(os.listdir(self.target)),
                         ["deflate_levels.zip", "mixed.bin", "prose.txt", "repeat.txt", "vantor.nfo"])


if __name__ == "__main__":
    unittest.main()
