#!/usr/bin/env bash
# Reports on a busy server: twelve reports started at once on four processors
# (taskset -c 0-3), each from its own station, once as a firm runs them (threads sized
# by the processors the process may use and how busy they are) and once on one thread
# each (KORVA_REPORT_THREADS=0). Rounds alternate which goes first.
#
#   bench/busy.sh [BUILD_DIR] [CLIENTS]      (default: build 100000; ROUNDS=N, default 5)
#
# It prints, per report, the wall seconds until the twelfth has finished, best and
# median of the rounds, and the ratios to one thread; beside them the same with the
# threads fixed at the machine's processors less one (at most 7).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/measure.sh"
bench_setup "$@"
[ $# -gt 1 ] || sizes=(100000)
bench_tools vxmkdata vxrecwud

work="$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The key scripts of bench/reports.sh: write-up/write-down in one pass, cash receipts in
# timekeeper sections.
. "$here/report_keys.sh"
receipts_keys "$work"

dir="$work/firm"
"$bin/vxmkdata" --dir "$dir" --clients "${sizes[0]}" --force >/dev/null
cat "$dir"/qz*.dta "$dir"/qz*.key >/dev/null  # warm the page cache
for s in $(seq 1 12); do
  mkdir -p "$work/station$s"
  sed -e "s/^stationNumber = .*/stationNumber = $s/" -e "s|^dataPath = .*|dataPath = $dir/|" \
    "$dir/korva.ini" >"$work/station$s/korva.ini"
done

python3 - "${ROUNDS:-5}" "$bin" "$work" <<'PY'
import os, statistics, subprocess, sys, time
rounds, bin_dir, work = int(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
reports = [("write-up/write-down, one pass", "2", "wud1.keys"),
           ("cash receipts, sections", "1", "cash.keys")]
# As sized by the program (None), one thread ("0"), and the machine's processors less
# one, at most 7 ("7" on this machine's 15: what sizing by the machine's count gives).
def twelve(function, keys, threads):
    env = dict(os.environ)
    env.pop("KORVA_REPORT_THREADS", None)
    if threads is not None:
        env["KORVA_REPORT_THREADS"] = threads
    start = time.perf_counter()
    procs = []
    for s in range(1, 13):
        cwd = os.path.join(work, "station%d" % s)
        procs.append(subprocess.Popen(
            ["taskset", "-c", "0-3", os.path.join(bin_dir, "vxrecwud"), "--context",
             os.path.join(cwd, "korva.ini"), "--function", function, "--keys",
             os.path.join(work, keys)], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL))
    for p in procs:
        if p.wait() != 0:
            sys.exit("a report failed (status %d)" % p.returncode)
    return time.perf_counter() - start
fixed = str(max(0, min(7, os.cpu_count() - 1)))
print("twelve at once on 4 processors: wall seconds best / median; ratio to one thread")
print("%-32s %15s %15s %15s %13s %13s" % ("report", "sized", "1 thread", fixed + " threads",
                                          "sized/1", fixed + "/1"))
for label, function, keys in reports:
    modes = [None, "0", fixed]
    got = {m: [] for m in modes}
    for r in range(rounds):
        for m in (modes if r % 2 == 0 else modes[::-1]):
            got[m].append(twelve(function, keys, m))
    best = {m: min(v) for m, v in got.items()}
    med = {m: statistics.median(v) for m, v in got.items()}
    print("%-32s %7.3f/%7.3f %7.3f/%7.3f %7.3f/%7.3f %5.2f/%5.2fx %5.2f/%5.2fx" % (
        label, best[None], med[None], best["0"], med["0"], best[fixed], med[fixed],
        best[None] / best["0"], med[None] / med["0"], best[fixed] / best["0"],
        med[fixed] / med["0"]))
PY
