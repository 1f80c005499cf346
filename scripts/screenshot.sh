#!/usr/bin/env bash
# Starts the program from a copy in an empty folder (with the sample bit image) under a virtual
# X display, selects the sample in the file list, and saves a PNG of the main window.
# Usage: screenshot.sh BUILD_DIR OUTPUT.png
set -euo pipefail
build=${1:-build}
out=${2:-docs/main-window.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/bin/quellomandrite" "$work/"
cp samples/*.DAT "$work/" 2>/dev/null || true
mkdir -p "$(dirname "$out")"
out_abs=$(realpath "$out")

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    cd "$1"
    ./quellomandrite &
    pid=$!
    sleep 3.5
    title="Quellomandrite to Flash Memory for Orvane Printers"
    win=$(xdotool search --name "$title" | head -n 1)
    if [ -n "$win" ]; then
        # The first entry of the file list, just under the menu bar.
        xdotool mousemove --window "$win" 60 48 click 1
        sleep 1
        import -window "$win" "$2"
    else
        import -window root "$2"
    fi
    kill -TERM $pid
    wait $pid || true
' _ "$work" "$out_abs"
echo "saved $out"
