#!/usr/bin/env bash
# The link on a busy board: `gmecm log` at nice 10 against the virtual ECM of each type
# (with --drive; the '93 LT1 with its chatter every 10 ms too) while as many CPU burners
# as cores run beside it. For each run it prints the good packs logged, the failed
# exchanges and the share of the wire: good packs a second against what the wire carries
# at UpdateTime 0.05 (72 bytes a pack at 8192 baud and the emulator's 5 ms turnaround).
#
#   scripts/load-share.sh [SECONDS] [BURNERS]    default: 60 s, one burner a core
#
# GMECM_BUILD names the build folder to use (default build-release, built here in release
# when the programs are missing); GMECM_LOAD_ONLY=165, 730 or lt1 runs that type alone. Exit status 0 when every run reached 0.9 of the wire.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
burners="${2:-$(nproc)}"
build="${GMECM_BUILD:-$root/build-release}"
if [ ! -x "$build/src/gmecm" ] || [ ! -x "$build/tools/ecm-emulator/ecm-emulator" ]; then
  bash "$root/scripts/build-release.sh" "$build"
fi
gmecm="$build/src/gmecm"
emulator="$build/tools/ecm-emulator/ecm-emulator"
out="$(mktemp -d /tmp/gmecm-load.XXXXXX)"

burner_pids=()
emulator_pid=""
stop_all() {
  for pid in "${burner_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$emulator_pid" ]; then kill "$emulator_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
}
trap stop_all EXIT

for _ in $(seq "$burners"); do
  yes > /dev/null &
  burner_pids+=($!)
done
echo "load-share: ${seconds} s a run, ${burners} CPU burners, gmecm at nice 10, in $out"

# 1 / (72 bytes at 10 bits, 8192 baud, + 5 ms turnaround)
limit=$(awk 'BEGIN { printf "%.4f", 1 / (72 * 10 / 8192 + 0.005) }')
limit165=$(awk 'BEGIN { printf "%.4f", 1 / (71 * 10 / 8192 + 0.005) }')
status=0
run() {
  local name="$1" type="$2" wire="$3"
  shift 3
  local dir="$out/$name"
  mkdir -p "$dir"
  "$emulator" --ecm "$type" --drive --path-file "$dir/device" "$@" > /dev/null &
  emulator_pid=$!
  for _ in $(seq 50); do [ -s "$dir/device" ] && break; sleep 0.1; done
  local ecm_flag="$type"
  nice -n 10 "$gmecm" log --com1 "$(head -1 "$dir/device")" --ecm "$ecm_flag" --update 0.05 \
    --dir "$dir" --for "$seconds" 2> "$dir/said.txt" || true
  kill "$emulator_pid" 2>/dev/null || true
  wait "$emulator_pid" 2>/dev/null || true
  emulator_pid=""
  local packs errors share
  packs=$(grep -o '[0-9]* packs logged' "$dir/said.txt" | tail -1 | cut -d' ' -f1 || true)
  # The lines that say the link failed (it says each change, not each failed exchange).
  errors=$(grep -c -e 'no echo' -e 'no answer' -e 'broke off' -e 'checksum' "$dir/said.txt" || true)
  packs="${packs:-0}"
  errors="${errors:-0}"
  share=$(awk -v p="$packs" -v s="$seconds" -v l="$wire" 'BEGIN { printf "%.3f", p / s / l }')
  printf '  %-24s %6s packs, %3s times the link failed, %s of the wire\n' \
    "$name" "$packs" "$errors" "$share"
  if awk -v s="$share" 'BEGIN { exit !(s < 0.9) }'; then status=1; fi
}
only="${GMECM_LOAD_ONLY:-}"
[ -z "$only" ] || [ "$only" = 165 ] && run "ECM 165" 165 "$limit165"
[ -z "$only" ] || [ "$only" = 730 ] && run "ECM 730" 730 "$limit"
[ -z "$only" ] || [ "$only" = lt1 ] && run "'93 LT1" lt1 "$limit"
[ -z "$only" ] || [ "$only" = lt1 ] && run "'93 LT1, chatter 10 ms" lt1 "$limit" --chatter 10
exit "$status"
