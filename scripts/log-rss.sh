#!/usr/bin/env bash
# What `gmecm log` costs a small board: it logs the virtual ECM (Full, every 0.05 s, as fast
# as the wire goes) for SECONDS, then says its resident memory (VmRSS, VmHWM), its
# proportional (PSS) and private (USS: what ending it would free) share, and how many shared
# libraries it has mapped, and ends it with SIGTERM.
#
#   scripts/log-rss.sh [SECONDS] [GMECM]    default: 1200 s (20 minutes), the release build
#
# GMECM_RSS_MAPS=1 also prints the resident kB of each file mapped and of the anonymous
# memory (from /proc/PID/smaps), largest first.
#
# GMECM names another gmecm binary to measure (an older build, say); the virtual ECM comes
# from the release build (build-release, built here when missing).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-1200}"
build="$root/build-release"
if [ ! -x "$build/src/gmecm" ] || [ ! -x "$build/tools/ecm-emulator/ecm-emulator" ]; then
  bash "$root/scripts/build-release.sh" "$build"
fi
gmecm="${2:-$build/src/gmecm}"
out="$(mktemp -d /tmp/gmecm-rss.XXXXXX)"
"$build/tools/ecm-emulator/ecm-emulator" --ecm 730 --drive --link "$out/ecm" >/dev/null 2>&1 &
emulator_pid=$!
gmecm_pid=""
cleanup() {
  [ -n "$gmecm_pid" ] && kill "$gmecm_pid" 2>/dev/null || true
  kill "$emulator_pid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "$out/ecm" ] && break; sleep 0.1; done
mkdir -p "$out/logs"
"$gmecm" log --com1 "$out/ecm" --ecm 730 --full --update 0.05 --dir "$out/logs" \
  2>"$out/said.txt" &
gmecm_pid=$!
sleep "$seconds"
if ! kill -0 "$gmecm_pid" 2>/dev/null; then
  echo "log-rss: gmecm log ended early:" >&2
  cat "$out/said.txt" >&2
  exit 1
fi
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$gmecm_pid/status")
hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$gmecm_pid/status")
libraries=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$gmecm_pid/maps" | sort -u | wc -l)
pss=$(awk '/^Pss:/ {print $2}' "/proc/$gmecm_pid/smaps_rollup")
uss=$(awk '/^Private_(Clean|Dirty):/ {sum += $2} END {print sum}' "/proc/$gmecm_pid/smaps_rollup")
if [ "${GMECM_RSS_MAPS:-0}" = 1 ]; then
  # A mapping's header line has an address range first; its Rss line follows.
  awk '$1 ~ /^[0-9a-f]+-[0-9a-f]+$/ {name = (NF >= 6 ? $6 : "[anonymous]")}
       /^Rss:/ {rss[name] += $2}
       END {for (n in rss) if (rss[n] > 0) printf "%8d kB  %s\n", rss[n], n}' \
    "/proc/$gmecm_pid/smaps" | sort -rn
fi
kill -TERM "$gmecm_pid"
wait "$gmecm_pid" || true
gmecm_pid=""
log=$(ls "$out"/logs/GM*.csv | head -1)
echo "log-rss: after ${seconds} s: VmRSS ${rss} kB, VmHWM ${hwm} kB, PSS ${pss} kB," \
  "USS ${uss} kB, ${libraries} shared" \
  "libraries mapped, log $(wc -c <"$log") bytes ($(tail -1 "$out/said.txt"))"
rm -rf "$out"
