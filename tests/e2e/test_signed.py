"""Signed updates end to end: vzsign makes the vendor's files with the test key
(tests/data/update-test-key.pem); the program built with its public half (VANTOR_TESTKEY_BIN)
runs the internet update against a local server and the network update from a directory, once
with everything intact and once for every kind of damage; the program built without a key
(VANTOR_BIN) ignores all of it.  Under Wine (VANTOR_WINE) both programs are the Windows ones;
vzsign stays the vendor's Linux tool."""
import os
import shutil
import subprocess
import tempfile
import unittest

from vantor_e2e import (RECORDING_SUPPORT, TEST_DATA, WINDOWS, TestServer, make_program_dir,
                        native_path, run_vantor, set_file_day, wait_for_file, write_file)

TESTKEY_BIN = os.environ.get("VANTOR_TESTKEY_BIN", "")
VZSIGN_BIN = os.environ.get("VZSIGN_BIN", "")
PRIVATE_KEY = os.path.join(TEST_DATA, "update-test-key.pem")
PUBLIC_KEY = os.path.join(TEST_DATA, "update-test-key.pub.pem")

# patch0801.exe is due and signed; patch0802.exe is due too but not in the vendor's directory
# when it is signed, so its line carries no digest; patch0804.exe is not due.
CHECK_FILE = (b"15.01.2008 patch0801.exe\r\n"
              b"01.03.2008 patch0802.exe\r\n"
              b"20.04.2008 patch0804.exe tool.exe\r\n")
PATCH = b"MZ patch 0801 \x00\x01\x02" * 100

REFUSED_CHECK = "< ist nicht vom Hersteller signiert.\rUpdate wird abgebrochen."
NO_SIGNATURE = "< zur Prüfdatei gefunden.\rUpdate wird abgebrochen."
NOT_NAMED = "Die Prüfdatei nennt keine Prüfsumme der Patchdatei %s.\rUpdate wird abgebrochen."
WRONG_PATCH = " ist nicht die vom Hersteller freigegebene.\rPatch kann nicht ausgeführt werden."


def vzsign(*args):
    return subprocess.run([VZSIGN_BIN] + list(args), capture_output=True, text=True, timeout=60)


def flip(data, at):
    data = bytearray(data)
    data[at] ^= 0x01
    return bytes(data)


def signed_files(check_file=CHECK_FILE):
    """The vendor's check file and signature as vzsign writes them for a directory holding
    patch0801.exe and patch0804.exe."""
    vendor = tempfile.mkdtemp(prefix="vantor-vendor-")
    try:
        write_file(os.path.join(vendor, "updatex.txt"), check_file)
        write_file(os.path.join(vendor, "patch0801.exe"), PATCH)
        write_file(os.path.join(vendor, "patch0804.exe"), b"not due")
        r = vzsign("sign", PRIVATE_KEY, vendor, os.path.join(vendor, "updatex.txt"))
        if r.returncode not in (0, 2):
            raise AssertionError(r.stderr)
        with open(os.path.join(vendor, "updatex.txt"), "rb") as f:
            check = f.read()
        with open(os.path.join(vendor, "updatex.txt.sig"), "rb") as f:
            sig = f.read()
        return check, sig
    finally:
        shutil.rmtree(vendor, ignore_errors=True)


CHECK, SIG = None, None


def setUpModule():
    global CHECK, SIG
    CHECK, SIG = signed_files()


# Every kind of damage: (name, check file, signature or None, patch, the message's end).
def damages():
    digest_at = CHECK.index(b"sha256:") + 20
    return [
        ("check file byte flipped", flip(CHECK, 3), SIG, PATCH, REFUSED_CHECK),
        ("digest in the check file flipped", flip(CHECK, digest_at), SIG, PATCH, REFUSED_CHECK),
        ("signature byte flipped", CHECK, flip(SIG, 30), PATCH, REFUSED_CHECK),
        ("signature of another check file", CHECK, signed_files(CHECK + b"\r\n")[1], PATCH,
         REFUSED_CHECK),
        ("signature missing", CHECK, None, PATCH, NO_SIGNATURE),
        ("patch byte flipped", CHECK, SIG, flip(PATCH, 100), WRONG_PATCH),
    ]


class Base(unittest.TestCase):
    binary_path = TESTKEY_BIN

    def setUp(self):
        if not os.path.exists(self.binary_path or ""):
            self.skipTest("program built with the test key not given (VANTOR_TESTKEY_BIN)")
        self.root = tempfile.mkdtemp(prefix="vantor-signed-")
        self.prog, self.binary = make_program_dir(self.root, RECORDING_SUPPORT)
        shutil.copy2(self.binary_path, self.binary)
        self.data = os.path.join(self.root, "daten")
        self.comm = os.path.join(self.data, "patch") + "/"
        write_file(os.path.join(self.prog, "konf.dat"), native_path(self.data) + "\r\n")
        for name, day, month, year in (("param.exe", 10, 1, 2008), ("tool.exe", 2, 5, 2008)):
            path = os.path.join(self.prog, name)
            write_file(path, "installed")
            set_file_day(path, day, month, year)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def handed_over(self, patch):
        """The patch's path as the run hands it to Support.exe."""
        return native_path(self.comm + patch)

    def support_args(self, timeout=10.0):
        text = wait_for_file(os.path.join(self.prog, "args.txt"), timeout)
        return None if text is None else text.splitlines()

    def reset(self):
        for path in (os.path.join(self.prog, "args.txt"),):
            if os.path.exists(path):
                os.remove(path)
        shutil.rmtree(self.comm, ignore_errors=True)


