#!/usr/bin/env bash
# The Debian package installed into a fresh Debian 12: debootstrap (minbase, with systemd)
# into a temporary folder, `dpkg -i` of the package there and apt for its dependencies, then
# in the chroot: the user, `gmecm --version`, the unit verified by systemd-analyze, and a
# short `gmecm log` that must read the installed form files. Slow (minutes: the download);
# needs root and Debian's mirror.
#   scripts/deb-check.sh [PACKAGE.deb]    default: builds one with scripts/package.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deb="${1:-}"
if [ -z "$deb" ]; then
  deb="$(bash "$root/scripts/package.sh" | tail -1)"
fi
bash "$root/scripts/deps.sh" debootstrap
target="$(mktemp -d /tmp/gmecm-deb.XXXXXX)"
mounted=""
cleanup() {
  for m in $mounted; do umount -l "$m" 2>/dev/null || true; done
  rm -rf "$target"
}
trap cleanup EXIT
start=$(date +%s)
debootstrap --variant=minbase --include=systemd,udev bookworm "$target" \
  "${GMECM_DEBIAN_MIRROR:-http://deb.debian.org/debian}" >"$target.debootstrap.log" 2>&1 || {
  tail -20 "$target.debootstrap.log" >&2
  exit 1
}
echo "deb-check: debootstrap took $(($(date +%s) - start)) s"
for m in proc sys dev; do
  mount --bind "/$m" "$target/$m"
  mounted="$target/$m $mounted"
done
cp "$deb" "$target/tmp/gmecm.deb"
chroot "$target" sh -c 'dpkg -i /tmp/gmecm.deb || apt-get install -f -y -qq' >"$target.dpkg.log" 2>&1 || {
  tail -20 "$target.dpkg.log" >&2
  exit 1
}
chroot "$target" dpkg -s gmecm | grep -q "Status: install ok installed"
chroot "$target" id gmecm
chroot "$target" sh -c 'id -nG gmecm | grep -qw dialout'
chroot "$target" gmecm --version
chroot "$target" systemd-analyze verify /usr/lib/systemd/system/gmecm-log.service
said="$(chroot "$target" gmecm log --com1 /dev/nothing --ecm 730 --dir /tmp/logs --for 1 2>&1 || true)"
echo "$said"
if echo "$said" | grep -q "form file"; then
  echo "deb-check: the installed program did not find its form files" >&2
  exit 1
fi
ls "$target/tmp/logs"/GM*.csv >/dev/null
echo "deb-check: $(basename "$deb") installs and runs in Debian 12 ($(($(date +%s) - start)) s in all)"
rm -f "$target.debootstrap.log" "$target.dpkg.log"
