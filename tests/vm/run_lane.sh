#!/bin/bash
# Runs the VM lane's tests one after another; scripts/test-vm.sh runs it
# inside the VM, on the private desktop of scripts/with-desktop.sh.
#
#   run_lane.sh BUILD_DIR [ZIP]
#
# BUILD_DIR holds the Linux build (alsa_seq_tests, evdev_uinput_tests,
# velkaro and its velkaro-midi.so); ZIP is the Windows lane's portable zip,
# whose velkaro.exe runs under Wine (without it that test is skipped). The
# executables are run directly, not through ctest, whose listing of every
# test program of the build would take minutes under TCG. Ends with "vm lane: N passed, N failed, N skipped";
# the exit code is 0 when none failed.
set -u
build=${1:?usage: $0 BUILD_DIR [ZIP]}
zip=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
passed=0 failed=0 skipped=0 failures=()

run() {
    local name=$1 start rc
    shift
    echo "=== $name"
    start=$(date +%s)
    "$@"
    rc=$?
    case $rc in
        0) passed=$((passed + 1)); echo "=== $name: passed ($(($(date +%s) - start)) s)" ;;
        # In the VM the sequencer, VirMIDI and uinput are there: a test
        # that finds them missing has failed.
        77) failed=$((failed + 1)); failures+=("$name"); echo "=== $name: FAILED (skipped: the VM lacks what it needs)" ;;
        *) failed=$((failed + 1)); failures+=("$name"); echo "=== $name: FAILED (exit code $rc, $(($(date +%s) - start)) s)" ;;
    esac
}
gtest_run() {  # a GoogleTest program: exit 77 when it skipped every test
    local out rc
    out=$(mktemp)
    "$@" 2>&1 | grep -v -E "^(Cannot connect to server|jack server is not running|JackShmReadWritePtr)" | tee "$out"
    rc=${PIPESTATUS[0]}
    if [ "$rc" -eq 0 ] && ! grep -q '^\[  PASSED  \] [1-9]' "$out"; then rc=77; fi
    rm -f "$out"
    return "$rc"
}

run alsa_seq_tests gtest_run "$build/alsa_seq_tests"
run evdev_uinput_tests gtest_run "$build/evdev_uinput_tests"
run program_alsa_and_evdev "$here/program_test.sh" "$build/velkaro"
# The Windows program under Wine (minutes under TCG), with the portable zip.
if [ -n "$zip" ]; then
    run wine_program "$here/wine_program_test.sh" "$zip"
else
    echo "=== wine_program: skipped (no portable zip given: scripts/windows.sh makes it)"
    skipped=$((skipped + 1))
fi
[ ${#failures[@]} -eq 0 ] || echo "failed: ${failures[*]}"
echo "vm lane: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
