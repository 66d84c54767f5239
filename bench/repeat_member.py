#!/usr/bin/env python3
"""Writes a ZIP archive holding COUNT copies of one member of another archive (same
compressed bytes, names NAME.0, NAME.1, ...), so that whole-process tools can be timed on
enough data: repeat_member.py SOURCE.zip MEMBER COUNT OUT.zip"""
import struct, sys

src, member, count, dst = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3]), sys.argv[4]
z = open(src, 'rb').read()
at = 0
while z[at:at + 4] == b'PK\x03\x04':
    (ver, flags, method, mtime, mdate, crc, csize, usize, nlen, elen) = struct.unpack(
        '<HHHHHIIIHH', z[at + 4:at + 30])
    name = z[at + 30:at + 30 + nlen]
    data_at = at + 30 + nlen + elen
    if name == member:
        data = z[data_at:data_at + csize]
        break
    at = data_at + csize
else:
    sys.exit('member not found')

out = bytearray()
central = bytearray()
for i in range(count):
    n = member + b'.%d' % i
    offset = len(out)
    out += struct.pack('<IHHHHHIIIHH', 0x04034b50, ver, flags, method, mtime, mdate, crc, csize,
                       usize, len(n), 0) + n + data
    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, ver, ver, flags, method, mtime,
                           mdate, crc, csize, usize, len(n), 0, 0, 0, 0, 0, offset) + n
cd_at = len(out)
out += central
out += struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count, count, len(central), cd_at, 0)
open(dst, 'wb').write(out)
