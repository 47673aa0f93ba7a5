#!/usr/bin/env bash
# Installs what the program needs and builds gmecm and the virtual ECM in release into
# BUILD (default build-release): the build that scripts/run.sh starts and the long-run
# scripts drive.
#   scripts/build-release.sh [BUILD]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-release}"
bash "$root/scripts/deps.sh" build-essential cmake pkg-config libncurses-dev libasound2-dev libpng-dev libsixel-dev libsdl2-dev libboost-dev lld \
  python3 xfonts-terminus
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGMECM_TESTS=OFF \
  -DGMECM_BENCH=OFF >/dev/null
cmake --build "$build" --target gmecm ecm-emulator -j"$(nproc)" >/dev/null
