#!/usr/bin/env bash
# Measures `gmecm export` (CSV and MSL) and `gmecm plot` of Full logs of 10k, 100k and 1M
# records beside pandas.read_csv of the same log: seconds, MB of log a second and peak
# resident memory of each, on the same file. The logs are made from a real one (`gmecm log
# --full` against the virtual ECM's drive for a few seconds), its records repeated with
# Elapsed carrying on, in a temporary folder that goes again at the end.
#
#   bench/viewers.sh [BUILD [RECORDS...]]   (default build-release; 10000 100000 1000000)
#
# Needs /usr/bin/time and a python3 with pandas (the Debian package python3-pandas).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-release}"
shift || true
build="$(cd "$build" && pwd)"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)
gmecm="$build/src/gmecm"
emulator="$build/tools/ecm-emulator/ecm-emulator"
[ -x "$gmecm" ] && [ -x "$emulator" ] || {
  echo "viewers.sh: build gmecm and ecm-emulator first (scripts/build-release.sh)" >&2
  exit 1
}
python=""
for p in python3 /usr/bin/python3; do
  if "$p" -c 'import pandas' 2>/dev/null; then python="$p"; break; fi
done
[ -n "$python" ] || { echo "viewers.sh: no python3 with pandas" >&2; exit 1; }

dir="$(mktemp -d "${TMPDIR:-/tmp}/gmecm-bench-viewers-XXXXXX")"
trap 'kill "${ecm_pid:-0}" 2>/dev/null || true; rm -rf "$dir"' EXIT

# A real Full log of the drive loop.
"$emulator" --ecm 730 --drive --no-timing >"$dir/ecm.out" 2>/dev/null &
ecm_pid=$!
for _ in $(seq 50); do [ -s "$dir/ecm.out" ] && break; sleep 0.1; done
device="$(head -n1 "$dir/ecm.out")"
mkdir "$dir/real"
"$gmecm" log --com1 "$device" --ecm 730 --update 0.05 --full --dir "$dir/real" --for 5 \
  2>/dev/null
kill "$ecm_pid" 2>/dev/null || true
real_log="$(ls "$dir"/real/*.csv | head -n1)"

# Its records repeated to RECORDS, Elapsed going on at the log's own pace.
make_log() {
  "$python" - "$real_log" "$1" "$2" <<'EOF'
import sys
src, records, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
lines = open(src, newline="").read().split("\r\n")
header, body = lines[:2], [l for l in lines[2:] if l.strip()]
first = float(body[0].split(",", 1)[0])
span = float(body[-1].split(",", 1)[0]) - first + 0.05
with open(out, "w", newline="") as f:
    f.write("\r\n".join(header) + "\r\n")
    for n in range(records):
        line = body[n % len(body)]
        elapsed, rest = line.split(",", 1)
        t = float(elapsed) + span * (n // len(body))
        f.write("%11.4f,%s\r\n" % (t, rest))
    f.write("\r\n")
EOF
}

# "seconds peak-KB" of a command.
measure() {
  /usr/bin/time -f "%e %M" -o "$dir/time.txt" "$@" >/dev/null 2>"$dir/err.txt" || {
    echo "viewers.sh: failed: $*" >&2
    cat "$dir/err.txt" >&2
    exit 1
  }
  cat "$dir/time.txt"
}

printf '%-9s %-14s %9s %9s %12s\n' records what seconds "MB/s" "peak RSS MB"
for records in "${sizes[@]}"; do
  log="$dir/GM010101.csv"
  make_log "$records" "$log"
  mb="$(awk -v b="$(stat -c %s "$log")" 'BEGIN { printf "%.1f", b / 1048576 }')"
  echo "# $records records: $mb MB"
  for what in "export csv" "export msl" "plot" "pandas"; do
    rm -f "$dir"/out.* "$dir"/GM010101-*.png
    case "$what" in
      "export csv") read -r s kb < <(measure "$gmecm" export "$log" -o "$dir/out.csv") ;;
      "export msl") read -r s kb < <(measure "$gmecm" export "$log" -o "$dir/out.msl") ;;
      plot) read -r s kb < <(cd "$dir" && measure "$gmecm" plot "$log" --png "$dir/out.png") ;;
      pandas)
        read -r s kb < <(measure "$python" -c \
          "import sys, pandas as pd; pd.read_csv(sys.argv[1], skiprows=1, skipinitialspace=True)" \
          "$log")
        ;;
    esac
    awk -v r="$records" -v w="$what" -v s="$s" -v kb="$kb" -v mb="$mb" 'BEGIN {
      printf "%-9s %-14s %9.2f %9.1f %12.1f\n", r, w, s, (s > 0 ? mb / s : 0), kb / 1024 }'
  done
done
