#!/usr/bin/env python3
"""Sums fuzz/stats.tsv (written by fuzz/run.sh with VANTOR_FUZZ_RECORD=1) into the table of
fuzz/README.md: per target the runs, the seconds and the executions added up, the coverage
(edges) and features of its latest run and the highest any run reached, the crashing runs and
the findings of fuzz/findings.tsv; then the findings themselves.

  fuzz/totals.py            prints the tables
  fuzz/totals.py --write    puts them into fuzz/README.md between the two "totals" markers
"""
import collections
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
BEGIN = "<!-- totals: written by fuzz/totals.py -->"
END = "<!-- end of totals -->"


def read_tsv(name):
    with open(os.path.join(here, name), encoding="utf-8") as f:
        lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    return lines[1:]  # without the header


def tables():
    rows = collections.OrderedDict()
    for date, name, seconds, execs, cov, ft, result in sorted(read_tsv("stats.tsv")):
        r = rows.setdefault(name, {"runs": 0, "seconds": 0, "execs": 0, "cov": 0, "ft": 0,
                                   "max_cov": 0, "max_ft": 0, "crashes": 0})
        r["runs"] += 1
        r["seconds"] += int(seconds)
        r["execs"] += int(execs)
        if result == "ok":  # a run stopped by a crash reports no coverage
            r["cov"], r["ft"] = int(cov), int(ft)
        r["max_cov"] = max(r["max_cov"], int(cov))
        r["max_ft"] = max(r["max_ft"], int(ft))
        r["crashes"] += result != "ok"
    findings = read_tsv("findings.tsv")
    fixed = collections.Counter(f[0] for f in findings if f[1] == "fixed")
    open_ = collections.Counter(f[0] for f in findings if f[1] != "fixed")

    out = []
    out.append("| target | runs | seconds | total executions | executions/s | coverage (edges), "
               "latest / highest | features, latest / highest | crashing runs | findings |")
    out.append("|---|---:|---:|---:|---:|---:|---:|---:|---|")
    for name in sorted(rows):
        r = rows[name]
        rate = r["execs"] // r["seconds"] if r["seconds"] else 0
        found = []
        if fixed[name]:
            found.append("%d fixed" % fixed[name])
        if open_[name]:
            found.append("**%d open**" % open_[name])
        out.append("| %s | %d | %d | %s | %s | %d / %d | %d / %d | %d | %s |" % (
            name, r["runs"], r["seconds"], format(r["execs"], ","), format(rate, ","),
            r["cov"], r["max_cov"], r["ft"], r["max_ft"], r["crashes"],
            ", ".join(found) or "none"))
    out.append("")
    out.append("The findings, each with its input kept in `fuzz/regress/<target>/` and replayed "
               "by a unit test:")
    out.append("")
    out.append("| target | state | finding | fix |")
    out.append("|---|---|---|---|")
    for target, state, finding, fix in findings:
        out.append("| `%s` | %s | %s | %s |" % (target, state, finding, fix))
    return "\n".join(out) + "\n"


def main():
    text = tables()
    if sys.argv[1:] != ["--write"]:
        sys.stdout.write(text)
        return
    path = os.path.join(here, "README.md")
    with open(path, encoding="utf-8") as f:
        readme = f.read()
    start, end = readme.index(BEGIN) + len(BEGIN), readme.index(END)
    with open(path, "w", encoding="utf-8") as f:
        f.write(readme[:start] + "\n" + text + readme[end:])


main()
