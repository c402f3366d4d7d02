#!/usr/bin/env bash
# Benchmark of the client rate organize (VXCLRATE's end of maintenance) against
# copying the same file with cp and sorting a text file of its client numbers with
# sort(1).
#
#   bench/rates.sh [BUILD_DIR] [SIZES...]     (default: build 100000 1000000)
#   REPEAT=N bench/rates.sh ...               (runs of each step, default 3)
#
# For each size korva_rategen writes a rate file in random order; the organize runs
# headless (escape at the client prompt ends the maintenance). The random file is
# put back (and synced) before each organize of it; the organizes after one find the
# file sorted, as a firm's file mostly is. Each step prints its best wall time, peak
# memory (resident and anonymous) and the ratio to cp; a copy made durable with dd
# conv=fsync shows what the organize's own fsync costs.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/measure.sh"
bench_setup "$@"
[ $# -gt 1 ] || sizes=(100000 1000000)
bench_tools vxclrate korva_rategen

work="$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
printf '%s' "<Esc><Enter>" >"$work/leave.keys"

# The random file put back before each organize of it.
put_back() {
  cp "$work/random.dta" "$file"
  sync
}

ratio() { python3 -c "print('%.2f' % ($1 / max($2, 1e-6)))"; }
printf '%-8s %-30s %9s %12s %12s %8s\n' records step seconds "peak RSS KiB" "peak anon KiB" "x cp"
for n in "${sizes[@]}"; do
  dir="$work/rates$n"
  mkdir -p "$dir"
  "$benchbin/korva_rategen" "$dir" "$n"
  file="$dir/qzclrate.dta"
  cp "$file" "$work/random.dta"
  mib=$(( $(wc -c <"$file") / 1048576 ))
  cat "$file" >/dev/null
  read -r cp_s cp_kb cp_anon < <(best cp "$file" "$work/copy.dta")
  printf '%-8s %-30s %9s %12s %12s\n' "$n" "cp the file ($mib MiB)" "$cp_s" "$cp_kb" "$cp_anon"
  # The organize makes its file durable before the rename; so does this copy.
  read -r dd_s dd_kb dd_anon < <(best dd if="$file" of="$work/copy.dta" bs=1M conv=fsync status=none)
  printf '%-8s %-30s %9s %12s %12s %8s\n' "$n" "copy and fsync (dd)" "$dd_s" "$dd_kb" "$dd_anon" \
    "$(ratio "$dd_s" "$cp_s")"
  read -r sort_s sort_kb sort_anon < <(best sort -n -o "$work/keys.sorted" "$dir/keys.txt")
  printf '%-8s %-30s %9s %12s %12s %8s\n' "$n" "sort its client numbers" "$sort_s" "$sort_kb" "$sort_anon" \
    "$(ratio "$sort_s" "$cp_s")"
  read -r org_s org_kb org_anon < <(BEST_BEFORE=put_back best "$bin/vxclrate" --context "$dir/korva.ini" --keys "$work/leave.keys")
  printf '%-8s %-30s %9s %12s %12s %8s\n' "$n" "organize, random order" "$org_s" "$org_kb" "$org_anon" \
    "$(ratio "$org_s" "$cp_s")"
  sync
  read -r srt_s srt_kb srt_anon < <(best "$bin/vxclrate" --context "$dir/korva.ini" --keys "$work/leave.keys")
  printf '%-8s %-30s %9s %12s %12s %8s\n' "$n" "organize, already sorted" "$srt_s" "$srt_kb" "$srt_anon" \
    "$(ratio "$srt_s" "$cp_s")"
  rm -rf "$dir" "$work/random.dta" "$work/copy.dta" "$work/keys.sorted"
done
