#!/usr/bin/env bash
# Times vxmkdata for firms of 10,000 and 100,000 clients: wall time, peak memory
# and the size of the data set written.
#   mkdata_bench.sh VXMKDATA PEAKRSS WORKDIR
set -euo pipefail
vxmkdata=$1
peakrss=$2
work=$3
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

printf '%-10s %10s %14s %12s\n' clients wall_s peak_rss_MiB data_MiB
for clients in 10000 100000; do
  dir="$work/firm-$clients"
  rm -rf "$dir"
  result=$("$peakrss" "$vxmkdata" --dir "$dir" --clients "$clients" --seed 1 2>&1 >/dev/null | tail -n 1)
  wall=${result#wall_seconds=}; wall=${wall%% *}
  rss=${result#*peak_rss_kib=}; rss=${rss%% *}
  status=${result##*exit=}
  if [[ $status != 0 ]]; then
    echo "vxmkdata failed for $clients clients: $result" >&2
    exit 1
  fi
  size=$(du -sk "$dir" | cut -f1)
  printf '%-10s %10s %14s %12s\n' "$clients" "$wall" "$((rss / 1024))" "$((size / 1024))"
  rm -rf "$dir"
done
