#!/usr/bin/env python3
"""A Deflate64 stream that uses length symbol 285 with its 16 extra bits, by hand: no available
encoder emits that symbol.

    d64_len285.py STREAM_OUT [CONTENT_OUT]

Variant a, one fixed-code block:
  literals "ABCDEFGHIJ",
  a match of 65538 bytes at distance 10 (symbol 285, extra 65535: the longest length),
  a match of 3 bytes at distance 1 (symbol 285, extra 0: the shortest),
  a match of 1000 bytes at distance 40000 (distance code 30),
  literals "END\\n", end of block.
The content is 66555 bytes.  The stream replaces the compressed data of a 7-Zip Deflate64
archive of the same content (deflate64_len285.zip), whose CRC and sizes stay as 7-Zip wrote
them.
"""
import sys

LITERALS_FIRST = b"ABCDEFGHIJ"
LITERALS_LAST = b"END\n"
MATCHES = [(65538, 10), (3, 1), (1000, 40000)]

# Deflate64: length symbol 285 has base 3 and 16 extra bits; distance codes 30 and 31 exist.
LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83,
               99, 115, 131, 163, 195, 227, 3]
LENGTH_EXTRA = [0] * 8 + [1] * 4 + [2] * 4 + [3] * 4 + [4] * 4 + [5] * 4 + [16]
DIST_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769,
             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153]
DIST_EXTRA = [0, 0, 0, 0] + [n // 2 for n in range(2, 30)]


class BitWriter:
    def __init__(self):
        self.bits = []

    def value(self, value, count):  # least significant bit first
        self.bits += [(value >> i) & 1 for i in range(count)]

    def code(self, code, length):  # prefix codes: most significant bit first
        self.bits += [(code >> (length - 1 - i)) & 1 for i in range(length)]

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(sum(padded[i + k] << k for k in range(8)) for i in range(0, len(padded), 8))


def fixed_literal(w, symbol):
    if symbol < 144:
        w.code(0x30 + symbol, 8)
    elif symbol < 256:
        w.code(0x190 + symbol - 144, 9)
    elif symbol < 280:
        w.code(symbol - 256, 7)
    else:
        w.code(0xC0 + symbol - 280, 8)


def match(w, length, distance):
    # The last length symbol whose range holds the length: 285 (index 28) for every length
    # from 258 on, and also for 3 (extra bits 0), which no encoder writes that way.
    symbol = max(s for s in range(29) if LENGTH_BASE[s] <= length <
                 LENGTH_BASE[s] + (1 << LENGTH_EXTRA[s]))
    fixed_literal(w, 257 + symbol)
    w.value(length - LENGTH_BASE[symbol], LENGTH_EXTRA[symbol])
    code = max(c for c in range(32) if DIST_BASE[c] <= distance)
    w.code(code, 5)
    w.value(distance - DIST_BASE[code], DIST_EXTRA[code])


def stream():
    w = BitWriter()
    w.value(1, 1)  # final block
    w.value(1, 2)  # fixed codes
    for c in LITERALS_FIRST:
        fixed_literal(w, c)
    for length, distance in MATCHES:
        match(w, length, distance)
    for c in LITERALS_LAST:
        fixed_literal(w, c)
    fixed_literal(w, 256)
    return w.bytes()


def content():
    out = bytearray(LITERALS_FIRST)
    for length, distance in MATCHES:
        for _ in range(length):
            out.append(out[-distance])
    return bytes(out + LITERALS_LAST)


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "wb") as f:
        f.write(stream())
    if len(argv) == 3:
        with open(argv[2], "wb") as f:
            f.write(content())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
