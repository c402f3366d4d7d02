#!/usr/bin/env bash
# Benchmark of the statement options of a range of clients (VXSELPAS): every client
# of a generated firm given new options in one run, headless from a key script. One
# run is one update: the lock, the rollback journal with a before-image of every
# client record changed, the fsyncs and the audit line.
#
#   bench/options.sh [BUILD_DIR] [SIZES...]     (default: build 1000 10000)
#
# It prints wall time and peak memory (total resident and anonymous) of generating
# the firm (vxmkdata) and of the range update, the update's time per client of the
# firm and the number of clients it changed.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/measure.sh"
bench_setup "$@"
[ $# -gt 1 ] || sizes=(1000 10000)
bench_tools vxselpas vxmkdata

work="$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# A range (Y) of clients 0 to 9999.99 of every frequency, no list, OK; progress
# billing Y, billing frequency B, finance charge 7, the other options as they are;
# OK, then Esc at the range form.
enters() { local i; for ((i = 0; i < $1; i++)); do printf '<Enter>'; done; }
printf '%s\n' "Y<Enter>0<Enter>9999.99<Enter><Enter>N<Enter><Enter>Y<Enter><Enter>I<Enter>B<Enter>$(enters 2)007<Enter>$(enters 17)<Enter><Esc>" \
  >"$work/options.keys"

printf '%-8s %-24s %9s %12s %12s %12s %8s\n' clients step seconds "peak RSS KiB" "peak anon KiB" "us/client" changed
for n in "${sizes[@]}"; do
  dir="$work/firm$n"
  read -r gen_s gen_kb gen_anon < <(measure "$bin/vxmkdata" --dir "$dir" --clients "$n" --seed 1)
  printf '%-8s %-24s %9s %12s %12s\n' "$n" "generate the firm" "$gen_s" "$gen_kb" "$gen_anon"
  read -r run_s run_kb run_anon < <(measure "$bin/vxselpas" --context "$dir/korva.ini" --keys "$work/options.keys")
  changed=$(grep '"event":"commit"' "$dir/audit.log" | tail -n 1 | grep -o '"clients changed":"[0-9]*"' | grep -o '[0-9]*' || true)
  [ "${changed:-0}" -gt 0 ] || { echo "options.sh: the range update changed no client" >&2; exit 1; }
  per=$(python3 -c "print('%.1f' % ($run_s * 1e6 / $n))")
  printf '%-8s %-24s %9s %12s %12s %12s %8s\n' "$n" "options of every client" "$run_s" "$run_kb" "$run_anon" "$per" "$changed"
  rm -rf "$dir"
done
