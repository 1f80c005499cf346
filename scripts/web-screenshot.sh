#!/usr/bin/env bash
# Saves a picture of the virtual printer's web page, as headless Chromium shows it after two
# printers have printed (the browser test drives it): docs/web-page.png by default.
# Usage: web-screenshot.sh BUILD_DIR [OUT.png]
set -euo pipefail
build=${1:-build}
out=$(realpath -m "${2:-docs/web-page.png}")
cmake --build "$build" --target tst_webpage_browser >/dev/null
QT_QPA_PLATFORM=offscreen QM_WEB_SCREENSHOT="$out" "$build/tests/tst_webpage_browser" -silent
echo "$out"
