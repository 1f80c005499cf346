#!/usr/bin/env bash
# Runs every benchmark of a build and prints the medians of five repetitions.
set -euo pipefail
build=${1:-build}
export QT_QPA_PLATFORM=offscreen
for bench in "$build"/bench/bench_*; do
    [ -f "$bench" ] && [ -x "$bench" ] || continue
    echo "== $(basename "$bench")"
    "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_display_aggregates_only=true 2>&1 \
        | grep -E '^(Benchmark|-|BM_)' | grep -E 'Benchmark|median|---' || true
done