class InternetBase(Base):
    def setUp(self):
        super().setUp()
        self.server = TestServer()
        self.addCleanup(self.server.close)

    def serve(self, check, sig, patch):
        self.server.server.routes.clear()
        self.server.requests.clear()
        self.server.route("/download/dqv2008/updatex.txt", body=check)
        if sig is not None:
            self.server.route("/download/dqv2008/updatex.txt.sig", body=sig)
        self.server.route("/download/dqv2008/patch0801.exe", body=patch)

    def run_update(self, show):
        result = run_vantor(["/update", "/v=dqv", "/g=1" if show else "/g=0"],
                            script=["start"] if show else (), cwd=self.prog,
                            env={"VANTOR_VENDOR_HOST": self.server.host}, binary=self.binary)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.of("error"), [], result.events)
        return result

    def paths(self):
        return [r["path"] for r in self.server.requests]

    def reference_day(self, name, day, month, year):
        set_file_day(os.path.join(self.prog, name), day, month, year)


class InternetRun(InternetBase):
    def test_signed_run_hands_the_patch_over_and_leaves_the_signature(self):
        self.serve(CHECK, SIG, PATCH)
        r = self.run_update(show=False)
        self.assertEqual(r.texts("info"), [])
        self.assertEqual(self.paths(), ["/download/dqv2008/updatex.txt",
                                        "/download/dqv2008/updatex.txt.sig",
                                        "/download/dqv2008/patch0801.exe"])
        self.assertEqual(self.support_args(), [self.handed_over("patch0801.exe")])
        # The network runs of the other workstations find both files.
        with open(self.comm + "updatex.txt.sig", "rb") as f:
            self.assertEqual(f.read(), SIG)
        with open(self.comm + "updatex.txt", "rb") as f:
            self.assertEqual(f.read(), CHECK)

    def test_every_damage_stops_before_the_support_program(self):
        for name, check, sig, patch, message in damages():
            for show in (True, False):
                with self.subTest(name, show=show):
                    self.reset()
                    self.serve(check, sig, patch)
                    r = self.run_update(show)
                    self.assertIsNone(self.support_args(timeout=0.3))
                    infos = r.texts("info")
                    if show:
                        self.assertTrue(infos and infos[-1].endswith(message), infos)
                    else:
                        self.assertEqual(infos, [])
                    # A patch that does not match is deleted; one never fetched is never asked for.
                    self.assertFalse(os.path.exists(self.comm + "patch0801.exe"))
                    fetched_patch = "/download/dqv2008/patch0801.exe" in self.paths()
                    self.assertEqual(fetched_patch, message == WRONG_PATCH)

    def test_a_patch_not_named_is_never_fetched(self):
        self.reference_day("param.exe", 20, 2, 2008)  # now only patch0802.exe is due
        self.serve(CHECK, SIG, PATCH)
        self.server.route("/download/dqv2008/patch0802.exe", body=b"unsigned patch")
        r = self.run_update(show=True)
        self.assertEqual(r.texts("info")[-1], NOT_NAMED % "patch0802.exe")
        self.assertNotIn("/download/dqv2008/patch0802.exe", self.paths())
        self.assertIsNone(self.support_args(timeout=0.3))


class InternetRunWithoutKey(InternetBase):
    binary_path = os.environ.get("VANTOR_BIN", "")

    def test_damage_of_every_kind_is_not_looked_for(self):
        # All damage at once: the program without a key never asks for the signature and
        # hands over whatever patch the server sends.
        self.serve(flip(CHECK, len(CHECK) - 5), flip(SIG, 30), flip(PATCH, 100))
        r = self.run_update(show=False)
        self.assertEqual(r.texts("info"), [])
        self.assertEqual(self.paths(), ["/download/dqv2008/updatex.txt",
                                        "/download/dqv2008/patch0801.exe"])
        self.assertEqual(self.support_args(), [self.handed_over("patch0801.exe")])

    def test_a_patch_not_named_is_handed_over(self):
        self.reference_day("param.exe", 20, 2, 2008)
        self.serve(CHECK, None, PATCH)
        self.server.route("/download/dqv2008/patch0802.exe", body=b"unsigned patch")
        self.run_update(show=False)
        self.assertEqual(self.support_args(), [self.handed_over("patch0802.exe")])


