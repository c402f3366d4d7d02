#!/usr/bin/env bash
# Benchmark of the integrity check (vxcheck) against its floor: walking every client's
# fee, cost/payment and ledger chain once, each record read and nothing done
# (korva_chainwalk, one thread). The check reads more than that floor (description
# lines, payment and receipt allocations, both indexes, the tables) and decodes every
# field; it checks the clients on as many threads as the processors left idle allow
# (KORVA_CHECK_THREADS=N sets them), so the figures depend on the processors given
# (taskset) and on the machine's load.
#
#   bench/check.sh [BUILD_DIR] [SIZES...]     (default: build 10000 100000)
#   REPEAT=N bench/check.sh ...               (runs of each step, default 3)
#
# For each size it generates a firm with vxmkdata, warms the page cache, and prints the
# best and median wall time and the peak memory (total resident and anonymous) of the
# walk and of the check, the ratio of the best check time to the best walk time, and
# the ratio of the check's peak resident memory to the walk's.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/measure.sh"
bench_setup "$@"
bench_tools vxmkdata vxcheck korva_chainwalk

work="$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

printf '%-8s %-22s %9s %9s %12s %12s %6s %6s\n' clients step best median "peak RSS KiB" \
  "peak anon KiB" time memory
for n in "${sizes[@]}"; do
  dir="$work/firm$n"
  read -r gen_s gen_kb gen_anon < <(measure "$bin/vxmkdata" --dir "$dir" --clients "$n" --force)
  printf '%-8s %-22s %9s %9s %12s %12s\n' "$n" generate "$gen_s" "" "$gen_kb" "$gen_anon"
  cat "$dir"/qz* >/dev/null  # warm the page cache
  read -r walk_s walk_med walk_kb walk_anon < <(best_median "$benchbin/korva_chainwalk" "$dir")
  printf '%-8s %-22s %9s %9s %12s %12s\n' "$n" "walk the chains once" "$walk_s" "$walk_med" \
    "$walk_kb" "$walk_anon"
  read -r chk_s chk_med chk_kb chk_anon < <(best_median "$bin/vxcheck" --dir "$dir" --quiet)
  read -r time memory < <(python3 -c "print('%.2f %.2f' % ($chk_s / max($walk_s, 1e-6), $chk_kb / max($walk_kb, 1)))")
  printf '%-8s %-22s %9s %9s %12s %12s %6s %6s\n' "$n" "vxcheck" "$chk_s" "$chk_med" "$chk_kb" \
    "$chk_anon" "$time" "$memory"
  rm -rf "$dir"
done
