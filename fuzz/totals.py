#!/usr/bin/env python3
"""Sums fuzz/stats.tsv (written by fuzz/run.sh with VANTOR_FUZZ_RECORD=1) into the table of
fuzz/README.md: per target the runs, the seconds and the executions added up, the highest
coverage (edges) and features a run reached, and the crashes among the runs."""
import collections
import os
import sys

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stats.tsv")
rows = collections.OrderedDict()
with open(path, encoding="utf-8") as f:
    for line in f:
        if not line.strip() or line.startswith("date"):
            continue
        date, name, seconds, execs, cov, ft, result = line.rstrip("\n").split("\t")
        r = rows.setdefault(name, {"runs": 0, "seconds": 0, "execs": 0, "cov": 0, "ft": 0,
                                   "crashes": 0})
        r["runs"] += 1
        r["seconds"] += int(seconds)
        r["execs"] += int(execs)
        r["cov"] = max(r["cov"], int(cov))
        r["ft"] = max(r["ft"], int(ft))
        r["crashes"] += result != "ok"

out = sys.stdout
out.write("| target | runs | seconds | total executions | executions/s | coverage (edges) | features | crashing runs |\n")
out.write("|---|---:|---:|---:|---:|---:|---:|---:|\n")
for name in sorted(rows):
    r = rows[name]
    rate = r["execs"] // r["seconds"] if r["seconds"] else 0
    out.write("| %s | %d | %d | %s | %s | %d | %d | %d |\n" % (
        name, r["runs"], r["seconds"], format(r["execs"], ","), format(rate, ","), r["cov"],
        r["ft"], r["crashes"]))
