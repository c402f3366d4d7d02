#!/usr/bin/env bash
# Stations on several machines, on a real network file system: GlusterFS volumes mounted
# twice each through FUSE, every mount standing for a machine of its own.
#
#   sudo tests/share/run.sh [BUILD_DIR]          (default: build-rel, else build)
#   PASSES=N KILLS=K tests/share/run.sh ...      (passes per station, default 6; programs
#                                                 killed with kill -9, default 8)
#
# Run as root; it starts daemons, so it is not part of the CI run. It installs
# glusterfs-server and glusterfs-client when missing, starts glusterd in a network
# namespace of its own (on an address of a veth pair that never leaves the namespace),
# makes a volume with the default settings and a coherent one, mounts each twice, and:
#   1. runs vxcheck --share-test on both mounts of each volume at once: the default volume
#      must be found stale, the coherent one coherent;
#   2. makes a firm on the coherent volume and runs 4 stations, two on each mount; in each
#      pass a station transfers the fees of a client of its own into one client shared by
#      all, reverses a payment and changes a receipt allocation of a client of its own, with
#      kill -9 of random stations' programs and the killed program run again;
#   3. checks the firm with vxcheck through the other mount; that every fee marked
#      transferred arrived exactly once (none lost, none doubled); that the commits'
#      transaction numbers are unique and every audit line whole JSON; that the audit
#      trail's commits name exactly the fees moved and the payments reversed; and that each
#      station's last allocation change is the one stored;
# then tears everything down by its own pid files and prints one summary line.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-}"
if [ -z "$build" ]; then
  if [ -x "$root/build-rel/bin/vxtransf" ]; then build="$root/build-rel"; else build="$root/build"; fi
fi
bin="$build/bin"
passes="${PASSES:-6}"
kills="${KILLS:-8}"

[ "$(id -u)" = 0 ] || { echo "share rig: run as root (it starts glusterd and mounts volumes)" >&2; exit 2; }
for tool in vxcheck vxmkdata vxtransf vxrevpym vxedpymt vxexport; do
  [ -x "$bin/$tool" ] || { echo "share rig: $bin/$tool is missing (build first)" >&2; exit 2; }
done
if ! command -v glusterd >/dev/null || ! command -v glusterfs >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends glusterfs-server glusterfs-client >/dev/null ||
    { apt-get update >/dev/null && apt-get install -y --no-install-recommends glusterfs-server glusterfs-client >/dev/null; }
fi
command -v python3 >/dev/null || { echo "share rig: python3 is needed for the checks" >&2; exit 2; }

work="$(mktemp -d /tmp/korva-share-XXXXXX)"
ns="korvashare$$"
addr="10.251.$(($$ % 250 + 1)).1"
mounts=()
log() { printf 'share rig: %s\n' "$*" >&2; }
innet() { nsenter --net="/var/run/netns/$ns" "$@"; }

