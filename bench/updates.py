#!/usr/bin/env python3
"""The updates against their SQLite peer (bench/updates.sh does the setup).

    updates.py ROUNDS BIN BENCHBIN WORK

WORK holds, per case, a firm (CASE/firm, whose korva.ini names that folder) and the
peer's tables of it (CASE/firm.db), for the cases transfer1000, transfer10000 and
options10000. Every round puts each firm and its tables back as they were (not timed), then runs KORVA's update and the peer's,
alternating which goes first. After the first round the peer's rows are checked
against KORVA's records. Prints per case the best and median wall seconds of both,
their ratios and the peak memory.
"""
import os
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from interleave import run  # noqa: E402

CASES = [("transfer1000", "vxtransf", "transfer.keys", "transfer"),
         ("transfer10000", "vxtransf", "transfer.keys", "transfer"),
         ("options10000", "vxselpas", "options.keys", "options")]


def main():
    rounds, bin_dir, bench_dir, work = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    peer = os.path.join(bench_dir, "korva_update_peer")
    times = {c[0]: ([], [], 0, 0) for c in CASES}
    cpu = {c[0]: ([], []) for c in CASES}
    for i in range(rounds):
        for name, program, keys, step in CASES:
            base = os.path.join(work, name)
            firm, db = os.path.join(base, "firm"), os.path.join(base, "run.db")
            kept = os.path.join(base, "kept")
            if i == 0:
                shutil.copytree(firm, kept)
            shutil.rmtree(firm)
            shutil.copytree(kept, firm)
            shutil.copyfile(os.path.join(base, "firm.db"), db)
            ours = [os.path.join(bin_dir, program), "--context",
                    os.path.join(firm, "korva.ini"), "--keys", os.path.join(work, keys)]
            theirs = [peer, step, db]
            order = [("k", ours), ("p", theirs)]
            if i % 2:
                order.reverse()
            got = {}
            for who, argv in order:
                got[who] = run(argv)
            k, p, rss_k, rss_p = times[name]
            k.append(got["k"][0])
            p.append(got["p"][0])
            times[name] = (k, p, max(rss_k, got["k"][2]), max(rss_p, got["p"][2]))
            cpu[name][0].append(got["k"][1])
            cpu[name][1].append(got["p"][1])
            if i == 0:
                subprocess.run([peer, "check", db, firm], check=True, stdout=subprocess.DEVNULL)
    print("wall seconds (best, median) and their ratio KORVA/SQLite; median CPU seconds "
          "(user + system); peak RSS")
    print("%-14s %8s %8s %8s %8s %6s %6s %7s %7s %6s %8s %8s" % (
        "update", "KORVA", "median", "SQLite", "median", "best", "median", "CPU K", "CPU S",
        "CPU", "KORVA KiB", "SQLite KiB"))
    for name, (k, p, rss_k, rss_p) in times.items():
        ck, cp = statistics.median(cpu[name][0]), statistics.median(cpu[name][1])
        print("%-14s %8.4f %8.4f %8.4f %8.4f %5.2fx %5.2fx %7.4f %7.4f %5.2fx %8d %8d" % (
            name, min(k), statistics.median(k), min(p), statistics.median(p), min(k) / min(p),
            statistics.median(k) / statistics.median(p), ck, cp, ck / max(cp, 1e-4), rss_k,
            rss_p))


main()
