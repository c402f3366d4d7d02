#!/usr/bin/env bash
# Benchmark of vxexport: the SQLite export against SQLite's own work of inserting the same
# rows (korva_export_peer: the exported rows inserted again, in one transaction with
# prepared statements, the same indexes made after them), and the backup (--copy)
# against cp -r of the same files.
#
#   bench/export.sh [BUILD_DIR] [SIZES...]     (default: build 10000 100000)
#   REPEAT=N bench/export.sh ...               (runs of each step, default 3)
#
# For each size it generates a firm with vxmkdata, warms the page cache, and prints the
# best wall time and peak memory (total resident and anonymous) of each step and the
# ratios export / peer and copy / cp -r. Peak memory of the export at two sizes shows
# whether it stays flat as the firm grows.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/measure.sh"
bench_setup "$@"
bench_tools vxmkdata vxexport korva_export_peer

work="$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
export_once() { rm -f "$work/firm.db"; }
copy_once() { rm -rf "$work/copy" "$work/cp"; }

printf '%-8s %-28s %9s %12s %12s %7s\n' clients step seconds "peak RSS KiB" "peak anon KiB" ratio
for n in "${sizes[@]}"; do
  dir="$work/firm$n"
  read -r s kb anon < <(measure "$bin/vxmkdata" --dir "$dir" --clients "$n" --force)
  printf '%-8s %-28s %9s %12s %12s\n' "$n" generate "$s" "$kb" "$anon"
  cat "$dir"/qz* >/dev/null  # warm the page cache

  read -r ex_s ex_kb ex_anon < <(BEST_BEFORE=export_once best "$bin/vxexport" --dir "$dir" --sqlite "$work/firm.db")
  printf '%-8s %-28s %9s %12s %12s\n' "$n" "vxexport --sqlite" "$ex_s" "$ex_kb" "$ex_anon"
  peer_s=""
  for ((i = 0; i < repeat; i++)); do
    s=$("$benchbin/korva_export_peer" "$work/firm.db" "$work/peer.db" | awk '{print $(NF-1)}')
    if [ -z "$peer_s" ] || python3 -c "import sys; sys.exit(0 if $s < $peer_s else 1)"; then peer_s=$s; fi
  done
  rm -f "$work/peer.db" "$work/firm.db"
  printf '%-8s %-28s %9s %12s %12s %7s\n' "$n" "SQLite inserting the rows" "$peer_s" - - "$(ratio "$ex_s" "$peer_s")"

  read -r cp_s cp_kb cp_anon < <(BEST_BEFORE=copy_once best bash -c "mkdir '$work/cp' && cp -r '$dir'/qz* '$dir'/audit.log '$work/cp'/ && sync -f '$work/cp'")
  printf '%-8s %-28s %9s %12s %12s\n' "$n" "cp -r (and sync)" "$cp_s" "$cp_kb" "$cp_anon"
  read -r co_s co_kb co_anon < <(BEST_BEFORE=copy_once best "$bin/vxexport" --dir "$dir" --copy "$work/copy")
  printf '%-8s %-28s %9s %12s %12s %7s\n' "$n" "vxexport --copy (with check)" "$co_s" "$co_kb" "$co_anon" "$(ratio "$co_s" "$cp_s")"
  copy_once
  held=$("$bin/vxexport" --dir "$dir" --copy "$work/copy" | sed -n 's/.*the lock was held \([0-9.e-]*\) s.*/\1/p')
  printf '%-8s %-28s %9s %12s %12s %7s\n' "$n" "  of which copying (locked)" "$held" - - "$(ratio "$held" "$cp_s")"
  rm -rf "$dir" "$work/copy" "$work/cp"
done
