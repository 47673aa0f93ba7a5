#!/usr/bin/env bash
# Checks that every tracked C++ source and header is laid out as .clang-format says, and
# names the files that are not. The tree is kept formatted with clang-format 14 (Debian 12);
# other versions may disagree in places. To format a file: clang-format -i FILE
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
command -v clang-format >/dev/null || bash "$root/scripts/deps.sh" clang-format
cd "$root"

report="$(mktemp)"
trap 'rm -f "$report"' EXIT
# A clone owned by another user than the one running the check is still this repository.
git -c safe.directory="$root" ls-files -z -- '*.cpp' '*.hpp' >"$report"
mapfile -d '' files <"$report"
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no tracked *.cpp or *.hpp files found" >&2
  exit 1
fi
if clang-format --style=file --dry-run --Werror "${files[@]}" 2>"$report"; then
  echo "check-format: ${#files[@]} files formatted as .clang-format says ($(clang-format --version))"
  exit 0
fi

# Each place that differs is reported as FILE:LINE:COLUMN: error: ...
differing="$(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' "$report" | cut -d: -f1 | sort | uniq -c)"
if [ -z "$differing" ]; then
  cat "$report" >&2  # clang-format failed for another reason
  exit 1
fi
places="$(awk '{ n += $1 } END { print n }' <<<"$differing")"
echo "check-format: $places places in these files differ from .clang-format:" >&2
awk '{ printf "  %s (%d)\n", $2, $1 }' <<<"$differing" >&2
echo "Format them with: clang-format -i$(awk '{ printf " %s", $2 }' <<<"$differing")" >&2
exit 1
