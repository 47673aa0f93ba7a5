#!/usr/bin/env bash
# Power cuts: `gmecm log` against the virtual ECM, killed with SIGKILL at a random moment,
# again and again (100 times unless told otherwise). The emulator's packs count up in data
# byte 11 (1, 2, ... 250, 1, ...), so each record says which pack it was. After each kill:
# The settings hold DiskBufferSize 50: records are written out in groups, and the rule that
# no record stays out of the file for more than a second is what the last check tests.
#   - the log reads back whole with `gmecm export` (the program's own reader), but for a
#     last line cut short, which is the only line that may be;
#   - the records are the packs in order, none left out between them;
#   - nothing older than a second is missing: the time from the newest record to the kill
#     (measured from gmecm's start, which comes before its log clock starts) is at most a
#     second plus one UpdateTime.
#
#   scripts/kill100.sh [KILLS] [SEED]    default: 100 kills, a seed from the clock
#
# GMECM_BUILD names the build folder (default build-release, built here when missing).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kills="${1:-100}"
seed="${2:-$(( $(date +%s) % 100000 ))}"
build="${GMECM_BUILD:-$root/build-release}"
update=0.1
if [ ! -x "$build/src/gmecm" ] || [ ! -x "$build/tools/ecm-emulator/ecm-emulator" ]; then
  bash "$root/scripts/build-release.sh" "$build"
fi
gmecm="$build/src/gmecm"
emulator="$build/tools/ecm-emulator/ecm-emulator"
work="$(mktemp -d /tmp/gmecm-kill.XXXXXX)"
trap 'rm -rf "$work"' EXIT
echo "kill100: $kills kills, seed $seed, UpdateTime $update s, in $work"

# 250 packs, byte 11 = 1..250, the rest as an idle engine would give.
for n in $(seq 1 250); do
  line=""
  for byte in $(seq 1 63); do
    if [ "$byte" -eq 11 ]; then line+=$(printf '%02X ' "$n"); else line+="00 "; fi
  done
  echo "$line"
done >"$work/packs.txt"

# The settings of a first run, with DiskBufferSize 50 (record 14): the records wait in the
# buffer, and only the one-second rule gets them to the file in time.
template="$work/template"
mkdir -p "$template"
"$emulator" --ecm 730 --script "$work/packs.txt" --link "$template/ecm" >/dev/null 2>&1 &
emulator_pid=$!
for _ in $(seq 100); do [ -e "$template/ecm" ] && break; sleep 0.02; done
"$gmecm" log --com1 "$template/ecm" --ecm 730 --update "$update" --full --dir "$template" \
  --for 0.5 </dev/null >/dev/null 2>&1
kill -TERM "$emulator_pid"
wait "$emulator_pid" 2>/dev/null || true
python3 - "$template/DEFAULT.DAT" <<'PY'
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())  # record 1: the log name the run chose
data.extend(bytes(max(0, 17 * 128 - len(data))))
# Records 2-17: the defaults of a first start, with the ECM 730 and DiskBufferSize 50.
values = [0, 1, 8192, 0.25, 1.0, 5, 2, 0, 0, 0, 0.54, 4.5, 50, 3500, 0, 1]
for record, value in enumerate(values, start=2):
    data[(record - 1) * 128 : (record - 1) * 128 + 4] = struct.pack("<f", value)
open(path, "wb").write(data)
PY

RANDOM=$seed
failures=0
partial=0
worst_gap=0
records_total=0
for round in $(seq 1 "$kills"); do
  dir="$work/round"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$template/DEFAULT.DAT" "$dir/"
  "$emulator" --ecm 730 --script "$work/packs.txt" --link "$dir/ecm" >"$dir/emulator.out" \
    2>"$dir/emulator.err" &
  emulator_pid=$!
  for _ in $(seq 100); do [ -e "$dir/ecm" ] && break; sleep 0.02; done
  # A moment from half a second to six seconds into the run.
  delay_ms=$(( 500 + RANDOM % 5500 ))
  start_ns=$(date +%s%N)
  "$gmecm" log --com1 "$dir/ecm" --ecm 730 --update "$update" --full --dir "$dir" \
    </dev/null >"$dir/gmecm.err" 2>&1 &
  gmecm_pid=$!
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill -KILL "$gmecm_pid"
  kill_ns=$(date +%s%N)
  wait "$gmecm_pid" 2>/dev/null || true
  kill -TERM "$emulator_pid" 2>/dev/null || true
  wait "$emulator_pid" 2>/dev/null || true

  verdict=$(python3 - "$dir" "$gmecm" "$(( (kill_ns - start_ns) / 1000000 ))" "$update" <<'PY'
import glob, subprocess, sys
folder, gmecm, killed_ms, update = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
logs = sorted(glob.glob(folder + "/GM*.csv"))
if len(logs) != 1:
    print("FAIL %d logs" % len(logs)); sys.exit()
data = open(logs[0], "rb").read()
cut = 0
if data and not data.endswith(b"\n"):
    cut = 1
    data = data[: data.rfind(b"\n") + 1]
whole = folder + "/whole.csv"
open(whole, "wb").write(data)
run = subprocess.run([gmecm, "export", whole], capture_output=True, text=True)
# (a log that stops at a fault is exported up to it with a warning naming its line)
if run.returncode != 0 or "line " in run.stderr:
    print("FAIL export: " + run.stderr.strip()); sys.exit()
rows = [r.split(",") for r in run.stdout.splitlines()[1:] if r]
if not rows:
    print("OK 0 %d %d" % (cut, killed_ms)); sys.exit()
header = run.stdout.splitlines()[0].split(",")
counter = next((i for i, name in enumerate(header) if name.startswith("NTRPMX")), 12)
packs = [int(r[counter]) for r in rows]
for a, b in zip(packs, packs[1:]):
    if b != a % 250 + 1:
        print("FAIL pack %d follows pack %d" % (b, a)); sys.exit()
if packs[0] > 3:
    print("FAIL the first record is pack %d" % packs[0]); sys.exit()
gap_ms = killed_ms - float(rows[-1][1]) * 1000
if gap_ms > 1000 + update * 1000:
    print("FAIL the newest record is %.0f ms older than the kill" % gap_ms); sys.exit()
print("OK %d %d %.0f" % (len(rows), cut, gap_ms))
PY
)
  case "$verdict" in
    OK*)
      read -r _ rows cut gap <<<"$verdict"
      records_total=$((records_total + rows))
      partial=$((partial + cut))
      [ "${gap%.*}" -gt "$worst_gap" ] && worst_gap="${gap%.*}"
      ;;
    *)
      failures=$((failures + 1))
      echo "kill100: round $round (killed after $delay_ms ms): $verdict" >&2
      cp -r "$dir" "/tmp/gmecm-kill-failed-$seed-$round"
      ;;
  esac
done
echo "kill100: $kills kills, $failures failed; $records_total records, $partial logs ended in" \
  "a line cut short; the newest record at most $worst_gap ms before the kill; seed $seed"
[ "$failures" -eq 0 ]
