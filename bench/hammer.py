#!/usr/bin/env python3
"""Runs the four client reports over and over, several at once, and counts the runs still
going after LIMIT seconds, with the other failures (an exit status other than 0) and the
runs whose report differs from the same report made on one thread. A run still going is
watched for 2 s more before it is killed: "stuck" when its threads used no processor
time then (all asleep: a hang), otherwise only slow (a loaded machine). With --dump
FOLDER, gdb writes the threads' stacks of each stuck run there.

    bench/hammer.py [--build build-rel] [--clients 200] [--runs 1000] [--jobs 12]
                    [--limit 10] [--work DIR]

The variants taken in turn: cash receipts (vxrecwud function 1) and write-up/write-down
(function 2) and aged work in process (vxwipage), each in one pass and in timekeeper
sections, in numeric and in alphabetical client order; the timekeeper status report
(vxemstat, record order). Each concurrent slot has its own copy of the firm (made once
with vxmkdata), so the runs share no file. Use a Release build.
"""

import argparse
import collections
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

# Answers as in bench/reports.sh: the report saved to REPORT01.TXT without form feeds,
# every default, then OK, the key wait and "N" for another report.
E = "<Enter>"
HEAD = "S" + E + E + "N" + E + E * 7  # destination ... the beginning date
DONE = "Y" + E + E + "N" + E


def variants():
    out = []
    for sections in (False, True):
        for alpha in (False, True):
            name = ("sections" if sections else "one pass") + (", alphabetical" if alpha else ", numeric")
            tk = E if sections else "N" + E  # the timekeeper order
            # client order, first and last name (alphabetical), first and last client,
            # billing frequency
            clients = "A" + E * 6 if alpha else E * 4
            # cash: ending date, role, timekeeper range
            cash = HEAD + E * 4 + tk + clients + DONE
            # write-up/write-down: role, range; billed or not after the client questions
            wud = HEAD + E * 3 + tk + clients + E + DONE
            # aged WIP: dates, fees and costs, role, range; categories and frequency, both
            # kinds of billing after the client range
            wip = "S" + E + E + "N" + E + E * 10 + tk + ("A" if alpha else "") + E * 3 + E * 3
            wip += "B" + E + DONE
            out.append(("cash receipts, " + name, ["vxrecwud", "--function", "1"], cash))
            out.append(("write-up/write-down, " + name, ["vxrecwud", "--function", "2"], wud))
            out.append(("aged WIP, " + name, ["vxwipage"], wip))
    out.append(("timekeeper status", ["vxemstat"], "S" + E + E + "N" + E + E * 7 + "Y" + E + "N" + E))
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default="build-rel")
    p.add_argument("--clients", type=int, default=200)
    p.add_argument("--runs", type=int, default=1000)
    p.add_argument("--jobs", type=int, default=12)
    p.add_argument("--limit", type=float, default=10.0)
    p.add_argument("--work", default=None, help="folder for the firms (default: a temporary one)")
    p.add_argument("--dump", default=None, help="folder for the stacks of stuck runs")
    a = p.parse_args()
    bin_dir = os.path.abspath(os.path.join(a.build, "bin"))
    work = a.work or tempfile.mkdtemp(prefix="korva-hammer-")
    os.makedirs(work, exist_ok=True)
    try:
        run(a, bin_dir, work)
    finally:
        if a.work is None:
            shutil.rmtree(work, ignore_errors=True)


