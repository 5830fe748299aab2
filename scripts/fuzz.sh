#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Builds the libFuzzer targets of fuzz/ with clang-14, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs every target (or the
# ones named: parse_entry comma_text equalize text_file playback midi_file
# midi_import)
# for SECONDS each (default 60; `scripts/fuzz.sh 600` is ten minutes each),
# as many at a time as there are processors (VELKARO_JOBS to change it).
#
# Each target starts from its seed corpus fuzz/corpus/<target>/ and keeps
# what it learns in build-fuzz/corpus/<target>/ for the next run. A finding
# (a property that does not hold, a crash, a sanitizer report, a hang) is
# saved as build-fuzz/findings/<target>-crash-* (or -timeout-, -oom-...) and
# makes the script fail; replay it with build-fuzz/fuzz_<target> FILE, or
# under g++ with build/<target>_seeds FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
all=(parse_entry comma_text equalize text_file playback midi_file midi_import)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
case $seconds in ''|*[!0-9]*) echo "usage: $0 [SECONDS] [TARGET...]" >&2; exit 2 ;; esac

scripts/install-deps.sh --test
jobs=${VELKARO_JOBS:-$(nproc)}

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELKARO_FUZZ=ON -DVELKARO_TESTS=OFF -DVELKARO_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzzers

mkdir -p build-fuzz/findings build-fuzz/logs
run_one() {
    local t=$1
    mkdir -p "build-fuzz/corpus/$t"
    # -timeout: one input running this long is a hang; -rss_limit_mb: so
    # is memory beyond this.
    local rc=0
    "build-fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$t-" \
        "build-fuzz/corpus/$t" "fuzz/corpus/$t" >"build-fuzz/logs/$t.log" 2>&1 || rc=$?
    echo "$rc" >"build-fuzz/logs/$t.rc"
}

failed=()
running=0
for t in "${targets[@]}"; do
    [ -f "fuzz/${t}_fuzzer.cpp" ] || { echo "no fuzz target $t" >&2; exit 2; }
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    echo "fuzzing $t for $seconds s"
    rm -f "build-fuzz/logs/$t.rc"
    run_one "$t" &
    running=$((running + 1))
done
wait

printf '\n%-12s %12s %10s %8s %8s  %s\n' target executions "exec/s" "rss MB" corpus result
for t in "${targets[@]}"; do
    if [ "$(cat "build-fuzz/logs/$t.rc" 2>/dev/null)" = 0 ]; then
        result=ok
    else
        result=FINDING
        failed+=("$t")
    fi
    log=build-fuzz/logs/$t.log
    stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -n 1; }
    printf '%-12s %12s %10s %8s %8s  %s\n' "$t" "$(stat number_of_executed_units)" \
        "$(stat average_exec_per_sec)" "$(stat peak_rss_mb)" \
        "$(find "build-fuzz/corpus/$t" -type f | wc -l)" "$result"
done
if [ ${#failed[@]} -gt 0 ]; then
    for t in "${failed[@]}"; do
        echo "--- $t: build-fuzz/logs/$t.log"
        grep -E "property does not hold|runtime error|ERROR: |SUMMARY|Test unit written" \
            "build-fuzz/logs/$t.log" | head -n 20
    done
    exit 1
fi
