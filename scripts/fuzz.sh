#!/usr/bin/env bash
# Longer fuzz runs in the fuzz build: each target for the given seconds, from its seeds. Prints the
# runs, runs per second and coverage of each. What a target finds is kept in <build>/found/<target>/;
# to keep the inputs worth keeping as seeds, merge them (minimised to what adds coverage) into a
# fresh folder and copy that into fuzz/corpus/<target>/:
#   <build>/fuzz/<target> -merge=1 new-seeds/ fuzz/corpus/<target> <build>/found/<target>
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
for target in "$build"/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=fuzz/corpus/$name
    # A target that draws what another parses shares its seeds.
    [ -d "$corpus" ] || corpus=fuzz/corpus/${name%_render}
    found=$build/found/$name
    mkdir -p "$found"
    echo "== $name for ${seconds}s"
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(pwd)/tests/lsan.supp \
        "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/found/$name-" "$found" "$corpus" 2>&1 \
        | grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|INITED|DONE|ERROR|SUMMARY|Test unit written' \
        | tail -n 8 || true
done
