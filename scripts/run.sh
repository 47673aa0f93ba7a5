#!/usr/bin/env bash
# Builds gmecm and starts it in the current directory (where its settings, colours and
# logs live). Arguments are passed on, e.g. scripts/run.sh --com1 /dev/ttyUSB0
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh" build-essential cmake pkg-config libncurses-dev libasound2-dev libpng-dev libsixel-dev libsdl2-dev \
  python3 xfonts-terminus
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DGMECM_TESTS=OFF \
  -DGMECM_BENCH=OFF >/dev/null
cmake --build "$root/build-release" --target gmecm ecm-emulator -j"$(nproc)" >/dev/null
exec "$root/build-release/src/gmecm" "$@"
