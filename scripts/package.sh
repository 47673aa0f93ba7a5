#!/usr/bin/env bash
# Builds the Debian package of gmecm in release: BUILD/gmecm_VERSION_ARCH.deb (default
# build-package). Arguments after BUILD go to cmake (a toolchain file, -DGMECM_WITH_...=OFF).
#   scripts/package.sh [BUILD] [CMAKE ARGUMENTS...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-package}"
shift || true
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGMECM_TESTS=OFF -DGMECM_BENCH=OFF \
  "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/gmecm_*.deb
