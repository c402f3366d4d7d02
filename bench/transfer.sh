#!/usr/bin/env bash
# Benchmark of the transfer (VXTRANSF): every fee of one client moved to another in
# one run, headless from a key script, for clients of N fees (every fourth with a
# description of two lines). One run is one update: the lock, the rollback journal
# with a before-image of every record changed, the fsyncs and the audit line.
#
#   bench/transfer.sh [BUILD_DIR] [SIZES...]     (default: build 1000 10000)
#
# It prints wall time and peak memory (total resident and anonymous) of building the
# firm and of the transfer, and the transfer's time per entry.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/measure.sh"
bench_setup "$@"
[ $# -gt 1 ] || sizes=(1000 10000)
bench_tools vxtransf korva_transferfirm

work="$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Old 100, new 200, fees, every range as proposed, OK; Esc at TASK COMPLETE, then Esc
# at the list's destination question (nothing printed).
printf '%s\n' "100<Enter>200<Enter>F<Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter>Y<Enter><Esc><Esc>" \
  >"$work/transfer.keys"

printf '%-8s %-24s %9s %12s %12s %12s\n' fees step seconds "peak RSS KiB" "peak anon KiB" "us/entry"
for n in "${sizes[@]}"; do
  dir="$work/firm$n"
  mkdir -p "$dir"
  read -r gen_s gen_kb gen_anon < <(measure "$benchbin/korva_transferfirm" "$dir" "$n")
  printf '%-8s %-24s %9s %12s %12s\n' "$n" "build the firm" "$gen_s" "$gen_kb" "$gen_anon"
  read -r run_s run_kb run_anon < <(measure "$bin/vxtransf" --context "$dir/korva.ini" --keys "$work/transfer.keys")
  per=$(python3 -c "print('%.1f' % ($run_s * 1e6 / $n))")
  printf '%-8s %-24s %9s %12s %12s %12s\n' "$n" "transfer every fee" "$run_s" "$run_kb" "$run_anon" "$per"
  rm -rf "$dir"
done
