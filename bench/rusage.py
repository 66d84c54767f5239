#!/usr/bin/env python3
"""Runs a command once with its output dropped and prints "wall user system peak-kB exit-code":
the wall time, the user and system CPU time of the process and the children it waited for
(from wait4), and its maximum resident set size.

    bench/rusage.py COMMAND [ARG...]
"""
import os
import sys
import time

start = time.monotonic()
pid = os.fork()
if pid == 0:
    null = os.open(os.devnull, os.O_RDWR)
    os.dup2(null, 1)
    os.dup2(null, 2)
    try:
        os.execvp(sys.argv[1], sys.argv[1:])
    finally:
        os._exit(127)
_, status, ru = os.wait4(pid, 0)
print("%.4f %.4f %.4f %d %d" % (time.monotonic() - start, ru.ru_utime, ru.ru_stime,
                                ru.ru_maxrss, os.waitstatus_to_exitcode(status)))
