#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (every fuzz/*_fuzz.cpp is one) and runs each for
# SECONDS (default 30), starting from its seeds in fuzz/corpus/<target>/. As many targets
# run at a time as there are cores. Fails when any target finds a crash, a leak or
# undefined behaviour; the input that did it is kept in build-fuzz/artifacts/.
#   scripts/fuzz.sh [SECONDS [TARGET...]]     e.g. scripts/fuzz.sh 60 picture_fuzz
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS [TARGET...]]" >&2
  exit 2
fi
# libFuzzer itself is in libclang-rt, which clang only recommends.
bash "$root/scripts/deps.sh" build-essential cmake pkg-config libncurses-dev libasound2-dev libpng-dev libsixel-dev libsdl2-dev libboost-dev \
  python3 xfonts-terminus clang libclang-rt-dev

shift $(($# > 0 ? 1 : 0))

targets=()
for source in "$root"/fuzz/*_fuzz.cpp; do
  [ -e "$source" ] && targets+=("$(basename "$source" .cpp)")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz/*_fuzz.cpp targets" >&2
  exit 1
fi
if [ $# -gt 0 ]; then
  for wanted in "$@"; do
    if [ ! -e "$root/fuzz/$wanted.cpp" ]; then
      echo "fuzz: no target $wanted (fuzz/$wanted.cpp)" >&2
      exit 2
    fi
  done
  targets=("$@")
fi

build="$root/build-fuzz"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DGMECM_FUZZ=ON -DGMECM_TESTS=OFF \
  -DGMECM_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# New inputs a run finds go to a scratch corpus, so that fuzz/corpus/ keeps only the seeds.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
artifacts="$build/artifacts"
mkdir -p "$artifacts"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_target() {
  local target="$1" seeds="$root/fuzz/corpus/$1"
  mkdir -p "$work/$target"
  local corpora=("$work/$target")
  [ -d "$seeds" ] && corpora+=("$seeds")
  local status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "${corpora[@]}" </dev/null >"$work/$target.log" 2>&1 ||
    status=$?
  echo "$status" >"$work/$target.status"
}

echo "Fuzzing ${#targets[@]} targets for $seconds s each, $(nproc) at a time"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  [ -d "$root/fuzz/corpus/$target" ] || echo "  $target: no seeds in fuzz/corpus/$target/"
  run_target "$target" &
done
wait

failed=()
for target in "${targets[@]}"; do
  status="$(cat "$work/$target.status")"
  runs="$(grep -oE '^Done [0-9]+ runs' "$work/$target.log" | grep -oE '[0-9]+' || true)"
  coverage="$(grep -oE 'cov: [0-9]+' "$work/$target.log" | tail -1 || true)"
  if [ "$status" -eq 0 ]; then
    echo "  $target: ${runs:-?} runs, $coverage"
  else
    failed+=("$target")
    echo "  $target: FAILED (exit status $status)"
    tail -n 40 "$work/$target.log" | sed 's/^/    /'
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${failed[*]} failed; the inputs are in $artifacts/" >&2
  exit 1
fi
