#!/usr/bin/env bash
# Benchmark of the two VXRECWUD reports against the physical limit of reading their
# data files.
#
#   bench/reports.sh [BUILD_DIR] [SIZES...]     (default: build 10000 100000)
#   REPEAT=N bench/reports.sh ...               (runs of each step, default 3)
#
# For each size it generates a firm with vxmkdata, runs the cash receipts report and
# the write-up/write-down report over all clients (saved to a file, headless from a
# key script), and cats the data files each report reads to /dev/null in the same
# run. It prints wall time and peak memory (total resident and anonymous) of every
# step and the ratio report time / raw read time. The page cache is warmed first, so
# both sides read from memory. Needs a build (`make build`); the two programs are
# built when missing.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/measure.sh"
bench_setup "$@"
bench_tools vxmkdata vxrecwud

work="$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Answers: saved to REPORT01.TXT without form feeds, every default (all timekeepers,
# all clients, numeric order), OK, then the key wait and "N" for another. The
# "sections" runs keep the default timekeeper order (one section per timekeeper, the
# later ones read from the order file); the "one pass" runs answer "N" to it.
# destination S, default name, no form feeds, display, headings, report date, the
# three totals questions, no beginning (or cut-off) date:
head="S<Enter><Enter>N<Enter>""<Enter><Enter>""<Enter>""<Enter><Enter><Enter>""<Enter>"
# numeric order, client range, frequency:
tail="<Enter><Enter><Enter><Enter>"
# cash: no ending date, role, timekeeper range, timekeeper order; wud: role, range,
# order, and all entries billed or not after the client questions.
printf '%s\n' "${head}<Enter><Enter><Enter><Enter><Enter>${tail}Y<Enter><Enter>N<Enter>" >"$work/cash.keys"
printf '%s\n' "${head}<Enter><Enter><Enter><Enter>N<Enter>${tail}Y<Enter><Enter>N<Enter>" >"$work/cash1.keys"
printf '%s\n' "${head}<Enter><Enter><Enter><Enter>${tail}<Enter>Y<Enter><Enter>N<Enter>" >"$work/wud.keys"
printf '%s\n' "${head}<Enter><Enter><Enter>N<Enter>${tail}<Enter>Y<Enter><Enter>N<Enter>" >"$work/wud1.keys"

printf '%-8s %-30s %9s %12s %12s %7s\n' clients step seconds "peak RSS KiB" "peak anon KiB" ratio
for n in "${sizes[@]}"; do
  dir="$work/firm$n"
  read -r gen_s gen_kb gen_anon < <(measure "$bin/vxmkdata" --dir "$dir" --clients "$n" --force)
  printf '%-8s %-30s %9s %12s %12s\n' "$n" generate "$gen_s" "$gen_kb" "$gen_anon"
  cash_files=("$dir"/qzclient.key "$dir"/qzclient.dta "$dir"/qzempl.dta "$dir"/qzexp.dta "$dir"/qzledger.dta)
  wud_files=("$dir"/qzclient.key "$dir"/qzclient.dta "$dir"/qzempl.dta "$dir"/qzfee.dta "$dir"/qzexp.dta)
  cat "${cash_files[@]}" "${wud_files[@]}" >/dev/null  # warm the page cache
  for job in cash wud; do
    if [ "$job" = cash ]; then files=("${cash_files[@]}"); fn=1; else files=("${wud_files[@]}"); fn=2; fi
    bytes=$(cat "${files[@]}" | wc -c)
    read -r raw_s raw_kb raw_anon < <(best cat "${files[@]}")
    printf '%-8s %-30s %9s %12s %12s\n' "$n" "cat $job files ($((bytes / 1048576)) MiB)" "$raw_s" "$raw_kb" "$raw_anon"
    for variant in "$job:sections" "${job}1:one pass"; do
      keys="${variant%%:*}"
      read -r rep_s rep_kb rep_anon < <(best "$bin/vxrecwud" --context "$dir/korva.ini" --function "$fn" \
        --keys "$work/$keys.keys")
      lines=$(wc -l <"$dir/REPORT01.TXT")
      ratio=$(python3 -c "print('%.1f' % ($rep_s / max($raw_s, 1e-6)))")
      printf '%-8s %-30s %9s %12s %12s %7s\n' "$n" "$job ${variant#*:} ($lines lines)" "$rep_s" "$rep_kb" \
        "$rep_anon" "$ratio"
    done
  done
  rm -rf "$dir"
done
