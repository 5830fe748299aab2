#!/usr/bin/env bash
# Builds Velkaro and all its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ (g++, VELKARO_SANITIZE=ON) and
# runs every test on a private headless desktop (scripts/with-desktop.sh).
# Any sanitizer report fails the test it comes from. Arguments go to ctest
# (for instance -R PATTERN). The tests run four at a time unless
# CTEST_PARALLEL_LEVEL says otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-4}

scripts/install-deps.sh --test
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKARO_SANITIZE=ON \
    -DVELKARO_TESTS=ON -DVELKARO_BENCH=OFF

# Leaks that belong to the libraries under the program, not to it, are
# listed in the suppressions file with the reason for each.
supp="$PWD/tests/robust/lsan.supp"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

cmake --build build-asan -j "${VELKARO_JOBS:-$(nproc)}"
scripts/with-desktop.sh ctest --test-dir build-asan --output-on-failure --no-tests=error --timeout 900 "$@"
