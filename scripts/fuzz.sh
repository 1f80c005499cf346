#!/usr/bin/env bash
# Longer fuzz runs: each target for the given seconds, from its seeds. Prints the execution counts.
set -euo pipefail
build=${1:-build-asan}
seconds=${2:-60}
for target in "$build"/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=fuzz/corpus/$name
    # A target that draws what another parses shares its seeds.
    [ -d "$corpus" ] || corpus=fuzz/corpus/${name%_render}
    found=$(mktemp -d)
    echo "== $name for ${seconds}s"
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(pwd)/tests/lsan.supp \
        "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 "$found" "$corpus" 2>&1 \
        | grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|cov:|ERROR|SUMMARY|Done' | tail -n 8 || true
    rm -rf "$found"
done
