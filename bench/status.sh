#!/usr/bin/env bash
# Benchmark of the timekeeper status report (VXEMSTAT) against its floor: walking the
# same chains once (every client record, its fee, cost/payment and ledger chains, each
# record read and nothing done; korva_chainwalk), and reading its files with cat.
#
#   bench/status.sh [BUILD_DIR] [SIZES...]     (default: build 10000 100000)
#   REPEAT=N bench/status.sh ...               (runs of each step, default 3)
#
# For each size it generates a firm with vxmkdata and runs the report over all
# timekeepers in detail form, saved to a file, headless from a key script. It prints
# wall time and peak memory (total resident and anonymous) of every step and the
# ratio report time / chain-walk time. The page cache is warmed first.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/measure.sh"
bench_setup "$@"
bench_tools vxmkdata vxemstat korva_chainwalk

work="$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Saved to REPORT01.TXT without form feeds, not displayed, with headings; today's
# date, detail, primary, every timekeeper; OK; no other report.
printf '%s\n' "S<Enter><Enter>N<Enter><Enter><Enter>""<Enter><Enter><Enter><Enter><Enter>Y<Enter>N<Enter>" \
  >"$work/status.keys"

printf '%-8s %-34s %9s %12s %12s %7s\n' clients step seconds "peak RSS KiB" "peak anon KiB" ratio
for n in "${sizes[@]}"; do
  dir="$work/firm$n"
  read -r gen_s gen_kb gen_anon < <(measure "$bin/vxmkdata" --dir "$dir" --clients "$n" --force)
  printf '%-8s %-34s %9s %12s %12s\n' "$n" generate "$gen_s" "$gen_kb" "$gen_anon"
  files=("$dir"/qzclient.key "$dir"/qzclient.dta "$dir"/qzempl.dta "$dir"/qzfee.dta "$dir"/qzexp.dta
         "$dir"/qzledger.dta)
  cat "${files[@]}" >/dev/null  # warm the page cache
  bytes=$(cat "${files[@]}" | wc -c)
  read -r raw_s raw_kb raw_anon < <(best cat "${files[@]}")
  printf '%-8s %-34s %9s %12s %12s\n' "$n" "cat its files ($((bytes / 1048576)) MiB)" "$raw_s" "$raw_kb" "$raw_anon"
  read -r walk_s walk_kb walk_anon < <(best "$benchbin/korva_chainwalk" "$dir")
  printf '%-8s %-34s %9s %12s %12s\n' "$n" "walk the chains once" "$walk_s" "$walk_kb" "$walk_anon"
  read -r rep_s rep_kb rep_anon < <(best "$bin/vxemstat" --context "$dir/korva.ini" --keys "$work/status.keys")
  lines=$(wc -l <"$dir/REPORT01.TXT")
  ratio=$(python3 -c "print('%.2f' % ($rep_s / max($walk_s, 1e-6)))")
  printf '%-8s %-34s %9s %12s %12s %7s\n' "$n" "status report, detail ($lines lines)" "$rep_s" "$rep_kb" \
    "$rep_anon" "$ratio"
  rm -rf "$dir"
done
