#!/usr/bin/env bash
# Runs every benchmark of a build and prints the medians of five repetitions (a benchmark that
# runs once, such as a fleet of printers, prints its one run).
# scripts/bench.sh [--long] [BUILD]: --long adds the long cases (a fleet of 10,000 printers in both
# command sets, the virtual printer after 10,000 connections), some eight minutes more.
set -euo pipefail
if [ "${1:-}" = "--long" ]; then
    export QM_BENCH_LONG=1
    shift
fi
build=${1:-build}
export QT_QPA_PLATFORM=offscreen
for bench in "$build"/bench/bench_*; do
    [ -f "$bench" ] && [ -x "$bench" ] || continue
    echo "== $(basename "$bench")"
    "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_display_aggregates_only=true 2>&1 \
        | grep -E '^(Benchmark|-|BM_)' | grep -Ev '_(mean|stddev|cv) ' || true
done
