#!/usr/bin/env bash
# make test-package: the Debian package on a fresh Debian 12 machine. Makes (once) a minimal Debian 12
# root with debootstrap, as a new machine starts, and in a throw-away copy of it: installs the package
# with apt-get, which must find every dependency in the distribution; as a user with an empty home
# converts a sample with the tool, starts the program (offscreen) and ends it, and checks that the
# work folder ~/.local/share/quellomandrite holds the settings file and that nothing under /usr was
# written; runs the user service's command; removes the package and checks that nothing of it is
# left under /usr. Needs root (debootstrap, chroot, mounts).
# Usage: test-package.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
if [ "$(id -u)" -ne 0 ]; then
    echo "make test-package needs root (it makes a Debian root and runs chroot): sudo make test-package" >&2
    exit 1
fi
shopt -s nullglob
debs=("$build"/quellomandrite_*_amd64.deb)
if [ ${#debs[@]} -ne 1 ]; then
    echo "expected exactly one $build/quellomandrite_*_amd64.deb, found ${#debs[@]}; run 'make package'" >&2
    exit 1
fi
deb=$(realpath "${debs[0]}")

template=/var/tmp/quellomandrite-package-root
shared_template=/var/tmp/fresh-debian-root # the one the project's fresh-machine check makes, when there
run=$(mktemp -d /var/tmp/quellomandrite-package-run.XXXXXX)

cleanup() {
    # Whatever still runs inside the root (a program a failed check left behind) ends with it.
    for proc in /proc/[0-9]*; do
        if [ "$(readlink "$proc/root" 2>/dev/null)" = "$run" ]; then
            kill -KILL "${proc#/proc/}" 2>/dev/null || true
        fi
    done
    sleep 0.2
    umount "$run/dev/pts" "$run/dev" "$run/proc" 2>/dev/null || true
    rm -rf --one-file-system "$run"
}
trap cleanup EXIT

if [ ! -x "$template/usr/bin/apt-get" ] || [ ! -e "$template/.complete" ]; then
    rm -rf "$template"
    if [ -x "$shared_template/usr/bin/make" ]; then
        echo "copying the fresh Debian 12 root $shared_template"
        cp -a "$shared_template" "$template"
    else
        if ! command -v debootstrap >/dev/null; then
            apt-get update -q >/dev/null
            DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >/dev/null
        fi
        mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
        echo "making a fresh Debian 12 root in $template (once, a few minutes)"
        debootstrap --variant=minbase bookworm "$template" ${mirror:+"$mirror"} >/var/tmp/quellomandrite-package-root.log 2>&1 ||
            { echo "debootstrap failed, see /var/tmp/quellomandrite-package-root.log" >&2; exit 1; }
        if [ -e /etc/apt/sources.list.d/debian.sources ]; then
            cp /etc/apt/sources.list.d/debian.sources "$template/etc/apt/sources.list.d/"
            rm -f "$template/etc/apt/sources.list"
        fi
    fi
    touch "$template/.complete"
fi

rm -rf "$run"
cp -a "$template" "$run"
cp "$deb" "$run/tmp/"
cp "$(dirname "$0")/package-checks-in-root.sh" "$run/tmp/"
cp /etc/resolv.conf "$run/etc/resolv.conf" 2>/dev/null || true
mount -t proc proc "$run/proc"
mount --bind /dev "$run/dev"
mount --bind /dev/pts "$run/dev/pts"
echo "installing $(basename "$deb") in a fresh Debian 12 root ($run)"
chroot "$run" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb LANG=C.UTF-8 \
    /bin/bash /tmp/package-checks-in-root.sh "/tmp/$(basename "$deb")"