cleanup() {
  set +e
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null; done
  # The brick processes glusterd started keep their pid files under /var/run/gluster.
  if [ -f "$work/glusterd.pid" ]; then
    for v in kdef kcoh; do innet gluster --mode=script volume stop "$v" force >/dev/null 2>&1; done
    for p in /var/run/gluster/vols/kdef/*.pid /var/run/gluster/vols/kcoh/*.pid; do
      [ -f "$p" ] && grep -q "$work" "/proc/$(cat "$p")/cmdline" 2>/dev/null && kill -9 "$(cat "$p")"
    done
  fi
  for p in "$work"/run/*.pid "$work"/glusterd/vols/*/run/*.pid "$work"/glusterd.pid; do
    [ -f "$p" ] && kill "$(cat "$p")" 2>/dev/null
  done
  sleep 1
  for p in "$work"/run/*.pid "$work"/glusterd/vols/*/run/*.pid "$work"/glusterd.pid; do
    [ -f "$p" ] && kill -9 "$(cat "$p")" 2>/dev/null
  done
  ip netns del "$ns" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# glusterd in its own network namespace, its state in the work folder.
mkdir -p "$work"/{glusterd,log,run,bricks/def,bricks/coh,m/d1,m/d2,m/c1,m/c2}
ip netns add "$ns"
ip netns exec "$ns" ip link set lo up
ip netns exec "$ns" ip link add korvaa type veth peer name korvab
ip netns exec "$ns" ip addr add "$addr/24" dev korvaa
ip netns exec "$ns" ip link set korvaa up
ip netns exec "$ns" ip link set korvab up
sed "s|/var/lib/glusterd|$work/glusterd|" /etc/glusterfs/glusterd.vol >"$work/glusterd.vol"
innet glusterd -f "$work/glusterd.vol" -p "$work/glusterd.pid" -l "$work/log/glusterd.log"
for _ in $(seq 50); do innet gluster --mode=script volume list >/dev/null 2>&1 && break; sleep 0.2; done
g() { innet gluster --mode=script "$@" >/dev/null; }
g volume create kdef "$addr:$work/bricks/def" force
g volume start kdef
g volume create kcoh "$addr:$work/bricks/coh" force
for option in performance.quick-read performance.stat-prefetch performance.open-behind; do
  g volume set kcoh "$option" off
done
g volume start kcoh

mount_volume() {  # VOLUME MOUNT [client options]
  local volume="$1" at="$2"
  shift 2
  innet glusterfs --volfile-server="$addr" --volfile-id="$volume" "$@" \
    --pid-file="$work/run/$(basename "$at").pid" --log-file="$work/log/$(basename "$at").log" "$at"
  for _ in $(seq 50); do mountpoint -q "$at" && break; sleep 0.1; done
  mounts+=("$at")
}
mount_volume kdef "$work/m/d1"
mount_volume kdef "$work/m/d2"
coherent=(--fopen-keep-cache=off --attribute-timeout=0 --entry-timeout=0)
mount_volume kcoh "$work/m/c1" "${coherent[@]}"
mount_volume kcoh "$work/m/c2" "${coherent[@]}"

# 1. The share test on both mounts of each volume at once.
share_test() {  # VOLUME-PREFIX -> "coherent" when both runs say so
  local a="$work/m/${1}1" b="$work/m/${1}2"
  "$bin/vxcheck" --dir "$a" --share-test --turns 15 >"$work/share-${1}1.txt" 2>&1 &
  local pid=$!
  "$bin/vxcheck" --dir "$b" --share-test --turns 15 >"$work/share-${1}2.txt" 2>&1 || true
  wait "$pid" || true
  if grep -qx coherent "$work/share-${1}1.txt" && grep -qx coherent "$work/share-${1}2.txt"; then
    echo coherent
  else
    echo stale
  fi
}
start=$(date +%s.%N)
default_share=$(share_test d)
coherent_share=$(share_test c)
log "share test: default volume $default_share, coherent volume $coherent_share"
[ "$default_share" = stale ] || cat "$work"/share-d*.txt >&2
[ "$coherent_share" = coherent ] || cat "$work"/share-c*.txt >&2

# 2. A firm on the coherent volume; the clients whose fees the stations move.
firm="$work/m/c1/firm"
"$bin/vxmkdata" --dir "$firm" --clients 120 >/dev/null
"$bin/vxexport" --dir "$firm" --sqlite "$work/before.db" >/dev/null
python3 - "$work/before.db" "$passes" >"$work/plan.txt" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
passes = int(sys.argv[2])
live = "c.primaryTimekeeper > 0"
movable = [r[0] for r in db.execute("""SELECT c.clientNumber FROM clients c WHERE """ + live + """
    AND EXISTS (SELECT 1 FROM fees f WHERE f.client_record = c.record
      AND f.entryStatus <> 'D' AND f.transferredFlag <> 'Y') ORDER BY c.record""")]
need = 4 * passes + 1 + 4
if len(movable) < need:
    sys.exit("only %d clients with fees to move" % len(movable))
target, sources, allocation = movable[0], movable[1:1 + 4 * passes], movable[1 + 4 * passes:need]
taken = set([target] + sources + allocation)
payments = [(c, r) for c, r in db.execute("""SELECT c.clientNumber, p.reference
    FROM ledger_payments p JOIN clients c ON c.record = p.client_record
    WHERE """ + live + """ AND p.ledgerStatus <> 'D' AND p.firstPaymentAllocation > 0
      AND p.paymentAmount > p.unappliedAmount ORDER BY p.record""") if c not in taken]
if len(payments) < 4 * passes:
    sys.exit("only %d payments to reverse" % len(payments))
print(target)
print(" ".join(sources))
print(" ".join(allocation))
print(" ".join("%s:%d" % p for p in payments[:4 * passes]))
PY
{ read -r target; read -r sources; read -r allocation; read -r payments; } <"$work/plan.txt"
read -ra sources <<<"$sources"
read -ra allocation <<<"$allocation"
read -ra payments <<<"$payments"

# Station s (1-4) works through mount c1 (stations 1 and 2) or c2 (3 and 4).
for s in 1 2 3 4; do
  m=$([ "$s" -le 2 ] && echo c1 || echo c2)
  sed -e "s|^dataPath *=.*|dataPath = $work/m/$m/firm/|" -e "s|^stationNumber *=.*|stationNumber = $s|" \
    "$firm/korva.ini" >"$work/station$s.ini"
  grep -q '^stationNumber' "$work/station$s.ini" || echo "stationNumber = $s" >>"$work/station$s.ini"
done

# A pass of a station: every fee of a source client moved to the target; one payment
# reversed; the MTD hours of timekeeper 1's receipt allocation of the station's own
# client set to s x 10 + pass. No list is printed.
transfer_keys() {
  printf '%s<Enter>%s<Enter>F<Enter>' "$1" "$2"
  printf '<Enter>%.0s' $(seq 10)
  printf 'Y<Enter>OK<Enter><Esc><Esc>'
}
reverse_keys() { printf '%s<Enter>%s<Enter>Y<Enter><Esc><Enter><Enter><Enter><Enter><Enter>' "$1" "$2"; }
allocation_keys() { printf '%s<Enter>1<Enter>%s<Enter><Esc>Y<Enter><Esc><Enter>' "$1" "$2"; }

# Runs one program of a station; a run killed with kill -9 is run again (what it
# committed stays, the rest is rolled back by the next start). A second run of an
# update that did commit may find nothing left to do and stop early (status 3).
run_station() {  # STATION NAME PROGRAM KEYS
  local s="$1" name="$2" program="$3" keys="$4" status attempt
  for attempt in 1 2 3; do
    status=0
    (cd "$work" && exec "$bin/$program" --context "$work/station$s.ini" --keys "$keys") \
      >/dev/null 2>>"$work/station$s.err" &
    echo $! >"$work/run/station$s.pid"
    wait "$!" || status=$?
    [ "$status" -eq 137 ] || break
    echo "station $s $name killed (attempt $attempt)" >>"$work/kills.txt"
  done
  rm -f "$work/run/station$s.pid"
  if [ "$status" -ne 0 ] && ! { [ "$status" -eq 3 ] && [ "$attempt" -gt 1 ]; } && [ "$status" -ne 137 ]; then
    echo "station $s $name: status $status" >>"$work/failures.txt"
  fi
}
station() {  # STATION
  local s="$1" i k
  for ((i = 0; i < passes; i++)); do
    k=$(((s - 1) * passes + i))
    transfer_keys "${sources[$k]}" "$target" >"$work/t$s-$i.keys"
    reverse_keys "${payments[$k]%%:*}" "${payments[$k]##*:}" >"$work/r$s-$i.keys"
    allocation_keys "${allocation[$((s - 1))]}" "$((s * 10 + i))" >"$work/a$s-$i.keys"
    run_station "$s" "transfer $i" vxtransf "$work/t$s-$i.keys"
    run_station "$s" "reversal $i" vxrevpym "$work/r$s-$i.keys"
    run_station "$s" "allocation $i" vxedpymt "$work/a$s-$i.keys"
  done
}
for s in 1 2 3 4; do station "$s" 2>>"$work/shell.err" & done
# The killer: now and then one station's running program, at a random moment of its run.
for ((k = 0; k < kills; k++)); do
  sleep "0.$((RANDOM % 9 + 1))"
  s=$((RANDOM % 4 + 1))
  [ -f "$work/run/station$s.pid" ] && kill -9 "$(cat "$work/run/station$s.pid")" 2>/dev/null || true
done
wait
elapsed=$(python3 -c "import time; print('%.1f' % (time.time() - $start))")

# 3. The checks, through the other mount.
"$bin/vxcheck" --dir "$work/m/c2/firm" --quiet && sound=sound || sound="NOT SOUND"
[ "$sound" = sound ] || "$bin/vxcheck" --dir "$work/m/c2/firm" >&2 || true
"$bin/vxexport" --dir "$work/m/c2/firm" --sqlite "$work/after.db" >/dev/null || true
summary=$(python3 - "$work/before.db" "$work/after.db" "$target" "$work/m/c2/firm/audit.log" \
  "$passes" "${allocation[@]}" <<'PY'
import collections, json, sqlite3, sys
before, after, target, audit, passes = sys.argv[1:6]
allocation = sys.argv[6:]
passes = int(passes)
cols = "timekeeperNumber, entryDate, hours, amount, rate, transCode, feeCategory"
def rows(db, sql, *args):
    return [tuple(r) for r in sqlite3.connect(db).execute(sql, args)]
def moved(db):  # fees marked transferred
    return collections.Counter(rows(db, "SELECT " + cols + " FROM fees WHERE transferredFlag = 'Y'"))
def arrived(db):  # fees in the target's chain
    return collections.Counter(rows(db, "SELECT " + cols + " FROM fees f JOIN clients c "
                                    "ON c.record = f.client_record WHERE c.clientNumber = ?", target))
def reversed_(db):
    return set(rows(db, "SELECT record FROM ledger_payments WHERE ledgerStatus = 'D'"))
m = moved(after) - moved(before)
a = arrived(after) - arrived(before)
lost, doubled = sum((m - a).values()), sum((a - m).values())
newly_reversed = len(reversed_(after) - reversed_(before))
# The audit trail: every line whole JSON, commit numbers unique; a commit followed by a
# rollback of its number (a crash between the audit line and the commit) did not happen.
commits, rolled, bad_lines = {}, set(), 0
numbers = collections.Counter()
for line in open(audit, encoding="utf-8", errors="replace"):
    try:
        entry = json.loads(line)
    except ValueError:
        bad_lines += 1
        continue
    n = entry.get("transaction")
    if entry.get("event") == "commit":
        numbers[n] += 1
        commits[n] = entry
    elif entry.get("event") == "rollback":
        rolled.add(n)
doubles = sum(k - 1 for k in numbers.values() if k > 1)
kept = [e for n, e in commits.items() if n not in rolled]
def count(program):
    return [e for e in kept if e.get("program", "").lower() == program]
audit_moves = sum(int(e.get("facts", {}).get("entries", "0")) for e in count("vxtransf"))
audit_reversals = len(count("vxrevpym"))
# Each station's last allocation change is what is stored.
last = rows(after, "SELECT c.clientNumber, r.mtdHours FROM receipt_allocations r JOIN clients c "
            "ON c.record = r.client_record WHERE r.allocationCode = '001'")
stored = dict(last)
wrong = sum(1 for s, client in enumerate(allocation, 1) if stored.get(client) != (s * 10 + passes - 1) * 100)
mismatch = (audit_moves != sum(m.values())) + (audit_reversals != newly_reversed) + wrong
print("%d fees moved, %d lost, %d doubled; %d payments reversed; %d transaction numbers used twice, "
      "%d audit lines not JSON, %d audit/data mismatches" % (sum(m.values()), lost, doubled,
      newly_reversed, doubles, bad_lines, mismatch))
PY
)
killed=$( [ -f "$work/kills.txt" ] && wc -l <"$work/kills.txt" || echo 0)
failed=$( [ -f "$work/failures.txt" ] && wc -l <"$work/failures.txt" || echo 0)
[ "$failed" -eq 0 ] || cat "$work/failures.txt" >&2
echo "share rig: default volume $default_share, coherent volume $coherent_share; 4 stations x $passes passes (transfer, reversal, allocation change) on 2 coherent mounts in $elapsed s, $killed killed, $failed failed; $summary; firm $sound"
ok=1
[ "$default_share" = stale ] && [ "$coherent_share" = coherent ] && [ "$sound" = sound ] && [ "$failed" -eq 0 ] || ok=0
case "$summary" in *" 0 lost, 0 doubled;"*) ;; *) ok=0 ;; esac
case "$summary" in *" 0 transaction numbers used twice, 0 audit lines not JSON, 0 audit/data mismatches") ;; *) ok=0 ;; esac
if [ "$ok" -ne 1 ]; then
  keep="/tmp/korva-share-failed-$$"
  mkdir -p "$keep" && cp "$work/m/c2/firm/audit.log" "$work"/*.err "$work"/kills.txt "$keep"/ 2>/dev/null
  echo "share rig: the audit trail and the stations' messages are kept in $keep" >&2
fi
[ "$ok" -eq 1 ]
