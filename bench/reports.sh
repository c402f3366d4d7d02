#!/usr/bin/env bash
# Benchmark of the client reports against their physical floor.
#
#   bench/reports.sh [BUILD_DIR] [SIZES...]     (default: build 10000 100000)
#   REPEAT=N bench/reports.sh ...               (runs of each step, default 5)
#
# Use a Release build (cmake -DCMAKE_BUILD_TYPE=Release). For each size it generates
# a firm with vxmkdata and, in the same run, times every report and mode over all
# clients (saved to a file, headless from a key script) and the floor of what it
# walks: korva_floor, a bare walk of the same chains through the same 128 blocks of
# 32 KiB per file by pread, doing nothing else (cash receipts: client chain, cost/
# payment and ledger chains; write-up/write-down: client chain, fee and cost/payment
# chains). The aged work-in-process and timekeeper status reports are timed against
# korva_chainwalk (every client's fee, cost/payment and ledger chains) when their
# programs are built. It prints, best of REPEAT, the program's time, the floor's time,
# their ratio and the program's peak memory (resident and anonymous). The page cache
# is warmed first, so both sides read from memory.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/measure.sh"
repeat="${REPEAT:-5}"
bench_setup "$@"
bench_tools vxmkdata vxrecwud korva_floor korva_chainwalk

work="$(mktemp -d "${TMPDIR:-/tmp}/korva-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Answers: saved to REPORT01.TXT without form feeds, every default (all timekeepers,
# all clients, numeric order), OK, then the key wait and "N" for another. The
# "sections" runs keep the default timekeeper order (one section per timekeeper);
# the "one pass" runs answer "N" to it.
# destination S, default name, no form feeds, display, headings, report date, the
# three totals questions, no beginning (or cut-off) date:
head="S<Enter><Enter>N<Enter>""<Enter><Enter>""<Enter>""<Enter><Enter><Enter>""<Enter>"
# numeric order, client range, frequency:
tail="<Enter><Enter><Enter><Enter>"
# cash: no ending date, role, timekeeper range, timekeeper order; wud: role, range,
# order, and all entries billed or not after the client questions.
printf '%s\n' "${head}<Enter><Enter><Enter><Enter><Enter>${tail}Y<Enter><Enter>N<Enter>" >"$work/cash.keys"
printf '%s\n' "${head}<Enter><Enter><Enter><Enter>N<Enter>${tail}Y<Enter><Enter>N<Enter>" >"$work/cash1.keys"
printf '%s\n' "${head}<Enter><Enter><Enter><Enter>${tail}<Enter>Y<Enter><Enter>N<Enter>" >"$work/wud.keys"
printf '%s\n' "${head}<Enter><Enter><Enter>N<Enter>${tail}<Enter>Y<Enter><Enter>N<Enter>" >"$work/wud1.keys"
# The aged WIP report: today as report and cut-off date, fees and costs, primary,
# every timekeeper, then the timekeeper order, every client, category and frequency,
# progress-billed and normal clients.
wiphead="S<Enter><Enter>N<Enter><Enter><Enter>""<Enter><Enter>""<Enter><Enter>""<Enter>""<Enter><Enter><Enter>"
wiptail="<Enter><Enter><Enter>""<Enter><Enter>""<Enter>""B<Enter>Y<Enter><Enter>N<Enter>"
printf '%s\n' "${wiphead}<Enter>${wiptail}" >"$work/wip.keys"
printf '%s\n' "${wiphead}N<Enter>${wiptail}" >"$work/wip1.keys"

printf '%-8s %-36s %9s %9s %7s %12s %12s\n' clients report seconds floor ratio "peak RSS KiB" "peak anon KiB"
for n in "${sizes[@]}"; do
  dir="$work/firm$n"
  measure "$bin/vxmkdata" --dir "$dir" --clients "$n" --force >/dev/null
  cat "$dir"/qz*.dta "$dir"/qz*.key >/dev/null  # warm the page cache
  read -r cash_floor _ _ < <(best "$bin/korva_floor" "$dir" cash)
  read -r wud_floor _ _ < <(best "$bin/korva_floor" "$dir" wud)
  read -r walk_floor _ _ < <(best "$bin/korva_chainwalk" "$dir")
  row() {  # label floor CMD...
    local label=$1 floor=$2 s kb anon
    shift 2
    read -r s kb anon < <(best "$@")
    printf '%-8s %-36s %9s %9s %7s %12s %12s\n' "$n" "$label" "$s" "$floor" \
      "$(python3 -c "print('%.2f' % ($s / max($floor, 1e-6)))")" "$kb" "$anon"
  }
  ctx=(--context "$dir/korva.ini")
  row "cash receipts, one pass" "$cash_floor" "$bin/vxrecwud" "${ctx[@]}" --function 1 --keys "$work/cash1.keys"
  row "cash receipts, timekeeper sections" "$cash_floor" "$bin/vxrecwud" "${ctx[@]}" --function 1 --keys "$work/cash.keys"
  row "write-up/write-down, one pass" "$wud_floor" "$bin/vxrecwud" "${ctx[@]}" --function 2 --keys "$work/wud1.keys"
  row "write-up/write-down, sections" "$wud_floor" "$bin/vxrecwud" "${ctx[@]}" --function 2 --keys "$work/wud.keys"
  if [ -x "$bin/vxwipage" ]; then
    row "aged WIP, one pass" "$walk_floor" "$bin/vxwipage" "${ctx[@]}" --keys "$work/wip1.keys"
    row "aged WIP, timekeeper sections" "$walk_floor" "$bin/vxwipage" "${ctx[@]}" --keys "$work/wip.keys"
  fi
  rm -rf "$dir"
done
