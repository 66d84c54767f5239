#!/usr/bin/env python3
"""The self-extractor stubs put in front of ZIP archives: two tiny programs that run and end.

    make_stubs.py ELF_OUT MZ_OUT

ELF: a 129-byte x86-64 Linux program (ELF header, one loadable segment, then exit(0) through
the exit system call).  MZ: a 75-byte MS-DOS program that prints "Not a real self-extractor."
and ends with exit code 0.
"""
import struct
import sys

ELF_BASE = 0x400000


def elf_stub():
    code = bytes.fromhex("b83c000000"  # mov eax, 60 (exit)
                         "31ff"        # xor edi, edi
                         "0f05")       # syscall
    ehsize, phentsize = 64, 56
    size = ehsize + phentsize + len(code)
    ident = b"\x7fELF" + bytes([2, 1, 1]) + bytes(9)  # 64-bit, little-endian, version 1
    header = ident + struct.pack("<HHIQQQIHHHHHH",
                                 2,                                 # executable
                                 0x3E,                              # x86-64
                                 1,                                 # version
                                 ELF_BASE + ehsize + phentsize,     # entry: the code
                                 ehsize,                            # program headers
                                 0,                                 # no section headers
                                 0, ehsize, phentsize, 1, 0, 0, 0)
    segment = struct.pack("<IIQQQQQQ",
                          1,          # loadable
                          5,          # read + execute
                          0, ELF_BASE, ELF_BASE,
                          size, size,
                          0x1000)
    return header + segment + code


def mz_stub():
    message = b"Not a real self-extractor.\r\n$"
    header_size = 32
    code = bytes.fromhex("0e"        # push cs
                         "1f"        # pop ds
                         "ba0e00"    # mov dx, offset message
                         "b409"      # mov ah, 9 (print string)
                         "cd21"      # int 21h
                         "b8004c"    # mov ax, 4C00h (exit 0)
                         "cd21")     # int 21h
    size = header_size + len(code) + len(message)
    header = struct.pack("<2sHHHHHHHHHHHHH", b"MZ",
                         size % 512,        # bytes in the last page
                         (size + 511) // 512,  # pages
                         0,                 # relocations
                         header_size // 16,  # header size in paragraphs
                         0, 0xFFFF,         # memory: minimum, maximum
                         0, 0xB8,           # SS:SP
                         0,                 # checksum
                         0, 0,              # CS:IP
                         0x1C, 0)           # relocation table, overlay
    header += bytes(header_size - len(header))
    return header + code + message


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    for path, stub in ((argv[1], elf_stub()), (argv[2], mz_stub())):
        with open(path, "wb") as f:
            f.write(stub)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
