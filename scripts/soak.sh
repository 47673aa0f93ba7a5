#!/usr/bin/env bash
# Soak: `gmecm log` against the virtual ECM at the wire's real pace for a long time, with
# one damaged reply in 1000, a few bytes of line noise before every 7th reply, and the
# adapter unplugged every 10 minutes (the emulator ends, its device goes away, and a new
# one comes back under the same name 3 seconds later). Every 10 seconds it notes gmecm's
# resident memory and open descriptors. At the end it checks:
#   - the log's rows are the good packs gmecm counted (the closing record a stop writes
#     takes the newest one's place), and no more than the good replies the emulators sent;
#   - resident memory grew by less than 2 MB after the warm-up (the first tenth, at
#     least a minute when the run is long enough);
#   - the open descriptors after the warm-up are never more than at its end.
#
#   scripts/soak.sh [SECONDS] [FOLDER]    default: 3600 s, a new folder under /tmp
#
# GMECM_BUILD names the build folder to use (default build-release, built here in release
# when the programs are missing). Exit status 0 when every check holds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-3600}"
out="${2:-$(mktemp -d /tmp/gmecm-soak.XXXXXX)}"
build="${GMECM_BUILD:-$root/build-release}"
unplug_every="${GMECM_SOAK_UNPLUG:-600}"
update=0.1

if [ ! -x "$build/src/gmecm" ] || [ ! -x "$build/tools/ecm-emulator/ecm-emulator" ]; then
  bash "$root/scripts/build-release.sh" "$build"
fi
gmecm="$build/src/gmecm"
emulator="$build/tools/ecm-emulator/ecm-emulator"

mkdir -p "$out/logs"
device="$out/ecm"
samples="$out/samples.tsv"
echo "soak: ${seconds} s in $out, unplug every ${unplug_every} s, update ${update} s"

emulator_pid=""
plug_count=0
plug_in() {
  plug_count=$((plug_count + 1))
  "$emulator" --ecm 730 --drive --bad-checksum 1000 --stray-bytes 3/7 --verbose \
    --link "$device" >"$out/emulator.$plug_count.out" 2>"$out/emulator.$plug_count.err" &
  emulator_pid=$!
  for _ in $(seq 100); do
    [ -e "$device" ] && [ -s "$out/emulator.$plug_count.out" ] && return 0
    sleep 0.05
  done
  echo "soak: the emulator did not start" >&2
  return 1
}
unplug() {
  kill -TERM "$emulator_pid" 2>/dev/null || true
  wait "$emulator_pid" 2>/dev/null || true
  rm -f "$device"
}
gmecm_pid=""
cleanup() {
  [ -n "$gmecm_pid" ] && kill -TERM "$gmecm_pid" 2>/dev/null || true
  [ -n "$emulator_pid" ] && kill -TERM "$emulator_pid" 2>/dev/null || true
}
trap cleanup EXIT

plug_in
"$gmecm" log --com1 "$device" --ecm 730 --update "$update" --full --dir "$out/logs" \
  --for "$seconds" </dev/null >"$out/gmecm.err" 2>&1 &
gmecm_pid=$!

printf 'seconds\trss_kb\tfds\n' >"$samples"
start=$(date +%s)
next_unplug=$((start + unplug_every))
while kill -0 "$gmecm_pid" 2>/dev/null; do
  now=$(date +%s)
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$gmecm_pid/status" 2>/dev/null || true)
  fds=$(ls "/proc/$gmecm_pid/fd" 2>/dev/null | wc -l)
  [ -n "$rss" ] && printf '%s\t%s\t%s\n' "$((now - start))" "$rss" "$fds" >>"$samples"
  if [ "$now" -ge "$next_unplug" ] && [ $((now - start + 30)) -lt "$seconds" ]; then
    echo "soak: unplugged at $((now - start)) s"
    unplug
    sleep 3
    plug_in
    next_unplug=$((next_unplug + unplug_every))
  fi
  sleep 10 &
  wait $! || true
done
wait "$gmecm_pid" && status=0 || status=$?
gmecm_pid=""
unplug
emulator_pid=""

# What the emulators sent: replies, and of them those with a wrong checksum (every 1000th).
replies=$(cat "$out"/emulator.*.err | grep -c '^reply ' || true)
damaged=0
for err in "$out"/emulator.*.err; do
  n=$(grep -c '^reply ' "$err" || true)
  damaged=$((damaged + n / 1000))
done
good_sent=$((replies - damaged))
logged=$(sed -n 's/.*: \([0-9]*\) packs logged.*/\1/p' "$out/gmecm.err" | tail -1)
# Record lines begin with the elapsed seconds; the closing record replaces the newest one.
rows=$(cat "$out"/logs/GM*.csv | grep -c '^ *[0-9]' || true)
fails=0
echo "soak: gmecm ended with status $status; $(tail -1 "$out/gmecm.err")"
echo "soak: emulators: $plug_count plugs, $replies replies, $damaged with a wrong checksum"
echo "soak: log: $rows record rows for ${logged:-?} packs logged"
if [ "$status" -ne 0 ] || [ -z "$logged" ]; then
  echo "soak: FAIL: gmecm log did not end well" >&2
  fails=1
elif [ "$rows" -ne "$logged" ]; then
  echo "soak: FAIL: $rows rows for $logged good packs" >&2
  fails=1
elif [ "$logged" -gt "$good_sent" ] || [ "$logged" -lt $((good_sent - 2 * plug_count)) ]; then
  echo "soak: FAIL: $logged packs logged, $good_sent good replies sent" >&2
  fails=1
fi

warm=$((seconds / 10 > 60 ? seconds / 10 : (seconds >= 120 ? 60 : seconds / 10)))
read -r rss_warm fds_warm rss_max fds_max rss_end <<<"$(awk -F'\t' -v warm="$warm" '
  NR > 1 && $1 >= warm {
    if (base == "") { base = $2; fbase = $3 }
    if ($2 > rmax) rmax = $2
    if ($3 > fmax) fmax = $3
    last = $2
  }
  END { print base, fbase, rmax, fmax, last }' "$samples")"
if [ -z "$rss_warm" ]; then
  echo "soak: FAIL: no samples after the warm-up of $warm s" >&2
  fails=1
else
  growth=$((rss_max - rss_warm))
  echo "soak: resident memory after ${warm} s: ${rss_warm} kB, at most ${rss_max} kB," \
    "at the end ${rss_end} kB (growth ${growth} kB); descriptors ${fds_warm}, at most ${fds_max}"
  if [ "$growth" -ge 2048 ]; then
    echo "soak: FAIL: resident memory grew by $growth kB" >&2
    fails=1
  fi
  if [ "$fds_max" -gt "$fds_warm" ]; then
    echo "soak: FAIL: open descriptors rose from $fds_warm to $fds_max" >&2
    fails=1
  fi
fi
[ "$fails" -eq 0 ] && echo "soak: PASS" || echo "soak: FAIL (files in $out)"
exit "$fails"
