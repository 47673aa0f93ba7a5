#!/usr/bin/env bash
# Writes src/link-order.txt, the functions of the program that `gmecm log` runs (under
# callgrind, logging the virtual ECM 730 --drive, Full, every 0.05 s, for SECONDS), which
# the program's link puts first and together (src/CMakeLists.txt), so that the few pages of
# code a logger runs are not spread over the whole program's. Run it again when the code
# `gmecm log` runs changed much: scripts/log-rss.sh shows what the program's code costs.
#
#   scripts/link-order.sh [SECONDS]    default: 60 s; needs valgrind
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="$root/build-release"
bash "$root/scripts/deps.sh" valgrind
bash "$root/scripts/build-release.sh" "$build"
out="$(mktemp -d /tmp/gmecm-order.XXXXXX)"
"$build/tools/ecm-emulator/ecm-emulator" --ecm 730 --drive --link "$out/ecm" >/dev/null 2>&1 &
emulator_pid=$!
trap 'kill "$emulator_pid" 2>/dev/null || true; rm -rf "$out"' EXIT
for _ in $(seq 50); do [ -e "$out/ecm" ] && break; sleep 0.1; done
mkdir -p "$out/logs"
timeout -s TERM "$seconds" valgrind --tool=callgrind --demangle=no \
  --callgrind-out-file="$out/callgrind.out" \
  "$build/src/gmecm" log --com1 "$out/ecm" --ecm 730 --full --update 0.05 --dir "$out/logs" \
  >/dev/null 2>"$out/said.txt" || true
grep -q "packs logged" "$out/said.txt" || { echo "link-order: gmecm log did not log:" >&2; cat "$out/said.txt" >&2; exit 1; }
python3 - "$out/callgrind.out" "$build/src/gmecm" "$root/src/link-order.txt" <<'PY'
import re, sys
# callgrind names each object (ob=, cob=) and function (fn=, cfn=) once with its number,
# later by the number alone; a called function is in the object of the cob= before it.
calls, program, order_file = sys.argv[1:4]
objects, functions, seen = {}, {}, []
object_now = called_object = None
for line in open(calls):
    m = re.match(r'^(ob|cob)=\((\d+)\)(?: (.*))?$', line.rstrip('\n'))
    if m:
        kind, number, name = m.groups()
        if name:
            objects[number] = name
        if kind == 'ob':
            object_now = objects[number]
        else:
            called_object = objects[number]
        continue
    m = re.match(r'^(fn|cfn)=\((\d+)\)(?: (.*))?$', line.rstrip('\n'))
    if m:
        kind, number, name = m.groups()
        where = object_now if kind == 'fn' else (called_object or object_now)
        if kind == 'cfn':
            called_object = None
        if name and number not in functions:
            functions[number] = name
            # Symbols only: not callgrind's "(below main)" nor an address without a name.
            if where == program and not name.startswith(('(', '0x')):
                seen.append(name)
with open(order_file, 'w') as out:
    out.write('# The functions `gmecm log` runs, which the link puts first (scripts/link-order.sh\n'
              '# wrote this; names the program no longer has are passed over).\n')
    out.write(''.join(name + '\n' for name in seen))
print(f'link-order: {len(seen)} functions in {order_file}')
PY
