#!/usr/bin/env python3
"""Makes again every fixture of tests/data whose producer in MANIFEST.tsv names a generator of
this folder (and the archives they edit), and compares them with the committed files.

    regenerate.py [--out DIR]

Each recipe starts from the producer inputs (prose.txt, repeat.txt, tiny.txt, mixed.bin), which
are read with Python's zipfile out of archives that other producers wrote (deflate_7z.zip,
stream_python.zip) and checked against the manifest's SHA-256.  Info-ZIP Zip 3.0 (the Debian
package "zip") runs on them with fixed times in UTC and without extra fields (-X); the edits are
zipedit.py's, the gzip members gzip_extra.py's, the stubs make_stubs.py's.  Every recipe here is
deterministic, so the check is byte for byte.  deflate64_len285.zip keeps the archive that
7-Zip 26.02 wrote around the stream: only its stream is made here (d64_len285.py) and compared
with the committed member's data, and the content against the manifest.

Exit status 0 when every result equals its committed file; --out DIR also writes the results.
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
sys.path.insert(0, HERE)

import d64_len285  # noqa: E402
import gzip_extra  # noqa: E402
import make_stubs  # noqa: E402
import zipedit  # noqa: E402

MTIME = 1700000000  # 2023-11-14 22:13:20 UTC, every input's modification time
INPUT_SOURCES = {
    "prose.txt": "deflate_7z.zip",
    "mixed.bin": "deflate_7z.zip",
    "tiny.txt": "deflate_7z.zip",
    "repeat.txt": "stream_python.zip",
}


def manifest_digests():
    digests = {}
    with open(os.path.join(DATA, "MANIFEST.tsv"), encoding="utf-8") as f:
        next(f)
        for line in f:
            col = line.rstrip("\n").split("\t")
            digests[(col[0], col[1])] = col[6]
    return digests


def read(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return f.read()


class Inputs:
    def __init__(self, digests):
        self.files = {}
        for name, archive in INPUT_SOURCES.items():
            data = zipfile.ZipFile(os.path.join(DATA, archive)).read(name)
            if hashlib.sha256(data).hexdigest() != digests[(archive, name)]:
                raise SystemExit("%s in %s does not match the manifest" % (name, archive))
            self.files[name] = data

    def __getitem__(self, name):
        return self.files[name]


def run_zip(work, args):
    env = dict(os.environ, TZ="UTC", LC_ALL="C")
    subprocess.run(["zip", "-q"] + args, cwd=work, env=env, check=True,
                   stdin=subprocess.DEVNULL)


def infozip(inputs, names, split=None, comment=None):
    """An archive of the inputs as Info-ZIP Zip writes it: no extra fields, Unix mode 0644."""
    with tempfile.TemporaryDirectory(prefix="vantor-gen-") as work:
        for name in names:
            path = os.path.join(work, name)
            with open(path, "wb") as f:
                f.write(inputs[name])
            os.chmod(path, 0o644)
            os.utime(path, (MTIME, MTIME))
        run_zip(work, ["-X"] + (["-s", split] if split else []) + ["out.zip"] + names)
        if comment is not None:
            env = dict(os.environ, TZ="UTC", LC_ALL="C")
            subprocess.run(["zip", "-q", "-z", "out.zip"], cwd=work, env=env, check=True,
                           input=comment)
        with open(os.path.join(work, "out.zip"), "rb") as f:
            return f.read()


def zip_adjust(data):
    """zip -A: the offsets of an archive behind a stub made to count the stub."""
    with tempfile.TemporaryDirectory(prefix="vantor-gen-") as work:
        path = os.path.join(work, "sfx.zip")
        with open(path, "wb") as f:
            f.write(data)
        run_zip(work, ["-A", "sfx.zip"])
        with open(path, "rb") as f:
            return f.read()


def gzip_n(data):
    return subprocess.run(["gzip", "-n", "-c"], input=data, stdout=subprocess.PIPE,
                          check=True).stdout


def member_data(archive):
    """The compressed data of the single member of an archive."""
    info = zipfile.ZipFile(os.path.join(DATA, archive)).infolist()[0]
    data = read(archive)
    name, extra = struct.unpack_from("<HH", data, info.header_offset + 26)
    start = info.header_offset + 30 + name + extra
    return data[start:start + info.compress_size]


def recipes(inputs):
    """Fixture name -> (what it is compared with, the bytes made here)."""
    three = infozip(inputs, ["repeat.txt", "prose.txt", "tiny.txt"])
    single = infozip(inputs, ["tiny.txt"], split="64k")
    pair = infozip(inputs, ["prose.txt", "mixed.bin"])
    trailer_broken = bytearray(gzip_n(inputs["tiny.txt"]))
    trailer_broken[-8] ^= 0xFF
    return {
        "broken_cd_crc.zip": zipedit.edit("flip-cd-crc", three),
        "broken_crc_both.zip": zipedit.edit("flip-crc-both", three),
        "broken_cd_signature.zip": zipedit.edit("bad-cd-sig", three),
        "broken_truncated.zip": zipedit.edit("truncate", three),
        "comment_junk.zip": zipedit.edit(
            "junk", infozip(inputs, ["prose.txt", "tiny.txt"],
                            comment=b"comment before the junk")),
        "split_single.zip": single,
        "split_pk00.zip": zipedit.edit("pk00", single),
        "sfx_elf_adjusted.bin": zip_adjust(make_stubs.elf_stub() + pair),
        "sfx_mz_unadjusted.exe": make_stubs.mz_stub() + pair,
        "extra_fields.gz": gzip_extra.member(inputs["mixed.bin"], b"mixed.bin"),
        "broken_header_crc.gz": gzip_extra.member(inputs["tiny.txt"], b"tiny.txt", True),
        "broken_trailer_crc.gz": bytes(trailer_broken),
    }


def main(argv):
    out = None
    if len(argv) == 3 and argv[1] == "--out":
        out = argv[2]
        os.makedirs(out, exist_ok=True)
    elif len(argv) != 1:
        sys.stderr.write(__doc__)
        return 2
    if shutil.which("zip") is None:
        print("regenerate: Info-ZIP zip is not installed (scripts/install-deps.sh installs it)")
        return 1
    digests = manifest_digests()
    failed = 0
    for name, made in recipes(Inputs(digests)).items():
        same = made == read(name)
        failed += not same
        print("%-26s %s" % (name, "same bytes" if same else "DIFFERS (%d bytes made)" % len(made)))
        if out:
            with open(os.path.join(out, name), "wb") as f:
                f.write(made)
    stream = d64_len285.stream()
    content = d64_len285.content()
    same = (stream == member_data("deflate64_len285.zip") and
            hashlib.sha256(content).hexdigest() ==
            digests[("deflate64_len285.zip", "long_matches.bin")])
    failed += not same
    print("%-26s %s" % ("deflate64_len285.zip", "same stream and content" if same else "DIFFERS"))
    if out:
        with open(os.path.join(out, "deflate64_len285.stream"), "wb") as f:
            f.write(stream)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
