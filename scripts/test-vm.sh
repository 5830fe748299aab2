#!/usr/bin/env bash
# Usage: scripts/test-vm.sh [CTEST-ARG...]
#
# The VM lane: the tests labelled "vm" of build/ (built by ./test) run in a
# virtual machine with a real Linux kernel (scripts/with-vm.sh: the ALSA
# sequencer with "Midi Through" and four VirMIDI ports, uinput, evdev),
# inside a private headless desktop there (scripts/with-desktop.sh: Xvfb and
# a PulseAudio null sink). One boot runs them all. Arguments go to ctest
# (for instance -R PATTERN). Prints the lane's time at its end.
set -euo pipefail
cd "$(dirname "$0")/.."

[ -d build ] || { echo "test-vm: build/ is missing: run ./test (or build it) first" >&2; exit 1; }
start=$(date +%s)
no_tests=(--no-tests=error)
[ $# -gt 0 ] && no_tests=()
rc=0
scripts/with-vm.sh --timeout "${VELKARO_VM_TIMEOUT:-1500}" \
    scripts/with-desktop.sh ctest --test-dir build -L '^vm$' --output-on-failure \
    "${no_tests[@]}" --timeout 300 "$@" || rc=$?
echo "test-vm: the VM lane took $(($(date +%s) - start)) s (exit code $rc)"
exit "$rc"
