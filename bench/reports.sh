#!/usr/bin/env bash
# Benchmark of the client reports against their physical floor.
#
#   bench/reports.sh [BUILD_DIR] [SIZES...]     (default: build 10000 100000)
#   REPEAT=N bench/reports.sh ...               (rounds, default 10)
#
# Use a Release build (cmake -DCMAKE_BUILD_TYPE=Release). For each size it generates
# a firm with vxmkdata and, in the same run, times every report and mode over all
# clients (saved to a file, headless from a key script) and the floor of what it
# walks: korva_floor, a bare walk of the same chains through the same 128 blocks of
# 32 KiB per file by pread, doing nothing else (cash receipts: client chain, cost/
# payment and ledger chains; write-up/write-down: client chain, fee and cost/payment
# chains). The aged work-in-process and timekeeper status reports are timed against
# korva_chainwalk (every client's fee, cost/payment and ledger chains) when their
# programs are built. It prints, best of REPEAT rounds, the program's time, the
# floor's time and their ratio, the same on one thread, the CPU time of the fastest
# run and the program's peak memory (resident and anonymous), and last the median of the
# one-thread runs with its ratio to the floor's median. The page cache is warmed first,
# so both sides read from memory.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/measure.sh"
repeat="${REPEAT:-10}"
bench_setup "$@"
bench_tools vxmkdata vxrecwud korva_floor korva_chainwalk

work="$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

. "$here/report_keys.sh"
receipts_keys "$work"
# One pass over a date range: payments from 01/01/24 through 06/30/26 only (then, as
# in cash1.keys: role, timekeeper range, order, numeric order, client range, frequency).
dated="S<Enter><Enter>N<Enter>""<Enter><Enter>""<Enter>""<Enter><Enter><Enter>""Y<Enter>010124<Enter>"
printf '%s\n' "${dated}Y<Enter>063026<Enter><Enter><Enter><Enter>N<Enter><Enter><Enter><Enter><Enter>Y<Enter><Enter>N<Enter>" \
  >"$work/cashD.keys"
# The aged WIP report: today as report and cut-off date, fees and costs, primary,
# every timekeeper, then the timekeeper order, every client, category and frequency,
# progress-billed and normal clients.
wiphead="S<Enter><Enter>N<Enter><Enter><Enter>""<Enter><Enter>""<Enter><Enter>""<Enter>""<Enter><Enter><Enter>"
wiptail="<Enter><Enter><Enter>""<Enter><Enter>""<Enter>""B<Enter>Y<Enter><Enter>N<Enter>"
printf '%s\n' "${wiphead}<Enter>${wiptail}" >"$work/wip.keys"
printf '%s\n' "${wiphead}N<Enter>${wiptail}" >"$work/wip1.keys"
# The timekeeper status report: today's date, detail, primary, every timekeeper; OK.
printf '%s\n' "S<Enter><Enter>N<Enter><Enter><Enter>""<Enter><Enter><Enter><Enter><Enter>Y<Enter>N<Enter>" \
  >"$work/status.keys"

# Every command of a size runs once per round, REPEAT rounds, so that the floors and the
# reports see the same moments of a shared machine. Each report runs as a firm runs it
# (its figures added up on further threads, see the README) and on one thread only
# (KORVA_REPORT_THREADS=0).
printf '%-8s %-36s %9s %9s %7s %9s %7s %9s %12s %12s %9s %7s\n' clients report seconds floor ratio \
  "1 thread" ratio "cpu s" "peak RSS KiB" "peak anon KiB" "median 1" ratio
for n in "${sizes[@]}"; do
  dir="$work/firm$n"
  measure "$bin/vxmkdata" --dir "$dir" --clients "$n" --force >/dev/null
  cat "$dir"/qz*.dta "$dir"/qz*.key >/dev/null  # warm the page cache
  ctx=$'\t--context\t'"$dir/korva.ini"
  jobs="$work/jobs"
  {
    printf 'floor cash\t%s\t%s\tcash\n' "$benchbin/korva_floor" "$dir"
    printf 'floor wud\t%s\t%s\twud\n' "$benchbin/korva_floor" "$dir"
    printf 'chain walk\t%s\t%s\n' "$benchbin/korva_chainwalk" "$dir"
    report() {  # label keys program args...
      local label=$1 keys=$2 program=$3 args=""
      shift 3
      [ $# -eq 0 ] || args=$(printf '\t%s' "$@")
      local cmd="$bin/$program$ctx$args"$'\t--keys\t'"$work/$keys"
      printf '%s\t%s\n' "$label" "$cmd"
      printf '%s 1\tenv\tKORVA_REPORT_THREADS=0\t%s\n' "$label" "$cmd"
    }
    report "cash receipts, one pass" cash1.keys vxrecwud --function 1
    report "cash receipts, one pass, dated" cashD.keys vxrecwud --function 1
    report "cash receipts, timekeeper sections" cash.keys vxrecwud --function 1
    report "write-up/write-down, one pass" wud1.keys vxrecwud --function 2
    report "write-up/write-down, sections" wud.keys vxrecwud --function 2
    if [ -x "$bin/vxwipage" ]; then
      report "aged WIP, one pass" wip1.keys vxwipage
      report "aged WIP, timekeeper sections" wip.keys vxwipage
    fi
    if [ -x "$bin/vxemstat" ]; then
      report "timekeeper status, detail" status.keys vxemstat
    fi
  } >"$jobs"
  python3 "$here/interleave.py" "$repeat" "$jobs" >"$work/times"
  field() { awk -F'\t' -v l="$1" -v f="$2" '$1 == l { print $f }' "$work/times"; }
  ratio() { python3 -c "print('%.2f' % ($1 / max($2, 1e-6)))"; }
  while IFS=$'\t' read -r label s cpu _ kb anon; do
    case "$label" in floor*|chain*|*" 1") continue ;; esac
    case "$label" in
      cash*) floor_label="floor cash" ;;
      write*) floor_label="floor wud" ;;
      *) floor_label="chain walk" ;;
    esac
    floor=$(field "$floor_label" 2)
    floor_median=$(field "$floor_label" 4)
    one=$(field "$label 1" 2)
    one_median=$(field "$label 1" 4)
    printf '%-8s %-36s %9s %9s %7s %9s %7s %9s %12s %12s %9s %7s\n' "$n" "$label" "$s" "$floor" \
      "$(ratio "$s" "$floor")" "$one" "$(ratio "$one" "$floor")" "$cpu" "$kb" "$anon" \
      "$one_median" "$(ratio "$one_median" "$floor_median")"
  done <"$work/times"
  rm -rf "$dir"
done
