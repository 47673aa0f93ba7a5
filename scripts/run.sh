#!/usr/bin/env bash
# Builds gmecm and starts it in the current directory (where its settings, colours and
# logs live). Arguments are passed on, e.g. scripts/run.sh --com1 /dev/ttyUSB0
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build-release.sh" "$root/build-release"
exec "$root/build-release/src/gmecm" "$@"
