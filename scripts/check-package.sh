#!/usr/bin/env bash
# make check-package: the Debian package as Debian's own checkers see it. lintian with no error and
# no warning (today none needs an override; one that had to stay would go into a lintian overrides
# file installed by packaging/, with its reason in a comment beside it), then desktop-file-validate
# and appstreamcli validate on the files the package installs.
# Usage: check-package.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
shopt -s nullglob
debs=("$build"/quellomandrite_*_amd64.deb)
if [ ${#debs[@]} -ne 1 ]; then
    echo "expected exactly one $build/quellomandrite_*_amd64.deb, found ${#debs[@]}; run 'make package'" >&2
    exit 1
fi
deb=${debs[0]}
echo "checking $deb"

lintian --fail-on error,warning --display-info "$deb"
echo "lintian: clean"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
echo "desktop-file-validate: clean"
# --no-net: the check of the screenshot's address needs the network, which CI does not have.
appstreamcli validate --no-net --explain "$unpacked"/usr/share/metainfo/*.metainfo.xml