class NetworkRun(Base):
    def handed_over(self, patch):
        # Where names ignore case the network run shows the communication directory in lower
        # case.
        path = super().handed_over(patch)
        return path.lower() if WINDOWS else path

    def place(self, check, sig, patch):
        self.reset()
        write_file(self.comm + "updatex.txt", check)
        if sig is not None:
            write_file(self.comm + "updatex.txt.sig", sig)
        write_file(self.comm + "patch0801.exe", patch)

    def snapshot(self):
        out = {}
        for name in sorted(os.listdir(self.comm)):
            with open(self.comm + name, "rb") as f:
                out[name] = f.read()
        return out

    def run_netz(self, show):
        result = run_vantor(["/netz", "/v=dqv", "5.0", "/g=1" if show else "/g=0"],
                            cwd=self.prog, binary=self.binary)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.of("error"), [], result.events)
        return result

    def test_signed_run_hands_the_patch_over(self):
        self.place(CHECK, SIG, PATCH)
        r = self.run_netz(show=True)
        self.assertEqual(self.support_args(), [self.handed_over("patch0801.exe")])
        # Only the notice about the further due patch.
        self.assertEqual(len(r.texts("info")), 1)

    def test_every_damage_stops_and_leaves_the_directory_alone(self):
        for name, check, sig, patch, message in damages() + [
                ("patch not named", CHECK, SIG, PATCH, NOT_NAMED % "patch0802.exe")]:
            for show in (True, False):
                with self.subTest(name, show=show):
                    set_file_day(os.path.join(self.prog, "param.exe"), 10, 1, 2008)
                    self.place(check, sig, patch)
                    if name == "patch not named":
                        set_file_day(os.path.join(self.prog, "param.exe"), 20, 2, 2008)
                        write_file(self.comm + "patch0802.exe", b"unsigned patch")
                    before = self.snapshot()
                    r = self.run_netz(show)
                    self.assertIsNone(self.support_args(timeout=0.3))
                    infos = r.texts("info")
                    if show:
                        self.assertEqual(len(infos), 1, infos)
                        self.assertTrue(infos[0].endswith(message), infos)
                    else:
                        self.assertEqual(infos, [])
                    self.assertEqual(self.snapshot(), before)

    def test_program_without_a_key_ignores_it_all(self):
        shutil.copy2(os.environ.get("VANTOR_BIN", ""), self.binary)
        self.place(flip(CHECK, len(CHECK) - 5), None, flip(PATCH, 100))
        r = self.run_netz(show=False)
        self.assertEqual(r.texts("info"), [])
        self.assertEqual(self.support_args(), [self.handed_over("patch0801.exe")])


class VendorTool(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(VZSIGN_BIN):
            self.skipTest("vzsign not given (VZSIGN_BIN)")
        self.dir = tempfile.mkdtemp(prefix="vantor-vzsign-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_keygen_sign_verify_and_an_independent_verifier(self):
        self.assertEqual(vzsign("keygen", self.path("k.pem"), self.path("k.pub")).returncode, 0)
        self.assertEqual(os.stat(self.path("k.pem")).st_mode & 0o777, 0o600)
        # Keys are never overwritten.
        r = vzsign("keygen", self.path("k.pem"), self.path("other.pub"))
        self.assertEqual(r.returncode, 1)
        self.assertFalse(os.path.exists(self.path("other.pub")))

        write_file(self.path("updates.txt"), CHECK_FILE)
        write_file(self.path("patch0801.exe"), PATCH)
        r = vzsign("sign", self.path("k.pem"), self.dir, self.path("updates.txt"))
        # patch0802.exe and patch0804.exe are missing: warned about, exit 2, the rest signed.
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("patch0802.exe", r.stderr)
        with open(self.path("updates.txt"), "rb") as f:
            lines = f.read().split(b"\r\n")
        self.assertTrue(lines[0].startswith(b"15.01.2008 patch0801.exe param.exe - sha256:"))
        self.assertEqual(lines[1:], [b"01.03.2008 patch0802.exe",
                                     b"20.04.2008 patch0804.exe tool.exe", b""])
        r = vzsign("verify", self.path("k.pub"), self.dir, self.path("updates.txt"))
        self.assertEqual(r.returncode, 2, r.stderr)  # lines without a digest
        self.assertEqual(vzsign("verify", PUBLIC_KEY, self.dir,
                                self.path("updates.txt")).returncode, 1)

        # OpenSSL's own command line accepts the signature (r || s turned into DER).
        with open(self.path("updates.txt.sig")) as f:
            algorithm, hex_sig = f.read().split()
        self.assertEqual(algorithm, "ecdsa-p256-sha256")
        raw = bytes.fromhex(hex_sig)

        def der_int(b):
            b = b.lstrip(b"\0") or b"\0"
            if b[0] & 0x80:
                b = b"\0" + b
            return b"\x02" + bytes([len(b)]) + b
        body = der_int(raw[:32]) + der_int(raw[32:])
        write_file(self.path("sig.der"), b"\x30" + bytes([len(body)]) + body)
        if shutil.which("openssl"):
            r = subprocess.run(["openssl", "dgst", "-sha256", "-verify", self.path("k.pub"),
                                "-signature", self.path("sig.der"), self.path("updates.txt")],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

        # A patch changed after signing.
        write_file(self.path("patch0801.exe"), PATCH + b"!")
        self.assertEqual(vzsign("verify", self.path("k.pub"), self.dir,
                                self.path("updates.txt")).returncode, 1)


if __name__ == "__main__":
    unittest.main()
