#!/usr/bin/env bash
# gmecm for arm64 (a Raspberry Pi with a 64-bit system), cross-built on this Debian machine:
# Debian's crossbuild-essential-arm64 and the arm64 -dev packages (multiarch), the build-time
# tools built for this machine (cmake/aarch64-linux-gnu.cmake, src/CMakeLists.txt). Then,
# under qemu-aarch64-static: `gmecm --version` and the unit tests (ctest -L unit). The arm64
# build takes what it finds: sound when libasound2-dev:arm64 is there, no sixel or window
# unless their arm64 packages are. Also packs the arm64 .deb.
#   scripts/arm64.sh [BUILD]    default: build-arm64; arguments after it go to ctest
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-arm64}"
shift || true
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "arm64: dpkg --add-architecture arm64"
  dpkg --add-architecture arm64
fi
bash "$root/scripts/deps.sh" crossbuild-essential-arm64 qemu-user-static cmake pkg-config lld \
  python3 xfonts-terminus libncurses-dev:arm64 libpng-dev:arm64 zlib1g-dev:arm64 \
  libasound2-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libvterm-dev:arm64 \
  libx11-dev:arm64
start=$(date +%s)
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DGMECM_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
built=$(date +%s)
file "$build/src/gmecm"
qemu-aarch64-static -L /usr/aarch64-linux-gnu "$build/src/gmecm" --version
(cd "$build" && cpack -G DEB >/dev/null && ls "$build"/gmecm_*_arm64.deb)
(cd "$build" && ctest --output-on-failure -j"$(nproc)" -L unit "$@")
echo "arm64: built in $((built - start)) s, unit tests in $(($(date +%s) - built)) s"
