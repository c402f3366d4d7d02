#!/usr/bin/env bash
# The speed targets in one run: the updates against their SQLite peer (bench/updates.sh),
# every report mode on one thread against its floor (bench/reports.sh), the reports
# against their SQLite peer (bench/report_peer.sh), and twelve reports at once on four
# processors, threaded against one thread each (bench/busy.sh).
# Each part interleaves its runs; every figure is the best and the median of ROUNDS
# rounds (default 5).
#
#   bench/speed.sh [BUILD_DIR] [SIZES...]     (default: build 100000 500000)
#
# It prints each part's own table, then one line per target: the ratio (best / median),
# the limit, and whether both meet it. Targets: an update no slower than SQLite (1.00);
# a report on one thread within 1.30 of its floor; a report no slower than its SQLite
# query (1.00); twelve threaded reports finished no later than twelve on one thread (1.00).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/measure.sh"
bench_setup "$@"
[ $# -gt 1 ] || sizes=(100000 500000)
rounds="${ROUNDS:-5}"
((rounds >= 5)) || { echo "speed.sh: ROUNDS must be at least 5" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/korva-speed-XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "== updates against SQLite (${rounds} rounds)"
ROUNDS=$rounds bash "$here/updates.sh" "$build" | tee "$work/updates"
echo
echo "== reports against their floor (${rounds} rounds)"
REPEAT=$rounds bash "$here/reports.sh" "$build" "${sizes[@]}" | tee "$work/reports"
echo
echo "== reports against their SQLite peer (${rounds} rounds)"
ROUNDS=$rounds bash "$here/report_peer.sh" "$build" "${sizes[@]}" | tee "$work/report_peer"
echo
echo "== twelve reports at once on four processors (${rounds} rounds)"
ROUNDS=$rounds bash "$here/busy.sh" "$build" "${sizes[0]}" | tee "$work/busy"
echo

python3 - "$work" <<'PY'
import os, re, sys
work = sys.argv[1]
rows = []
def ratio(text):
    return float(text.rstrip("x"))
for line in open(os.path.join(work, "updates")):
    f = line.split()
    if f and (f[0].startswith("transfer") or f[0].startswith("options")):
        rows.append(("update " + f[0], ratio(f[5]), ratio(f[6]), 1.0))
for line in open(os.path.join(work, "reports")):
    m = re.match(r"(\d+)\s+(.+?)\s{2,}(.*)$", line)
    if not m or not m.group(1).isdigit():
        continue
    f = m.group(3).split()
    rows.append(("%s one thread, %s clients" % (m.group(2), m.group(1)), float(f[4]),
                 float(f[9]), 1.3))
for line in open(os.path.join(work, "report_peer")):
    m = re.match(r"(\d+)\s+(.+?)\s{2,}\S+/\s*\S+\s+\S+/\s*\S+\s+\S+/\s*\S+\s+(\S+)/\s*(\S+)x", line)
    if m:
        rows.append(("%s against SQLite, %s clients" % (m.group(2), m.group(1)),
                     float(m.group(3)), float(m.group(4)), 1.0))
for line in open(os.path.join(work, "busy")):
    pair = r"[\d.]+/\s*[\d.]+x?\s+"
    m = re.match(r"(.+?)\s{2,}" + pair * 3 + r"([\d.]+)/\s*([\d.]+)x", line)
    if m:
        rows.append(("twelve at once, " + m.group(1).strip(), float(m.group(2)),
                     float(m.group(3)), 1.0))
print("target                                                        best  median  limit  met")
for name, best, median, limit in rows:
    met = "yes" if best <= limit and median <= limit else "no"
    print("%-58s %6.2f  %6.2f  %5.2f  %s" % (name, best, median, limit, met))
PY
