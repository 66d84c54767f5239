#!/usr/bin/env python3
"""gzip members with every optional header field, made with Python's zlib.

    gzip_extra.py [badhcrc] INPUT OUT

The header carries FEXTRA (subfields "AP" with 6 bytes and "Zz" with none), FNAME (the input's
file name), FCOMMENT and FHCRC; MTIME is 1700000000, XFL 2 (slowest compression) and OS 3
(Unix).  The body is zlib's raw Deflate at level 9.  badhcrc: the header CRC is XORed with
0x5555 (body and trailer stay right), with the comment "header CRC is wrong".
"""
import os
import struct
import sys
import zlib

MTIME = 1700000000
EXTRA = b"AP" + struct.pack("<H", 6) + bytes(range(1, 7)) + b"Zz" + struct.pack("<H", 0)
COMMENT = b"fixture with FEXTRA, FNAME, FCOMMENT and FHCRC"
BAD_COMMENT = b"header CRC is wrong"
FTEXT, FHCRC, FEXTRA, FNAME, FCOMMENT = 1, 2, 4, 8, 16


def member(data, name, bad_header_crc=False):
    flags = FHCRC | FEXTRA | FNAME | FCOMMENT
    header = b"\x1f\x8b\x08" + bytes([flags]) + struct.pack("<I", MTIME) + b"\x02\x03"
    header += struct.pack("<H", len(EXTRA)) + EXTRA
    header += name + b"\x00" + (BAD_COMMENT if bad_header_crc else COMMENT) + b"\x00"
    header_crc = zlib.crc32(header) & 0xFFFF
    if bad_header_crc:
        header_crc ^= 0x5555
    header += struct.pack("<H", header_crc)
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = compressor.compress(data) + compressor.flush()
    trailer = struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF)
    return header + body + trailer


def main(argv):
    args = argv[1:]
    bad = bool(args) and args[0] == "badhcrc"
    if bad:
        args = args[1:]
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(args[0], "rb") as f:
        data = f.read()
    with open(args[1], "wb") as f:
        f.write(member(data, os.path.basename(args[0]).encode(), bad))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
