#!/usr/bin/env python3
"""Times commands round-robin: every round runs each command once, so that a busy
moment of a shared machine slows all of them alike instead of one.

    interleave.py ROUNDS JOBFILE

JOBFILE: one command per line, its label and arguments separated by tabs. Prints per
label: the fastest wall seconds, the CPU seconds (user + system) of that run, the
median wall seconds, and the peak resident and anonymous memory (KiB) of all runs,
sampled from /proc while the command runs.
"""
import os
import statistics
import subprocess
import sys
import time


def run(argv):
    name = os.path.basename(argv[0])[:15]
    start = time.perf_counter()
    p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    status = "/proc/%d/status" % p.pid
    hwm = anon = 0
    while True:
        try:
            with open(status) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            if fields.get("Name", "").strip() == name:
                hwm = max(hwm, int(fields.get("VmHWM", "0 kB").split()[0]))
                anon = max(anon, int(fields.get("RssAnon", "0 kB").split()[0]))
        except (OSError, ValueError):
            pass
        pid, code, usage = os.wait4(p.pid, os.WNOHANG)
        if pid != 0:
            break
        time.sleep(0.002)
    wall = time.perf_counter() - start
    if code != 0:
        sys.exit("command failed (status %d): %s" % (code, " ".join(argv)))
    return wall, usage.ru_utime + usage.ru_stime, hwm, anon


def main():
    rounds = int(sys.argv[1])
    with open(sys.argv[2]) as f:
        jobs = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    results = {job[0]: [] for job in jobs}
    for _ in range(rounds):
        for job in jobs:
            results[job[0]].append(run(job[1:]))
    for label, runs in results.items():
        fastest = min(runs)
        print("%s\t%.3f\t%.3f\t%.3f\t%d\t%d" % (
            label, fastest[0], fastest[1], statistics.median(r[0] for r in runs),
            max(r[2] for r in runs), max(r[3] for r in runs)))


if __name__ == "__main__":
    main()
