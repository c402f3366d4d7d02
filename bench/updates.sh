#!/usr/bin/env bash
# The updates against a SQLite peer making the same row changes in one transaction with
# synchronous=FULL and a DELETE journal (korva_update_peer): the transfer of 1,000 and
# 10,000 fees (bench/transfer.sh) and the statement options of a range of 10,000 clients
# (bench/options.sh). Runs are interleaved; the peer's rows are checked against KORVA's.
#
#   bench/updates.sh [BUILD_DIR]      (ROUNDS=N, default 7)
#
# It prints per update the best and median wall seconds of both, the ratios KORVA/SQLite
# and the peak resident memory.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/measure.sh"
bench_setup "$@"
bench_tools vxtransf vxselpas vxmkdata korva_transferfirm korva_update_peer

work="$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The key scripts of bench/transfer.sh and bench/options.sh.
printf '%s\n' "100<Enter>200<Enter>F<Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter>Y<Enter><Esc><Esc>" \
  >"$work/transfer.keys"
enters() { local i; for ((i = 0; i < $1; i++)); do printf '<Enter>'; done; }
printf '%s\n' "Y<Enter>0<Enter>9999.99<Enter><Enter>N<Enter><Enter>Y<Enter><Enter>I<Enter>B<Enter>$(enters 2)007<Enter>$(enters 17)<Enter><Esc>" \
  >"$work/options.keys"

for n in 1000 10000; do
  mkdir -p "$work/transfer$n/firm"
  "$benchbin/korva_transferfirm" "$work/transfer$n/firm" "$n" >/dev/null
  # A firm in use has its audit trail: the update appends to it, as SQLite writes to an
  # existing database.
  : >"$work/transfer$n/firm/audit.log"
done
mkdir -p "$work/options10000"
"$bin/vxmkdata" --dir "$work/options10000/firm" --clients 10000 --seed 1 >/dev/null
for c in transfer1000 transfer10000 options10000; do
  "$benchbin/korva_update_peer" load "$work/$c/firm" "$work/$c/firm.db"
done
python3 "$here/updates.py" "${ROUNDS:-7}" "$bin" "$benchbin" "$work"
