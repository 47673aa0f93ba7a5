#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test: unit, link, end-to-end and terminal tests. Arguments go to ctest:
#   bash scripts/test.sh -L unit        the fast set
#   bash scripts/test.sh -R 'Picture\.'  one suite
# Without arguments it then builds and tests the program without its optional parts too.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh" build-essential cmake pkg-config libncurses-dev libasound2-dev libpng-dev libsixel-dev libsdl2-dev libboost-dev \
  libgtest-dev libgmock-dev libbenchmark-dev tmux libvterm-dev locales xfonts-terminus \
  python3 python3-pandas libx11-dev xvfb xterm xdotool chromium \
  kitty libgl1 libgl1-mesa-dri libxcursor1 libxrandr2 libxinerama1 libxi6 fonts-dejavu-core
build="$root/build-test"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DGMECM_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# A test that fails is run once more, on its own and with the machine quieter: one that
# passes then is named as timing-sensitive (a fault to mend, not to forget), one that fails
# again fails the run.
if ! (cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@"); then
  failed="$(cat "$build/Testing/Temporary/LastTestsFailed.log")"
  echo "test.sh: running the failed tests once more, two at a time:" >&2
  echo "$failed" >&2
  (cd "$build" && ctest --rerun-failed --output-on-failure -j2)
  echo "test.sh: TIMING-SENSITIVE (failed under load, passed again):" >&2
  echo "$failed" >&2
fi

# Without arguments, also the build without any of its optional parts: no sound, sixel,
# window or web dashboard (GMECM_WITH_..., GMECM_SERVE off), kept cheap: no sanitizers, no
# optimisation, and only the tests of what those options touch and of the program without
# them (gmecm log, its install).
if [ "$#" -eq 0 ]; then
  lean="$root/build-lean"
  cmake -S "$root" -B "$lean" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
    -DGMECM_WITH_SOUND=OFF -DGMECM_WITH_SIXEL=OFF -DGMECM_WITH_WINDOW=OFF -DGMECM_SERVE=OFF -DGMECM_BENCH=OFF \
    "-DGMECM_TEST_SUBSET=rooms_test;pictures/;peripherals/;terminal/;shell/options_test;logging/log_cleanup_test;e2e/headless_log_test;e2e/log_command_test;e2e/install_test" \
    >/dev/null
  cmake --build "$lean" -j"$(nproc)"
  (cd "$lean" && ctest --output-on-failure -j"$(nproc)")
fi
