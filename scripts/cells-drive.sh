#!/usr/bin/env bash
# Ten minutes of the virtual ECM's drive, live at the wire's pace: `gmecm log` logs it (Full)
# against `ecm-emulator --drive` with a known fuel error per cell and knock in two cells,
# then `gmecm cells` reads the log back. Prints the table and, per visited cell, the
# combined correction in counts against the error the ECM was given; fails when a cell is
# more than one count off or knock shows outside the knock cells.
#
#   scripts/cells-drive.sh [ECM] [SECONDS] [FOLDER]   default: 730, 600 s, a new folder
#
# GMECM_BUILD names the build folder to use (default build-release, built here in release
# when the programs are missing). The same check runs in the tests on the dumped drive
# (CellsGroundTruth), in seconds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ecm="${1:-730}"
seconds="${2:-600}"
out="${3:-$(mktemp -d /tmp/gmecm-cells.XXXXXX)}"
build="${GMECM_BUILD:-$root/build-release}"
fuel_error="0:6,1:-4,4:3,5:8,8:-6,9:-7,12:9,13:-9,14:5,15:-3"
knock="13:2,15:5"

if [ ! -x "$build/src/gmecm" ] || [ ! -x "$build/tools/ecm-emulator/ecm-emulator" ]; then
  bash "$root/scripts/build-release.sh" "$build"
fi
build="$(cd "$build" && pwd)"
gmecm="$build/src/gmecm"
emulator="$build/tools/ecm-emulator/ecm-emulator"
mkdir -p "$out"
echo "cells-drive: ECM $ecm, $seconds s in $out"

"$emulator" --ecm "$ecm" --drive --fuel-error "$fuel_error" --knock "$knock" \
  --link "$out/ecm" >/dev/null &
emulator_pid=$!
trap 'kill "$emulator_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$out/ecm" ] && break; sleep 0.1; done

"$gmecm" log --dir "$out" --com1 "$out/ecm" --ecm "$ecm" --full --update 0.1 \
  --for "${seconds}s" >"$out/log.out" 2>&1 || { cat "$out/log.out"; exit 1; }
log="$(ls "$out"/GM*.csv | head -1)"
(cd "$out" && "$gmecm" cells "$(basename "$log")" --csv cells.csv)

python3 - "$out/cells.csv" "$fuel_error" "$knock" <<'EOF'
import csv, sys
table, errors, knock = sys.argv[1], sys.argv[2], sys.argv[3]
errors = {int(c): float(p) for c, p in (x.split(':') for x in errors.split(','))}
knock_cells = {int(x.split(':')[0]) for x in knock.split(',')}
bad = 0
for row in csv.DictReader(open(table)):
    cell, samples = int(row['Cell']), int(row['Samples'])
    if int(row['Knock events']) > 0 and cell not in knock_cells:
        print('knock outside the knock cells: cell', cell); bad += 1
    if samples == 0: continue
    got = 128 * (1 + float(row['Trim (%)']) / 100)
    want = 128 * (1 + errors.get(cell, 0) / 100)
    print('%s cell %2d: %6d samples, %7.2f counts against %7.2f (%+.2f)'
          % (row.get('Bank', ''), cell, samples, got, want, got - want))
    if abs(got - want) > 1: bad += 1
sys.exit(1 if bad else 0)
EOF
