#!/usr/bin/env bash
# Starts the program from a copy in an empty folder under a virtual X display and saves a PNG of
# its main window. Usage: screenshot.sh BUILD_DIR OUTPUT.png [SECONDS_BEFORE_SHOT]
set -euo pipefail
build=${1:-build}
out=${2:-docs/main-window.png}
wait_s=${3:-3.5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/bin/quellomandrite" "$work/"
[ -d samples ] && cp samples/*.Dat "$work/" 2>/dev/null || true
mkdir -p "$(dirname "$out")"
out_abs=$(realpath "$out")

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$1/quellomandrite" &
    pid=$!
    sleep "$3"
    import -window "Quellomandrite to Flash Memory for Orvane Printers" "$2" 2>/dev/null || import -window root "$2"
    kill -TERM $pid
    wait $pid || true
' _ "$work" "$out_abs" "$wait_s"
echo "saved $out"
