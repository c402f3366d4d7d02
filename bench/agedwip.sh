#!/usr/bin/env bash
# Benchmark of the aged work-in-process report (VXWIPAGE) against its floor: walking
# every client's fee, cost/payment and ledger chains once (korva_chainwalk; the report
# reads the ledger chain of progress-billed clients only), and reading its files with
# cat.
#
#   bench/agedwip.sh [BUILD_DIR] [SIZES...]     (default: build 10000 100000)
#   REPEAT=N bench/agedwip.sh ...               (runs of each step, default 3)
#
# For each size it generates a firm with vxmkdata and runs the report over all
# clients, progress-billed or not, saved to a file, headless from a key script: once
# per timekeeper (the later sections read back from the order file and the filed
# figures) and once in one pass. It prints wall time and peak memory (total resident
# and anonymous) of every step and the ratio report time / chain-walk time. The page
# cache is warmed first.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/measure.sh"
bench_setup "$@"
bench_tools vxmkdata vxwipage korva_chainwalk

work="$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Saved to REPORT01.TXT without form feeds, not displayed, with headings; today as
# report and cut-off date; no totals only, no subtotals; fees and costs; primary,
# every timekeeper; then the timekeeper order; numeric, every client and category,
# every frequency; progress-billed and normal clients; OK; the key wait; no other.
head="S<Enter><Enter>N<Enter><Enter><Enter>""<Enter><Enter>""<Enter><Enter>""<Enter>""<Enter><Enter><Enter>"
tail="<Enter><Enter><Enter>""<Enter><Enter>""<Enter>""B<Enter>Y<Enter><Enter>N<Enter>"
printf '%s\n' "${head}<Enter>${tail}" >"$work/sections.keys"
printf '%s\n' "${head}N<Enter>${tail}" >"$work/onepass.keys"

printf '%-8s %-40s %9s %12s %12s %7s\n' clients step seconds "peak RSS KiB" "peak anon KiB" ratio
for n in "${sizes[@]}"; do
  dir="$work/firm$n"
  read -r gen_s gen_kb gen_anon < <(measure "$bin/vxmkdata" --dir "$dir" --clients "$n" --force)
  printf '%-8s %-40s %9s %12s %12s\n' "$n" generate "$gen_s" "$gen_kb" "$gen_anon"
  files=("$dir"/qzclient.key "$dir"/qzclient.dta "$dir"/qzempl.dta "$dir"/qzfee.dta "$dir"/qzexp.dta
         "$dir"/qzledger.dta)
  cat "${files[@]}" >/dev/null  # warm the page cache
  bytes=$(cat "${files[@]}" | wc -c)
  read -r raw_s raw_kb raw_anon < <(best cat "${files[@]}")
  printf '%-8s %-40s %9s %12s %12s\n' "$n" "cat its files ($((bytes / 1048576)) MiB)" "$raw_s" "$raw_kb" "$raw_anon"
  read -r walk_s walk_kb walk_anon < <(best "$bin/korva_chainwalk" "$dir")
  printf '%-8s %-40s %9s %12s %12s\n' "$n" "walk the chains once" "$walk_s" "$walk_kb" "$walk_anon"
  for variant in "sections:per timekeeper" "onepass:one pass"; do
    keys="${variant%%:*}"
    read -r rep_s rep_kb rep_anon < <(best "$bin/vxwipage" --context "$dir/korva.ini" --keys "$work/$keys.keys")
    lines=$(wc -l <"$dir/REPORT01.TXT")
    ratio=$(python3 -c "print('%.2f' % ($rep_s / max($walk_s, 1e-6)))")
    printf '%-8s %-40s %9s %12s %12s %7s\n' "$n" "aged WIP, ${variant#*:} ($lines lines)" "$rep_s" "$rep_kb" \
      "$rep_anon" "$ratio"
  done
  rm -rf "$dir"
done
