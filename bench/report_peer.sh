#!/usr/bin/env bash
# The cash receipts and write-up/write-down reports against their SQLite peer
# (korva_report_peer): the firm loaded into tables with covering indexes, one query per
# report giving the totals of all clients. The reports run in one pass over every
# client, saved as CSV, as a firm runs them (threads sized by the program) and on one
# thread (KORVA_REPORT_THREADS=0); the peer's totals are checked against each report's
# CSV total row first. Runs are interleaved.
#
#   bench/report_peer.sh [BUILD_DIR] [SIZES...]     (default: build 100000 500000)
#   ROUNDS=N bench/report_peer.sh ...               (rounds, default 5)
#
# It prints per size and report the best and median wall seconds of each and the ratios
# of the reports to the peer.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/measure.sh"
bench_setup "$@"
[ $# -gt 1 ] || sizes=(100000 500000)
bench_tools vxmkdata vxrecwud korva_report_peer
rounds="${ROUNDS:-5}"

work="$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The one-pass answers of bench/reports.sh, saved to REPORT01.CSV.
. "$here/report_keys.sh"
receipts_keys "$work" REPORT01.CSV

printf '%-8s %-20s %17s %17s %17s %13s %13s\n' clients report "SQLite best/med" \
  "KORVA best/med" "1 thread" "KORVA/SQLite" "1 thread/SQLite"
for n in "${sizes[@]}"; do
  dir="$work/firm$n"
  "$bin/vxmkdata" --dir "$dir" --clients "$n" --force >/dev/null
  "$benchbin/korva_report_peer" load "$dir" "$work/firm.db"
  cat "$dir"/qz*.dta "$dir"/qz*.key "$work/firm.db" >/dev/null  # warm the page cache
  for r in cash wud; do
    function=1
    [ "$r" = cash ] || function=2
    cmd=("$bin/vxrecwud" --context "$dir/korva.ini" --function "$function" --keys "$work/${r}1.keys")
    "${cmd[@]}" >/dev/null
    ours=$(tail -n 1 "$dir/REPORT01.CSV" | tr -d "\r" | cut -d, -f4-)
    theirs=$("$benchbin/korva_report_peer" "$r" "$work/firm.db")
    if [ "$ours" != "$theirs" ]; then
      echo "report_peer.sh: the $r totals differ: report $ours, SQLite $theirs" >&2
      exit 1
    fi
    job() { local IFS=$'\t'; printf '%s\t%s\n' "$1" "${*:2}"; }
    {
      job sqlite "$benchbin/korva_report_peer" "$r" "$work/firm.db"
      job korva "${cmd[@]}"
      job one env KORVA_REPORT_THREADS=0 "${cmd[@]}"
    } >"$work/jobs"
    python3 "$here/interleave.py" "$rounds" "$work/jobs" >"$work/times"
    python3 - "$n" "$r" "$work/times" <<'PY'
import sys
n, report, path = sys.argv[1], sys.argv[2], sys.argv[3]
t = {}
for line in open(path):
    f = line.rstrip("\n").split("\t")
    t[f[0]] = (float(f[1]), float(f[3]))
s, k, o = t["sqlite"], t["korva"], t["one"]
name = {"cash": "cash receipts", "wud": "write-up/write-down"}[report]
print("%-8s %-20s %8.3f/%8.3f %8.3f/%8.3f %8.3f/%8.3f %5.2f/%5.2fx %5.2f/%5.2fx" % (
    n, name, s[0], s[1], k[0], k[1], o[0], o[1], k[0] / s[0], k[1] / s[1], o[0] / s[0],
    o[1] / s[1]))
PY
  done
  rm -rf "$dir" "$work/firm.db"
done
