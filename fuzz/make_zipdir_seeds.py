#!/usr/bin/env python3
"""Makes the small starting inputs of the zipdir target (fuzz/seeds/zipdir/) from the test
archives: every archive of tests/data cut to its first compressed member with at most 512 bytes of
compressed data (sizes in both headers set to match), so that each method, flag and name kind
of the fixtures is there, but an execution costs a few kilobytes instead of up to 80.

    fuzz/make_zipdir_seeds.py
"""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "tests", "data")
OUT = os.path.join(ROOT, "fuzz", "seeds", "zipdir")
KEEP = 512


def first_member(data):
    end = data.rfind(b"PK\x05\x06")
    if end < 0 or end + 22 > len(data):
        return None
    cd_offset, = struct.unpack_from("<I", data, end + 16)
    count, = struct.unpack_from("<H", data, end + 10)
    # The first compressed member (else the first with data): a directory, an empty or a
    # stored file shows no decoder.
    c, chosen, stored = cd_offset, None, None
    for _ in range(count):
        if data[c:c + 4] != b"PK\x01\x02":
            return None
        method, = struct.unpack_from("<H", data, c + 10)
        csize, = struct.unpack_from("<I", data, c + 20)
        nlen, xlen, clen = struct.unpack_from("<HHH", data, c + 28)
        if csize > 0 and method != 0:
            chosen = c
            break
        if csize > 0 and stored is None:
            stored = c
        c += 46 + nlen + xlen + clen
    c = chosen if chosen is not None else stored if stored is not None else cd_offset
    (made, need, flags, method, time, date, crc, csize, usize, nlen, xlen, clen, disk, iattr,
     eattr, offset) = struct.unpack_from("<HHHHHHIIIHHHHHII", data, c + 4)
    name = data[c + 46:c + 46 + nlen]
    extra = data[c + 46 + nlen:c + 46 + nlen + xlen]
    if data[offset:offset + 4] != b"PK\x03\x04":
        return None
    lnlen, lxlen = struct.unpack_from("<HH", data, offset + 26)
    body = offset + 30 + lnlen + lxlen
    keep = min(csize, KEEP)
    payload = data[body:body + keep]
    local = (b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", need, flags & ~8, method, time, date, crc,
                                         keep, usize, nlen, 0) + name + payload)
    central = (b"PK\x01\x02" + struct.pack("<HHHHHHIIIHHHHHII", made, need, flags & ~8, method,
                                           time, date, crc, keep, usize, nlen, len(extra), 0,
                                           0, iattr, eattr, 0) + name + extra)
    end_record = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(central), len(local), 0)
    return local + central + end_record


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in sorted(os.listdir(DATA)):
        path = os.path.join(DATA, name)
        with open(path, "rb") as f:
            data = f.read()
        if len(data) <= 4096 and (name.endswith(".zip") or name.endswith(".exe") or
                                  name.endswith(".bin") or ".z0" in name):
            seed = data
        elif name.endswith(".zip"):
            seed = first_member(data)
        else:
            seed = None
        if seed:
            with open(os.path.join(OUT, name), "wb") as f:
                f.write(seed)


if __name__ == "__main__":
    main()
