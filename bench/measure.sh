# Helpers of the benchmark scripts (sourced, not run).

# bench_setup [BUILD_DIR] [SIZES...]: sets root, build (default ROOT/build), sizes
# (default 10000 100000), bin (the programs) and benchbin (the benchmark helpers).
bench_setup() {
  root="$(cd "$here/.." && pwd)"
  build="${1:-$root/build}"
  shift || true
  sizes=("$@")
  [ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)
  bin="$build/bin"
  benchbin="$build/bench"
  command -v python3 >/dev/null || { echo "$(basename "$0"): python3 is needed to measure peak memory" >&2; exit 2; }
}

# bench_tools TOOL...: builds the programs and helpers that are missing from bin and benchbin.
bench_tools() {
  local tool
  for tool in "$@"; do
    [ -x "$bin/$tool" ] || [ -x "$benchbin/$tool" ] || cmake --build "$build" --target "$tool" >/dev/null
  done
}

# measure CMD...: runs CMD and prints its wall seconds, its peak resident memory
# (KiB, the kernel's high-water mark VmHWM) and its peak anonymous memory (KiB,
# RssAnon: heap and stacks, without the file pages it maps). Both are sampled from
# /proc every few milliseconds while it runs, after it has started its own program
# (before that the process is still a copy of this Python).
measure() {
  python3 - "$@" <<'PY'
import os, subprocess, sys, time
name = os.path.basename(sys.argv[1])[:15]
t = time.perf_counter()
p = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
status = "/proc/%d/status" % p.pid
hwm = anon = 0
def sample():
    global hwm, anon
    try:
        with open(status) as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
    except OSError:
        return
    if fields.get("Name", "").strip() != name:
        return
    for key, keep in (("VmHWM", "hwm"), ("RssAnon", "anon")):
        if key in fields:
            value = int(fields[key].split()[0])
            if keep == "hwm": hwm = max(hwm, value)
            else: anon = max(anon, value)
while True:
    sample()
    try:
        p.wait(timeout=0.003)
        break
    except subprocess.TimeoutExpired:
        pass
wall = time.perf_counter() - t
if p.returncode != 0:
    sys.exit("command failed (status %d): %s" % (p.returncode, " ".join(sys.argv[1:])))
print("%.3f %d %d" % (wall, hwm, anon))
PY
}

# best CMD...: measure CMD $REPEAT times (default 3); prints the fastest wall time
# and the highest peak memories. Other work on a shared machine only ever slows a
# run down, so the fastest is the one closest to the program's own cost.
# BEST_BEFORE=FUNCTION best CMD...: runs FUNCTION (unmeasured) before each run.
repeat="${REPEAT:-3}"
best() {
  local s median kb anon
  read -r s median kb anon < <(best_median "$@")
  echo "$s $kb $anon"
}

# best_median CMD...: as best, with the median wall time after the fastest.
best_median() {
  local s kb anon i times=""
  local bkb=0 banon=0
  for ((i = 0; i < repeat; i++)); do
    if [ -n "${BEST_BEFORE:-}" ]; then "$BEST_BEFORE"; fi
    read -r s kb anon < <(measure "$@")
    times="$times $s"
    ((kb > bkb)) && bkb=$kb
    ((anon > banon)) && banon=$anon
  done
  echo "$(python3 -c "import statistics, sys; t = [float(x) for x in sys.argv[1:]]; print('%.3f %.3f' % (min(t), statistics.median(t)))" $times) $bkb $banon"
}
