#!/usr/bin/env python3
"""Hand edits of finished ZIP archives, for the broken and unusual fixtures.

    zipedit.py OPERATION IN OUT

Operations (each names what the fixture is for):
  flip-cd-crc    CRC-32 of the 2nd member XORed with 1 in its central entry only
  flip-crc-both  the same in its local header and in its central entry
  bad-cd-sig     the first central-directory signature PK\\x01\\x02 becomes PK\\x01\\x03
  truncate       the first half of the archive (no central directory, no end record)
  junk           TRAILING_JUNK appended after the end record and its comment
  pk00           the first 4 bytes (a one-segment split archive's PK\\x07\\x08) become PK00
"""
import struct
import sys

LOCAL = b"PK\x03\x04"
CENTRAL = b"PK\x01\x02"
END = b"PK\x05\x06"
TRAILING_JUNK = b"TRAILING JUNK: these bytes are not counted in the comment length\n"


def end_record(data):
    at = data.rfind(END)
    if at < 0:
        raise ValueError("no end record")
    return at


def central_entries(data):
    """Offsets of the central entries, in order."""
    at = end_record(data)
    count, size, offset = struct.unpack_from("<HII", data, at + 10)
    entries, pos = [], offset
    for _ in range(count):
        if data[pos:pos + 4] != CENTRAL:
            raise ValueError("central entry expected at %d" % pos)
        entries.append(pos)
        name, extra, comment = struct.unpack_from("<HHH", data, pos + 28)
        pos += 46 + name + extra + comment
    return entries


def xor_crc(data, at):
    data[at] ^= 1


def flip_cd_crc(data, member=1):
    xor_crc(data, central_entries(data)[member] + 16)
    return data


def flip_crc_both(data, member=1):
    central = central_entries(data)[member]
    local = struct.unpack_from("<I", data, central + 42)[0]
    if data[local:local + 4] != LOCAL:
        raise ValueError("local header expected at %d" % local)
    xor_crc(data, local + 14)
    xor_crc(data, central + 16)
    return data


def bad_cd_sig(data):
    first = central_entries(data)[0]
    data[first + 3] = 0x03
    return data


def truncate(data):
    return data[:len(data) // 2]


def junk(data):
    return data + TRAILING_JUNK


def pk00(data):
    if data[:4] != b"PK\x07\x08":
        raise ValueError("not a one-segment split archive")
    data[:4] = b"PK00"
    return data


OPERATIONS = {
    "flip-cd-crc": flip_cd_crc,
    "flip-crc-both": flip_crc_both,
    "bad-cd-sig": bad_cd_sig,
    "truncate": truncate,
    "junk": junk,
    "pk00": pk00,
}


def edit(operation, data):
    return bytes(OPERATIONS[operation](bytearray(data)))


def main(argv):
    if len(argv) != 4 or argv[1] not in OPERATIONS:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[2], "rb") as f:
        data = f.read()
    with open(argv[3], "wb") as f:
        f.write(edit(argv[1], data))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
