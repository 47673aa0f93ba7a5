#!/usr/bin/env bash
# The link when the machine stalls: `gmecm log` against the virtual ECM of each type (with
# --drive; the '93 LT1 with its chatter every 10 ms too), while the program, the virtual ECM
# or both are stopped (SIGSTOP) for 10-800 ms at random moments, again and again, for
# STALLS seconds; then they are left alone for 10 s. For each run it prints the good packs
# of those last 10 s against what the wire carries at UpdateTime 0.05, and how many packs
# were logged in all. A link that does not come back after the stalls shows here.
#
#   scripts/stop-and-go.sh [STALLS]    default: 25 s of stalls a run
#
# GMECM_BUILD names the build folder to use (default build-release, built here in release
# when the programs are missing). Exit status 0 when every run had 0.9 of the wire back.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
stalls="${1:-25}"
build="${GMECM_BUILD:-$root/build-release}"
if [ ! -x "$build/src/gmecm" ] || [ ! -x "$build/tools/ecm-emulator/ecm-emulator" ]; then
  bash "$root/scripts/build-release.sh" "$build"
fi
gmecm="$build/src/gmecm"
emulator="$build/tools/ecm-emulator/ecm-emulator"
out="$(mktemp -d /tmp/gmecm-stalls.XXXXXX)"
# The wire's packs in 10 s: 72 bytes at 10 bits, 8192 baud, + 5 ms turnaround (71 bytes for
# the 165).
wire730=$(awk 'BEGIN { printf "%.1f", 10 / (72 * 10 / 8192 + 0.005) }')
wire165=$(awk 'BEGIN { printf "%.1f", 10 / (71 * 10 / 8192 + 0.005) }')
echo "stop-and-go: ${stalls} s of stalls, then 10 s alone, in $out"

pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop_all EXIT

status=0
run() {
  local name="$1" target="$2" type="$3" wire="$4"
  shift 4
  local dir="$out/${name// /_}-$target"
  mkdir -p "$dir"
  "$emulator" --ecm "$type" --drive --path-file "$dir/device" "$@" > /dev/null &
  local emulator_pid=$!
  for _ in $(seq 50); do [ -s "$dir/device" ] && break; sleep 0.1; done
  local total=$((stalls + 12))
  "$gmecm" log --com1 "$(head -1 "$dir/device")" --ecm "$type" --update 0.05 \
    --dir "$dir" --for "$total" 2> "$dir/said.txt" &
  local gmecm_pid=$!
  pids=("$emulator_pid" "$gmecm_pid")
  sleep 2
  local stopped
  case "$target" in
    program) stopped="$gmecm_pid" ;;
    ECM) stopped="$emulator_pid" ;;
    both) stopped="$gmecm_pid $emulator_pid" ;;
  esac
  local end=$((SECONDS + stalls))
  while [ "$SECONDS" -lt "$end" ]; do
    # shellcheck disable=SC2086
    kill -STOP $stopped
    sleep "$(awk -v m=$((RANDOM % 790 + 10)) 'BEGIN { print m / 1000 }')"
    # shellcheck disable=SC2086
    kill -CONT $stopped
    sleep "$(awk -v m=$((RANDOM % 1000 + 200)) 'BEGIN { print m / 1000 }')"
  done
  wait "$gmecm_pid" || true
  kill "$emulator_pid" 2>/dev/null || true
  wait "$emulator_pid" 2>/dev/null || true
  pids=()
  local log last packs
  log="$(ls "$dir"/GM*.csv | head -1)"
  # Records of the last 10 s of the run (Elapsed from the log's start).
  last=$(awk -F, -v from=$((total - 10)) 'NR > 2 && $1 + 0 >= from { n++ } END { print n + 0 }' "$log")
  packs=$(grep -o '[0-9]* packs logged' "$dir/said.txt" | tail -1 | cut -d' ' -f1 || true)
  printf '  %-24s %-8s %4s packs in the last 10 s (the wire: %s), %s in all\n' \
    "$name" "$target" "$last" "$wire" "${packs:-0}"
  if awk -v l="$last" -v w="$wire" 'BEGIN { exit !(l < 0.9 * w) }'; then status=1; fi
}
for target in program ECM both; do
  run "ECM 165" "$target" 165 "$wire165"
  run "ECM 730" "$target" 730 "$wire730"
  run "'93 LT1" "$target" lt1 "$wire730"
  run "'93 LT1, chatter 10 ms" "$target" lt1 "$wire730" --chatter 10
done
exit "$status"
