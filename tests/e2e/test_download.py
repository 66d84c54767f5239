"""The download job end to end: the real binary, the script front and a local HTTP server."""
import hashlib
import os
import resource
import shutil
import signal
import socket
import tempfile
import time
import unittest

from vantor_e2e import (TestServer, run_vantor, TEST_DATA, WINDOWS, free_port, linux_only,
                        native_path, pattern_sha256)

PAYLOAD = bytes(range(256)) * 40


class DownloadFetch(unittest.TestCase):
    def setUp(self):
        self.server = TestServer()
        self.target = tempfile.mkdtemp(prefix="vantor-target-")

    def tearDown(self):
        self.server.close()
        shutil.rmtree(self.target, ignore_errors=True)

    def fetch(self, path, *extra, script=(), env=None, unpack=False, preexec=None, timeout=120):
        args = ["a=" + self.server.host, "p=" + native_path(self.target), "d=" + self.server.host + path]
        if not unpack:
            args.append("e=0")
        result = run_vantor(args + list(extra), script=script, env=env, preexec=preexec,
                            timeout=timeout)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.of("close"), [{"ev": "close"}])
        return result

    def stored(self):
        return sorted(f for f in os.listdir(self.target) if not f.startswith("."))

    def all_files(self):
        """Every file of the target, hidden temporary files included."""
        return sorted(os.listdir(self.target))

    def sha256(self, name):
        h = hashlib.sha256()
        with open(os.path.join(self.target, name), "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
        return h.hexdigest()

    def test_plain_file_is_stored_under_last_part_of_address(self):
        self.server.route("/dir/data.bin", body=PAYLOAD)
        r = self.fetch("/dir/data.bin")
        self.assertEqual(r.of("info"), [])
        with open(os.path.join(self.target, "data.bin"), "rb") as f:
            self.assertEqual(f.read(), PAYLOAD)
        self.assertEqual([(e["pos"], e["caption"]) for e in r.of("step")],
                         [(1, "Internetverbindung herstellen"), (2, "Serverdaten zuweisen"),
                          (3, "Verbindung herstellen..."), (4, "Datentransfer...")])
        self.assertIn("Lade...      100.00 %", r.texts("status"))
        self.assertEqual(self.stored(), ["data.bin"])  # no vantor.nfo with e=0
        req = self.server.requests[-1]
        self.assertEqual(req["headers"].get("Accept"), "text/html, */*")
        self.assertEqual(req["headers"].get("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)")
        self.assertNotIn("Authorization", req["headers"])

    def test_server_address_with_scheme_in_any_case(self):
        self.server.route("/f.bin", body=b"x")
        r = run_vantor(["A=HTTP://" + self.server.host, "P=" + native_path(self.target),
                        "D=" + self.server.host + "/f.bin", "E=0"])
        self.assertEqual(r.of("info"), [])
        self.assertEqual(self.stored(), ["f.bin"])

    def test_content_type_names(self):
        cases = [
            ('application/zip; name=abc.zip', "abc.zip"),
            ('application/zip; name="abc.zip"', "abc.zip"),
            ('application/zip; filename=abc.zip', "abc.zip"),
            ('application/zip; name=..\\x.zip', "orig.bin"),
            ('application/zip; name=sub/x.zip', "orig.bin"),
            ('application/zip; name=C:x.zip', "orig.bin"),
            ('application/zip; name=..', "orig.bin"),
            ('application/zip', "orig.bin"),
        ]
        for header, expected in cases:
            with self.subTest(header=header):
                for f in os.listdir(self.target):
                    os.remove(os.path.join(self.target, f))
                self.server.route("/orig.bin", body=b"data", headers={"Content-Type": header})
                r = self.fetch("/orig.bin")
                self.assertEqual(r.of("info"), [])
                self.assertEqual(self.stored(), [expected])

    def test_empty_content_type_name_fails_to_store(self):
        for header in ('text/plain; name=', 'text/plain; name="'):
            with self.subTest(header=header):
                self.server.route("/orig.bin", body=b"data", headers={"Content-Type": header})
                r = self.fetch("/orig.bin")
                texts = r.texts("info")
                self.assertEqual(len(texts), 1)
                self.assertTrue(texts[0].startswith("Fehler beim Aktivieren des Socket.\r"), texts[0])
                self.assertTrue(texts[0].endswith(" http://%s/orig.bin" % self.server.host), texts[0])
                self.assertEqual(self.stored(), [])

    def test_update_style_fetches_ignore_content_type_name(self):
        self.server.route("/orig.bin", body=b"data", headers={"Content-Type": "x; name=abc.zip"})
        # With gconline, A= is the archive's address and D= the stored name.
        r = run_vantor(["a=" + self.server.host + "/orig.bin", "p=" + native_path(self.target), "d=saved.bin",
                        "e=0", "gconline"], env={"VANTOR_VENDOR_HOST": self.server.host})
        self.assertEqual(r.of("info"), [])
        self.assertEqual(self.stored(), ["saved.bin"])

    def test_error_statuses_and_empty_body(self):
        self.server.route("/e500", body=b"boom", status=500)
        self.server.route("/empty", body=b"")
        # Header lines without end are refused, not kept.
        self.server.route("/headers", body=b"x", headers={"X-%d" % i: "v" for i in range(5000)})
        cases = [
            ("/headers", "Fehler beim Aktivieren des Socket.\rToo many response header lines http://%s/headers"),
            ("/missing", "Fehler beim Aktivieren des Socket.\rHTTP/1.1 404 Not Found http://%s/missing"),
            ("/e500", "Fehler beim Aktivieren des Socket.\rHTTP/1.1 500 Internal Server Error http://%s/e500"),
            ("/empty", "Es wurden keine Daten empfangen!"),
        ]
        for path, message in cases:
            with self.subTest(path=path):
                r = self.fetch(path)
                expected = message % self.server.host if "%s" in message else message
                self.assertEqual(r.texts("info"), [expected])
                self.assertEqual(self.stored(), [])

    def test_basic_auth(self):
        self.server.route("/secret.bin", body=b"s3cret", auth=("anna", "pw 1"))
        r = self.fetch("/secret.bin")
        self.assertEqual(len(r.texts("info")), 1)
        self.assertIn("401", r.texts("info")[0])
        r = self.fetch("/secret.bin", "u=anna", "k=pw 1")
        self.assertEqual(r.of("info"), [])
        self.assertEqual(self.stored(), ["secret.bin"])
        # Blank credentials send none.
        self.fetch("/secret.bin", "u= ", "k= ")
        self.assertNotIn("Authorization", self.server.requests[-1]["headers"])

    def test_connection_dropped_mid_body_keeps_earlier_file(self):
        earlier = os.path.join(self.target, "big.bin")
        with open(earlier, "wb") as f:
            f.write(b"earlier")
        self.server.route("/big.bin", body=PAYLOAD, drop_after=1000)
        r = self.fetch("/big.bin")
        texts = r.texts("info")
        self.assertEqual(len(texts), 1)
        self.assertTrue(texts[0].startswith("Fehler beim Aktivieren des Socket.\r"), texts[0])
        with open(earlier, "rb") as f:
            self.assertEqual(f.read(), b"earlier")
        self.assertEqual(self.stored(), ["big.bin"])

    def test_stalled_body_ends_with_a_socket_error(self):
        self.server.route("/slow.bin", body=PAYLOAD, stall_after=100)
        start = time.time()
        r = self.fetch("/slow.bin", env={"VANTOR_HTTP_STALL_TIMEOUT": "2"})
        self.assertLess(time.time() - start, 60)
        texts = r.texts("info")
        self.assertEqual(len(texts), 1)
        self.assertTrue(texts[0].startswith("Fehler beim Aktivieren des Socket.\r"), texts[0])
        self.assertEqual(self.stored(), [])

    @linux_only("the address space limit is set through setrlimit")
    def test_large_bodies_stream_under_an_address_space_limit(self):
        # 150 MiB bodies under a 128 MiB limit of the whole address space: a body held in
        # memory cannot fit, one streamed to the file does.  Endless bodies (a Content-Length
        # of 10^12, a chunked body without end) fail when the connection closes and leave the
        # earlier file; complete ones arrive whole.
        size = 150 << 20
        limit = 128 << 20

        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        cases = [
            ("chunked", dict(chunked=True), True),
            ("until close", dict(no_length=True), True),
            ("Content-Length 10^12", dict(content_length=10 ** 12, truncate=True), False),
            ("chunked without end", dict(chunked=True, truncate=True), False),
        ]
        for name, route, complete in cases:
            with self.subTest(name):
                for f in os.listdir(self.target):
                    os.remove(os.path.join(self.target, f))
                with open(os.path.join(self.target, "big.bin"), "wb") as f:
                    f.write(b"earlier")
                self.server.route("/big.bin", generate=size, **route)
                r = self.fetch("/big.bin", preexec=limited)
                self.assertEqual(r.of("error"), [])
                self.assertEqual(self.all_files(), ["big.bin"])
                if complete:
                    self.assertEqual(r.texts("info"), [])
                    self.assertEqual(os.path.getsize(os.path.join(self.target, "big.bin")), size)
                    self.assertEqual(self.sha256("big.bin"), pattern_sha256(size))
                else:
                    texts = r.texts("info")
                    self.assertEqual(len(texts), 1, texts)
                    self.assertTrue(texts[0].startswith("Fehler beim Aktivieren des Socket.\r"),
                                    texts[0])
                    with open(os.path.join(self.target, "big.bin"), "rb") as f:
                        self.assertEqual(f.read(), b"earlier")

    @linux_only("the file size limit that stands in for the full disk is set through setrlimit")
    def test_a_full_disk_ends_the_fetch_and_keeps_the_earlier_file(self):
        # A file size limit stands in for the full disk: writing fails the same way.
        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))

        with open(os.path.join(self.target, "big.bin"), "wb") as f:
            f.write(b"earlier")
        self.server.route("/big.bin", generate=8 << 20)
        r = self.fetch("/big.bin", preexec=small_files)
        texts = r.texts("info")
        self.assertEqual(len(texts), 1, texts)
        self.assertTrue(texts[0].startswith("Fehler beim Aktivieren des Socket.\r"), texts[0])
        self.assertIn("File too large", texts[0])
        self.assertEqual(self.all_files(), ["big.bin"])
        with open(os.path.join(self.target, "big.bin"), "rb") as f:
            self.assertEqual(f.read(), b"earlier")

    def test_a_slow_drip_fails_as_stalled(self):
        # 2 bytes a second never makes 1 KB within the stall window.
        self.server.route("/drip.bin", drip=(2, 1.0), content_length=1 << 20)
        start = time.time()
        r = self.fetch("/drip.bin", env={"VANTOR_HTTP_STALL_TIMEOUT": "3"}, timeout=60)
        self.assertLess(time.time() - start, 30)
        texts = r.texts("info")
        self.assertEqual(len(texts), 1, texts)
        self.assertTrue(texts[0].startswith("Fehler beim Aktivieren des Socket.\r"), texts[0])
        self.assertIn("stalled", texts[0])
        self.assertEqual(self.all_files(), [])

    def test_addresses_with_characters_that_need_encoding(self):
        cases = [
            # D= path as given, path the server must see, stored name
            ("/dir/my file.bin", "/dir/my%20file.bin", "my file.bin"),
            ("/dir/a%2Bb.bin", "/dir/a%2Bb.bin", "a%2Bb.bin"),
            ("/100%.bin", "/100%25.bin", "100%.bin"),
        ]
        if not WINDOWS:  # names with these characters cannot exist on Windows
            cases.append(('/q"u<o>te.bin', "/q%22u%3Co%3Ete.bin", 'q"u<o>te.bin'))
        for given, path, name in cases:
            with self.subTest(given):
                for f in os.listdir(self.target):
                    os.remove(os.path.join(self.target, f))
                self.server.route(path, body=b"data")
                r = self.fetch(given)
                self.assertEqual(r.texts("info"), [])
                self.assertEqual(self.server.requests[-1]["path"], path)
                self.assertEqual(self.stored(), [name])

    def test_server_address_ports(self):
        # A port beyond 65535 must not wrap around to a port that happens to listen: serve on
        # a free port P below 34464 and ask for P + 65536.
        low = None
        for candidate in range(20000, 34000, 37):
            try:
                low = TestServer(port=candidate)
                break
            except OSError:
                continue
        self.assertIsNotNone(low)
        try:
            low.route("/f.bin", body=b"low")
            for address in ["127.0.0.1:%d" % (low.port + 65536), "127.0.0.1:0",
                            "127.0.0.1:http", "127.0.0.1:", "[::1]:99999"]:
                with self.subTest(address):
                    for f in os.listdir(self.target):
                        os.remove(os.path.join(self.target, f))
                    r = run_vantor(["a=" + address, "p=" + native_path(self.target),
                                    "d=" + low.host + "/f.bin", "e=0"])
                    texts = r.texts("info")
                    self.assertEqual(len(texts), 1, texts)
                    self.assertTrue(texts[0].startswith("Fehler beim Zugriff auf %s (03)\r" % address),
                                    texts[0])
                    self.assertEqual(self.stored(), [])
            self.assertEqual(low.requests, [])
        finally:
            low.close()
        # An IPv6 literal in brackets is a host with its port.
        try:
            v6 = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
            v6.bind(("::1", 0))
        except OSError:
            self.skipTest("no IPv6 loopback here; the bracket form cannot be tried")
        try:
            v6.listen(4)
            self.server.route("/f.bin", body=b"v6")
            r = run_vantor(["a=[::1]:%d" % v6.getsockname()[1], "p=" + native_path(self.target),
                            "d=" + self.server.host + "/f.bin", "e=0"])
            self.assertEqual(r.texts("info"), [])
            self.assertEqual(self.stored(), ["f.bin"])
        finally:
            v6.close()

    def test_offline_and_unreachable_server(self):
        r = run_vantor(["a=" + self.server.host, "p=" + native_path(self.target), "d=x/y.zip"],
                       env={"VANTOR_ONLINE": "0"})
        self.assertEqual(r.texts("info"), ["Es konnte keine Internetverbindung hergestellt werden (01)"])
        port = free_port()
        r = run_vantor(["a=127.0.0.1:%d" % port, "p=" + native_path(self.target), "d=x/y.zip"])
        texts = r.texts("info")
        self.assertEqual(len(texts), 1)
        self.assertTrue(texts[0].startswith("Fehler beim Zugriff auf 127.0.0.1:%d (03)\r" % port), texts[0])
        self.assertEqual(r.returncode, 0)


class WrongCalls(unittest.TestCase):
    def test_missing_parameters_show_the_help_panel(self):
        for args in ([], ["a=host", "p=/tmp"], ["a=  ", "p=/tmp", "d=x"]):
            with self.subTest(args=args):
                r = run_vantor(args)
                self.assertEqual(r.returncode, 0)
                self.assertEqual(r.kinds(), ["helppanel", "status", "show", "close"])
                self.assertEqual(r.texts("status"), ["Fehlerhafter Programmaufruf"])

    def test_missing_target_directory(self):
        missing = native_path("/no/such/dir")
        r = run_vantor(["a=host", "p=" + missing, "d=host/x.zip"])
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.texts("info"), ["Ablageverzeichnis nicht gefunden !\r" + missing])
        self.assertEqual(r.of("helppanel"), [])
        self.assertEqual(r.kinds()[-1], "close")


if __name__ == "__main__":
    unittest.main()