def run(a, bin_dir, work):
    base = os.path.join(work, "firm")
    subprocess.run([os.path.join(bin_dir, "vxmkdata"), "--dir", base, "--clients", str(a.clients),
                    "--force"], check=True, stdout=subprocess.DEVNULL)
    vs = variants()
    keys = []
    for i, (_, _, text) in enumerate(vs):
        path = os.path.join(work, "v%d.keys" % i)
        with open(path, "w") as f:
            f.write(text + "\n")
        keys.append(path)
    free = collections.deque()
    for j in range(a.jobs):
        d = os.path.join(work, "slot%d" % j)
        shutil.rmtree(d, ignore_errors=True)
        shutil.copytree(base, d)
        ini = os.path.join(d, "korva.ini")
        with open(ini) as f:
            lines = f.read().splitlines()
        with open(ini, "w") as f:
            for line in lines:
                f.write(("dataPath = " + d + "/" if line.startswith("dataPath =") else line) + "\n")
        free.append(d)
    lock = threading.Lock()

    def once(i, env_threads=None):
        with lock:
            d = free.popleft()
        try:
            label, cmd, _ = vs[i]
            env = dict(os.environ)
            if env_threads is not None:
                env["KORVA_REPORT_THREADS"] = str(env_threads)
            report = os.path.join(d, "REPORT01.TXT")
            if os.path.exists(report):
                os.remove(report)
            args = [os.path.join(bin_dir, cmd[0])] + cmd[1:] + [
                "--context", os.path.join(d, "korva.ini"), "--keys", keys[i]]
            proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
            try:
                _, err = proc.communicate(timeout=a.limit if env_threads is None else None)
            except subprocess.TimeoutExpired:
                return watch(proc, label), None, ""
            if proc.returncode != 0:
                return "failed", None, err.decode(errors="replace")[-300:]
            with open(report, "rb") as f:
                return "ok", hashlib.md5(f.read()).hexdigest(), ""
        finally:
            with lock:
                free.append(d)

    def cpu_ticks(pid):
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])  # utime + stime
        except (OSError, IndexError, ValueError):
            return None

    def watch(proc, label):
        before = cpu_ticks(proc.pid)
        time.sleep(2)
        after = cpu_ticks(proc.pid)
        stuck = proc.poll() is None and before is not None and after is not None and \
            after - before < 3  # under 30 ms in 2 s
        if stuck and a.dump:
            os.makedirs(a.dump, exist_ok=True)
            with lock:
                dumped[0] += 1
                name = os.path.join(a.dump, "stuck%d.txt" % dumped[0])
            with open(name, "w") as f:
                f.write(label + "\n")
                f.flush()
                subprocess.run(["gdb", "-p", str(proc.pid), "-batch", "-ex",
                                "thread apply all bt"], stdout=f, stderr=subprocess.STDOUT)
        proc.kill()
        proc.communicate()
        return "stuck" if stuck else "slow"

    dumped = [0]

    # The reports as made on one thread: what every run must give.
    expected = []
    for i, (label, _, _) in enumerate(vs):
        status, digest, err = once(i, env_threads=0)
        if status != "ok":
            sys.exit("%s on one thread: %s %s" % (label, status, err))
        expected.append(digest)

    counts = collections.defaultdict(lambda: collections.Counter())
    notes = []
    start = time.monotonic()

    def job(n):
        i = n % len(vs)
        status, digest, err = once(i)
        if status == "ok" and digest != expected[i]:
            status = "differs"
        with lock:
            counts[vs[i][0]][status] += 1
            if status in ("failed", "differs") and len(notes) < 10:
                notes.append("%s: %s %s" % (vs[i][0], status, err))

    with ThreadPoolExecutor(a.jobs) as pool:
        list(pool.map(job, range(a.runs)))
    seconds = time.monotonic() - start

    print("%d clients, %d runs, %d at once, %.0f s" % (a.clients, a.runs, a.jobs, seconds))
    print("%-44s %7s %8s %6s %7s %8s" % ("report", "runs", "over %gs" % a.limit, "stuck",
                                            "failed", "differs"))
    total = collections.Counter()
    for label, _, _ in vs:
        c = counts[label]
        total.update(c)
        print("%-44s %7d %8d %6d %7d %8d" % (label, sum(c.values()), c["slow"] + c["stuck"],
                                             c["stuck"], c["failed"], c["differs"]))
    print("%-44s %7d %8d %6d %7d %8d" % ("all", sum(total.values()), total["slow"] + total["stuck"],
                                         total["stuck"], total["failed"], total["differs"]))
    for n in notes:
        print(n)
    sys.exit(1 if total["stuck"] or total["failed"] or total["differs"] else 0)


if __name__ == "__main__":
    main()
