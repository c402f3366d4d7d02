#!/usr/bin/env bash
# What saving a report as CSV costs against saving it as text.
#
#   bench/csv.sh [BUILD_DIR] [SIZES...]     (default: build 10000 100000)
#   REPEAT=N bench/csv.sh ...               (rounds, default 10)
#
# Use a Release build. For each size it generates a firm with vxmkdata and times, in
# interleaved rounds (interleave.py), each report saved to REPORT01.TXT and to
# REPORT01.CSV from the same answers, headless from a key script. It prints, best of
# REPEAT rounds, both times and the ratio CSV/text (the goal is at most 1.20).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/measure.sh"
repeat="${REPEAT:-10}"
bench_setup "$@"
bench_tools vxmkdata vxrecwud vxwipage vxemstat

work="$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The answers of reports.sh (timekeeper sections, every default) with the file name
# typed: NAME is replaced by REPORT01.TXT or REPORT01.CSV.
head="S<Enter>NAME<Enter>N<Enter>""<Enter><Enter>""<Enter>""<Enter><Enter><Enter>""<Enter>"
tail="<Enter><Enter><Enter><Enter>"
wiphead="S<Enter>NAME<Enter>N<Enter><Enter><Enter>""<Enter><Enter>""<Enter><Enter>""<Enter>""<Enter><Enter><Enter>"
wiptail="<Enter><Enter><Enter>""<Enter><Enter>""<Enter>""B<Enter>Y<Enter><Enter>N<Enter>"
# The status report: every default (detail form), OK, no other report.
status="S<Enter>NAME<Enter>N<Enter><Enter><Enter>""<Enter><Enter><Enter><Enter><Enter>Y<Enter>N<Enter>"
keys() {  # name answers
  for ext in TXT CSV; do
    printf '%s\n' "${2//NAME/REPORT01.$ext}" >"$work/$1.$ext.keys"
  done
}
keys cash "${head}<Enter><Enter><Enter><Enter><Enter>${tail}Y<Enter><Enter>N<Enter>"
keys wud "${head}<Enter><Enter><Enter><Enter>${tail}<Enter>Y<Enter><Enter>N<Enter>"
keys wip "${wiphead}<Enter>${wiptail}"
keys status "$status"

printf '%-8s %-24s %9s %9s %7s\n' clients report text csv ratio
for n in "${sizes[@]}"; do
  dir="$work/firm$n"
  measure "$bin/vxmkdata" --dir "$dir" --clients "$n" --force >/dev/null
  cat "$dir"/qz*.dta "$dir"/qz*.key >/dev/null  # warm the page cache
  ctx=$'\t--context\t'"$dir/korva.ini"
  jobs="$work/jobs"
  {
    for ext in TXT CSV; do
      printf 'cash receipts %s\t%s\n' "$ext" "$bin/vxrecwud$ctx"$'\t--function\t1\t--keys\t'"$work/cash.$ext.keys"
      printf 'write-up/down %s\t%s\n' "$ext" "$bin/vxrecwud$ctx"$'\t--function\t2\t--keys\t'"$work/wud.$ext.keys"
      printf 'aged WIP %s\t%s\n' "$ext" "$bin/vxwipage$ctx"$'\t--keys\t'"$work/wip.$ext.keys"
      printf 'status %s\t%s\n' "$ext" "$bin/vxemstat$ctx"$'\t--keys\t'"$work/status.$ext.keys"
    done
  } >"$jobs"
  python3 "$here/interleave.py" "$repeat" "$jobs" >"$work/times"
  field() { awk -F'\t' -v l="$1" '$1 == l { print $2 }' "$work/times"; }
  for report in "cash receipts" "write-up/down" "aged WIP" "status"; do
    t=$(field "$report TXT")
    c=$(field "$report CSV")
    printf '%-8s %-24s %9s %9s %7s\n' "$n" "$report" "$t" "$c" \
      "$(python3 -c "print('%.2f' % ($c / max($t, 1e-6)))")"
  done
  rm -rf "$dir"
done
