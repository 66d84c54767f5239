#!/usr/bin/env python3
"""Extracts every archive of tests/data/MANIFEST.tsv with a vzextract program and checks that
each member lands under its manifest name with its manifest digest.

    vzextract_fixtures.py [--windows] VZEXTRACT [PREFIX...]

The command is PREFIX... VZEXTRACT -r [-p PASSWORD] ARCHIVE DIR.  With --windows the paths
handed to the program are Windows paths of Wine's drive Z: ("Z:/work/..."), so a runner such
as scripts/wine-run.sh can start vzextract.exe.  Prints one line per archive that differs and
ends with "N passed, N failed"; the exit code is 1 when any archive differs.
"""
import collections
import csv
import gzip
import hashlib
import os
import subprocess
import sys
import tempfile

DATA = os.environ.get("VANTOR_TEST_DATA") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "data")

# What the engine does beyond "every member extracts" (as the component's unit test has it):
# archives it rejects, and members that fail with their reason.
REJECTED = {"broken_cd_signature.zip", "broken_truncated.zip", "sfx_elf_adjusted.bin"}
FAILING = {
    "broken_cd_crc.zip": {"prose.txt"},
    "broken_crc_both.zip": {"prose.txt"},
    "broken_trailer_crc.gz": {"unknown"},
    # the segments of an Info-ZIP split set are not found under the generated names
    "split64k.zip": {"prose.txt", "noise.bin", "repeat.txt"},
}
# Tar members are named by the header's 100-byte name field alone (no long-name records, no
# ustar prefix).
TAR_NAME_FIELD = {
    "gnu.tar": lambda name: name[:100],
    "pax.tar": lambda name: name[:100],
    "python_gnu.tar": lambda name: name[:100],
    "ustar.tar": lambda name: name if len(name) <= 100 else name.rsplit("/", 1)[-1],
}
# The manifest shows names without the UTF-8 flag as code page 437; a name written on a Unix
# host that is valid UTF-8 is read as UTF-8.
UTF8_READING = {
    "tree_infozip.zip": {"Gr├╝├ƒe.txt": "Grüße.txt"},
}
# A gzip member without a stored name is written as "unknown"; a gzipped tar as one file.
NO_NAME = "unknown"


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def expected_files(archive, rows):
    if archive in REJECTED:
        return {}
    if archive.endswith(".tgz"):
        with gzip.open(os.path.join(DATA, archive), "rb") as f:
            return {NO_NAME: hashlib.sha256(f.read()).hexdigest()}
    files = {}
    for row in rows:
        if row["sha256"] == "-":
            continue  # a directory
        name = NO_NAME if row["member"] == "-" else row["member"]
        name = TAR_NAME_FIELD.get(archive, lambda n: n)(name)
        name = UTF8_READING.get(archive, {}).get(name, name)
        if name not in FAILING.get(archive, set()):
            files[name] = row["sha256"]
    return files


def actual_files(root):
    files = {}
    for dirpath, _, names in os.walk(root):
        for name in names:
            path = os.path.join(dirpath, name)
            files[os.path.relpath(path, root).replace(os.sep, "/")] = sha256(path)
    return files


def check(command, windows=False, report=print):
    """Runs command (a list ending with the program) over every archive; returns the number
    of archives that matched and the number that did not, reporting each difference."""
    host = (lambda p: "Z:" + os.path.abspath(p)) if windows else os.path.abspath
    rows = collections.defaultdict(list)
    with open(os.path.join(DATA, "MANIFEST.tsv"), newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE):
            rows[row["archive"]].append(row)
    passed = failed = 0
    for archive in sorted(rows):
        with tempfile.TemporaryDirectory(prefix="vzfix.") as out:
            password = rows[archive][0]["encrypted"]
            args = command + ["-r"] + (["-p", password] if password != "-" else [])
            args += [host(os.path.join(DATA, archive)), host(out)]
            run = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
            want_code = 1 if archive in REJECTED else 2 if archive in FAILING else 0
            want, got = expected_files(archive, rows[archive]), actual_files(out)
            if run.returncode == want_code and got == want:
                passed += 1
                continue
            failed += 1
            report(f"{archive}: exit {run.returncode} (want {want_code})")
            for name in sorted(set(want) | set(got)):
                if want.get(name) != got.get(name):
                    report(f"  {name}: want {want.get(name, 'nothing')}, got {got.get(name, 'nothing')}")
            if run.stderr:
                report("  " + run.stderr.decode("utf-8", "replace").strip().replace("\n", "\n  "))
    return passed, failed


def main(argv):
    windows = "--windows" in argv
    argv = [a for a in argv if a != "--windows"]
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    passed, failed = check(argv[1:] + [argv[0]], windows)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
