#!/usr/bin/env python3
"""Makes the small starting inputs of the tar and gzip targets (fuzz/seeds/tar/,
fuzz/seeds/gzip/) with Python's tarfile and zlib: each header kind and field the readers look
at, in archives of a few blocks, so that an execution costs a few kilobytes instead of the
80 KB of the test archives (a tar written by a tool is padded to 10 KB records).

    fuzz/make_tar_gzip_seeds.py
"""
import io
import os
import struct
import tarfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEEDS = os.path.join(ROOT, "fuzz", "seeds")
TEXT = b"vantor fuzz seed\n"
PROSE = b"".join(b"line %d of a text that compresses with a dynamic table\n" % i for i in range(12))


def tar(fmt, members, **kw):
    """members: (TarInfo fields, data) pairs; the archive ends after its two zero blocks."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=fmt, **kw) as tf:
        for fields, data in members:
            info = tarfile.TarInfo(fields.pop("name"))
            info.mtime = 1700000000
            for k, v in fields.items():
                setattr(info, k, v)
            if data is not None:
                info.size = len(data)
            tf.addfile(info, io.BytesIO(data) if data is not None else None)
        end = tf.offset
    return out.getvalue()[:end + 1024]


def blank_magic(data):
    """The same first header as an old tar without magic (checksum made anew)."""
    h = bytearray(data[:512])
    h[257:265] = bytes(8)
    h[148:156] = b" " * 8
    h[148:156] = b"%06o\0 " % sum(h)
    return bytes(h) + data[512:]


def tar_seeds():
    d = tarfile.DIRTYPE
    plain = [({"name": "dir/", "type": d}, None), ({"name": "dir/a.txt"}, TEXT)]
    return {
        "ustar.tar": tar(tarfile.USTAR_FORMAT, plain + [
            ({"name": "link", "type": tarfile.SYMTYPE, "linkname": "dir/a.txt"}, None),
            ({"name": "hard", "type": tarfile.LNKTYPE, "linkname": "dir/a.txt"}, None),
            ({"name": "two-blocks.bin"}, bytes(range(256)) * 3),
            ({"name": "x" * 60 + "/" + "y" * 90}, TEXT)]),  # name in the prefix field
        "gnu-long.tar": tar(tarfile.GNU_FORMAT, [
            ({"name": "long/" + "n" * 120}, TEXT),
            ({"name": "l", "type": tarfile.SYMTYPE, "linkname": "t" * 120}, None),
            ({"name": "big-uid", "uid": 1 << 30}, TEXT)]),  # base-256 number
        "pax.tar": tar(tarfile.PAX_FORMAT, [
            ({"name": "p/" + "ü" * 70}, TEXT),
            ({"name": "frac", "mtime": 1700000000.5}, TEXT)]),
        "devices.tar": tar(tarfile.USTAR_FORMAT, [
            ({"name": "fifo", "type": tarfile.FIFOTYPE}, None),
            ({"name": "chr", "type": tarfile.CHRTYPE, "devmajor": 1, "devminor": 3}, None),
            ({"name": "empty"}, b"")]),
        "old.tar": blank_magic(tar(tarfile.USTAR_FORMAT, [({"name": "old.txt"}, TEXT)])),
        "end-only.tar": bytes(1024),
    }


def gzip_member(data, flags=0, name=b"", comment=b"", extra=b"", level=6, trailer_fix=0):
    header = b"\x1f\x8b\x08" + bytes([flags]) + struct.pack("<I", 1700000000) + b"\x00\x03"
    if flags & 4:
        header += struct.pack("<H", len(extra)) + extra
    if flags & 8:
        header += name + b"\0"
    if flags & 16:
        header += comment + b"\0"
    if flags & 2:
        header += struct.pack("<H", zlib.crc32(header) & 0xFFFF)
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    body = c.compress(data) + c.flush()
    return header + body + struct.pack("<II", zlib.crc32(data) ^ trailer_fix, len(data))


def gzip_seeds():
    extra = b"AP" + struct.pack("<H", 2) + b"xy"
    return {
        "empty.gz": gzip_member(b""),
        "stored.gz": gzip_member(TEXT, level=0),
        "fixed.gz": gzip_member(TEXT, level=9),
        "dynamic.gz": gzip_member(PROSE, level=9),
        "all-fields.gz": gzip_member(TEXT, 2 | 4 | 8 | 16, b"a.txt", b"note", extra),
        "two-members.gz": gzip_member(TEXT, 8, b"a") + gzip_member(PROSE, 8, b"b"),
        "trailing-junk.gz": gzip_member(TEXT) + b"\0\0junk",
        "bad-crc.gz": gzip_member(TEXT, trailer_fix=1),
    }


def main():
    for kind, seeds in (("tar", tar_seeds()), ("gzip", gzip_seeds())):
        out = os.path.join(SEEDS, kind)
        os.makedirs(out, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
