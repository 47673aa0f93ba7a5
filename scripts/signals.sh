#!/usr/bin/env bash
# How fast SIGTERM ends the program: the SigtermAt tests (tests/e2e/signals_test.cpp) on
# the ASan+UBSan build, ROUNDS random moments per screen and state, and the figures of
# the time from the signal to the program's end over all of them.
#
#   scripts/signals.sh [ROUNDS] [SEED]    default: 10 rounds, seed 852
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-test"
if [ ! -x "$build/tests/gmecm_tests" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DGMECM_SANITIZE=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
fi
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export GMECM_SIGNAL_ROUNDS="${1:-10}"
export GMECM_SIGNAL_SEED="${2:-852}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
status=0
"$build/tests/gmecm_tests" --gtest_filter='EveryScreen/SigtermAt.*' --gtest_brief=1 >"$out" 2>&1 ||
  status=$?
grep -v '^signal latency' "$out" || true
grep '^signal latency' "$out" | sed 's/.*: \([0-9]*\) ms/\1/' | sort -n | awk -v seed="$GMECM_SIGNAL_SEED" '
  { t[NR] = $1; sum += $1 }
  END {
    if (NR == 0) { print "signals: no figures"; exit }
    p95 = t[int((NR - 1) * 0.95) + 1]; median = t[int((NR - 1) / 2) + 1]
    printf "signals: %d SIGTERMs (seed %s): median %d ms, p95 %d ms, max %d ms\n", NR, seed, median, p95, t[NR]
  }'
echo "signals: the slowest:"
grep '^signal latency' "$out" | sort -t: -k2 -n | tail -5 | sed 's/^signal latency /  /'
exit "$status"
