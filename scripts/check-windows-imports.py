#!/usr/bin/env python3
"""Fails when a Windows program imports a DLL or a function that Windows 7 SP1 lacks.

objdump -p lists every DLL and function the program imports, from its own code and from the
static MinGW runtime (winpthreads, libstdc++, the CRT start-up) alike.  Each must pass:

1. The DLL is one of the system DLLs of Windows 7 below.
2. The function is in the reviewed list scripts/windows7-imports.txt ("DLL function" per
   line): functions someone has looked up and found in Windows 7 SP1.  A new import fails
   until its first Windows has been checked and the line added.
3. The MinGW-w64 headers declare the function for Windows 7: a small C file per DLL includes
   the DLL's headers with _WIN32_WINNT, WINVER and NTDDI_VERSION of Windows 7 and takes the
   address of each imported name; the compiler names the undeclared ones.  Many functions of
   a newer Windows are declared only when those macros ask for it (CreateFile2 needs
   _WIN32_WINNT >= 0x0602), so a wrong line in the list fails here.  Names no header
   declares (the C runtime's start-up entry points) are marked "undeclared" in the list.

The list is needed beside the headers because the headers declare some newer functions
without their version (GetSystemTimePreciseAsFileTime of Windows 8, for one).  An import by
ordinal alone fails: its function cannot be checked by name.

Usage: scripts/check-windows-imports.py [--triple i686-w64-mingw32] PROGRAM.exe...
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

# Windows 7 (NTDDI_WIN7): the oldest Windows the programs support is Windows 7 SP1, which adds
# no functions to these DLLs.
DEFINES = ["-D_WIN32_WINNT=0x0601", "-DWINVER=0x0601", "-DNTDDI_VERSION=0x06010000"]

# The system DLLs the programs may import, each with the headers that declare its functions.
# Winsock's header comes before windows.h (windows.h would pull in the old winsock.h).
HEADERS = {
    "ADVAPI32.DLL": ["windows.h", "winsvc.h"],
    "BCRYPT.DLL": ["windows.h", "bcrypt.h"],
    "COMCTL32.DLL": ["windows.h", "commctrl.h"],
    "GDI32.DLL": ["windows.h"],
    "KERNEL32.DLL": ["windows.h"],
    "MSTASK.DLL": ["windows.h", "mstask.h"],
    "MSVCRT.DLL": ["stdio.h", "stdlib.h", "string.h", "wchar.h", "time.h", "math.h", "locale.h",
                   "signal.h", "setjmp.h", "errno.h", "ctype.h", "wctype.h", "io.h",
                   "process.h", "direct.h", "fcntl.h", "sys/stat.h", "sys/types.h",
                   "sys/timeb.h", "sys/utime.h", "malloc.h", "conio.h", "float.h", "mbstring.h"],
    "OLE32.DLL": ["windows.h", "objbase.h", "ole2.h"],
    "OLEAUT32.DLL": ["windows.h", "oleauto.h"],
    "SHELL32.DLL": ["windows.h", "shellapi.h", "shlobj.h"],
    "USER32.DLL": ["windows.h"],
    "WININET.DLL": ["windows.h", "wininet.h"],
    "WS2_32.DLL": ["winsock2.h", "ws2tcpip.h", "windows.h"],
}

REVIEWED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "windows7-imports.txt")


def reviewed():
    """{DLL: {name: note}} of the reviewed list; note is "undeclared" for a name no header
    declares."""
    table = {}
    with open(REVIEWED) as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            if fields:
                table.setdefault(fields[0].upper(), {})[fields[1]] = " ".join(fields[2:])
    return table


# "<vma> <hint> <name>"; an import by ordinal reads "<vma> <ordinal> <none>" (or has no name).
IMPORT_LINE = re.compile(r"^\s+[0-9a-fA-F]+\s+(\d+)(?:\s+([A-Za-z_][A-Za-z0-9_@]*|<none>))?")


def imports(objdump, program):
    """{DLL (upper case): [name or '#ordinal', ...]} from objdump's import tables."""
    text = subprocess.run([objdump, "-p", program], capture_output=True, text=True,
                          check=True).stdout
    table, dll = {}, None
    for line in text.splitlines():
        m = re.match(r"^\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).upper()
            table.setdefault(dll, [])
            continue
        if dll is None:
            continue
        if not line.strip() or line.strip().startswith("vma:"):
            if not line.strip():
                dll = None if table[dll] else dll
            continue
        m = IMPORT_LINE.match(line)
        if m:
            named = m.group(2) and m.group(2) != "<none>"
            table[dll].append(m.group(2) if named else "#" + m.group(1))
    return table


def undeclared(compiler, dll, names):
    """The names the headers of dll do not declare for Windows 7."""
    # A name the headers define as a macro (a data import read through a function) counts as
    # declared.
    source = "".join("#include <%s>\n" % h for h in HEADERS[dll])
    source += "void vantor_imports(void) {\n  void *p;\n%s}\n" % "".join(
        "#ifndef %s\n  p = (void *)&%s;\n#endif\n" % (n, n) for n in names)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, dll.lower().replace(".", "_") + ".c")
        with open(path, "w") as f:
            f.write(source)
        r = subprocess.run([compiler, "-fsyntax-only", "-fmax-errors=0"] + DEFINES + [path],
                           capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"))
    if r.returncode == 0:
        return []
    missing = set(re.findall(r"error: '([A-Za-z0-9_]+)' undeclared", r.stderr))
    if not missing:  # some other failure of the compile: show it, never pass it
        raise RuntimeError("cannot check %s:\n%s" % (dll, r.stderr))
    return sorted(missing)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--triple", default="i686-w64-mingw32")
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    compiler = args.triple + "-gcc"
    objdump = args.triple + "-objdump"
    failed = False
    tables = {}
    for program in args.programs:
        tables[program] = imports(objdump, program)
        if not tables[program]:
            print("%s: no import table found" % program, file=sys.stderr)
            failed = True
    # Every DLL's names of all programs in one compile.
    wanted = {}
    for table in tables.values():
        for dll, names in table.items():
            if dll in HEADERS:
                wanted.setdefault(dll, set()).update(n for n in names if not n.startswith("#"))
    known = reviewed()
    undeclared_ok = {dll: {n for n, note in names.items() if note == "undeclared"}
                     for dll, names in known.items()}
    missing = {dll: set(undeclared(compiler, dll, sorted(names))) - undeclared_ok.get(dll, set())
               for dll, names in wanted.items()}
    for program, table in tables.items():
        bad = []
        for dll, names in sorted(table.items()):
            if dll not in HEADERS:
                bad.append("%s, which is not a system DLL of Windows 7" % dll)
                continue
            for name in names:
                if name.startswith("#"):
                    bad.append("%s from %s: by ordinal alone, which cannot be checked" %
                               (name, dll))
                elif name not in known.get(dll, {}):
                    bad.append("%s from %s, which is not among the reviewed imports: look up "
                               "the first Windows that has it and, if Windows 7 SP1 has it, "
                               "add it to %s" % (name, dll, os.path.relpath(REVIEWED)))
                elif name in missing[dll]:
                    bad.append("%s from %s, which the headers do not declare for Windows 7"
                               % (name, dll))
        for text in bad:
            print("%s imports %s" % (program, text), file=sys.stderr)
        if table and not bad:
            print("%s: %d functions from %s, all in Windows 7 SP1" % (
                program, sum(len(n) for n in table.values()), ", ".join(sorted(table))))
        failed = failed or bool(bad)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
