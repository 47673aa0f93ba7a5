#!/usr/bin/env bash
# The monkey for a long run: random keys, hot keys and clicks through every screen of the
# program on the ASan+UBSan build (build-test/, made as scripts/test.sh makes it), offline
# and against the virtual ECM with a faulty line.
#
#   scripts/monkey.sh [KEYS] [SEED]    default: 1,000,000 keys in all, a seed from the clock
#
# Nine tenths of the keys go offline, one tenth against the emulator (which answers at the
# wire's pace, so they take most of the time). On a failure the seed is printed: run the
# script again with it to replay the same keys.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
keys="${1:-1000000}"
seed="${2:-$(( $(date +%s) % 1000000000 ))}"
build="$root/build-test"
if [ ! -x "$build/tests/gmecm_tests" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DGMECM_SANITIZE=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
fi
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export GMECM_MONKEY_SEED="$seed"
export GMECM_MONKEY_KEYS=$(( keys - keys / 10 ))
export GMECM_MONKEY_ECM_KEYS=$(( keys / 10 ))
echo "monkey: $keys keys, seed $seed"
status=0
"$build/tests/gmecm_tests" --gtest_filter='Monkey.*' --gtest_brief=1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "monkey: FAILED with seed $seed (replay: scripts/monkey.sh $keys $seed)" >&2
fi
exit "$status"
