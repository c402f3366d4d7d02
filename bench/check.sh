#!/usr/bin/env bash
# Benchmark of the integrity check (vxcheck) against its floor: walking every client's
# fee, cost/payment and ledger chain once, each record read and nothing done
# (korva_chainwalk). The check reads more than that floor (description lines, payment
# and receipt allocations, both indexes, the tables) and decodes every field.
#
#   bench/check.sh [BUILD_DIR] [SIZES...]     (default: build 10000 100000)
#   REPEAT=N bench/check.sh ...               (runs of each step, default 3)
#
# For each size it generates a firm with vxmkdata, warms the page cache, and prints the
# best wall time and peak memory (total resident and anonymous) of the walk and of the
# check, and the ratio check time / walk time.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/measure.sh"
bench_setup "$@"
bench_tools vxmkdata vxcheck korva_chainwalk

work="$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

printf '%-8s %-34s %9s %12s %12s %7s\n' clients step seconds "peak RSS KiB" "peak anon KiB" ratio
for n in "${sizes[@]}"; do
  dir="$work/firm$n"
  read -r gen_s gen_kb gen_anon < <(measure "$bin/vxmkdata" --dir "$dir" --clients "$n" --force)
  printf '%-8s %-34s %9s %12s %12s\n' "$n" generate "$gen_s" "$gen_kb" "$gen_anon"
  cat "$dir"/qz* >/dev/null  # warm the page cache
  read -r walk_s walk_kb walk_anon < <(best "$benchbin/korva_chainwalk" "$dir")
  printf '%-8s %-34s %9s %12s %12s\n' "$n" "walk the chains once" "$walk_s" "$walk_kb" "$walk_anon"
  read -r chk_s chk_kb chk_anon < <(best "$bin/vxcheck" --dir "$dir" --quiet)
  ratio=$(python3 -c "print('%.2f' % ($chk_s / max($walk_s, 1e-6)))")
  printf '%-8s %-34s %9s %12s %12s %7s\n' "$n" "vxcheck" "$chk_s" "$chk_kb" "$chk_anon" "$ratio"
  rm -rf "$dir"
done
