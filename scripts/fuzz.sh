#!/usr/bin/env bash
# Longer fuzz runs: each target for the given seconds, from its seeds. Prints the execution counts.
set -euo pipefail
build=${1:-build-asan}
seconds=${2:-60}
for target in "$build"/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name=$(basename "$target")
    found=$(mktemp -d)
    echo "== $name for ${seconds}s"
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(pwd)/tests/lsan.supp \
        "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 "$found" "fuzz/corpus/$name" 2>&1 \
        | grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|Done' || true
    rm -rf "$found"
done
