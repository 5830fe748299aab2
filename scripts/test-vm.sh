#!/usr/bin/env bash
# Usage: scripts/test-vm.sh [ZIP]
#
# The VM lane: the tests of tests/vm/ run in a virtual machine with a real
# Linux kernel (scripts/with-vm.sh: the ALSA sequencer with "Midi Through"
# and four VirMIDI ports, uinput, evdev), inside a private headless desktop
# there (scripts/with-desktop.sh: Xvfb and a PulseAudio null sink); one boot
# runs them all (tests/vm/run_lane.sh). They use build/ (./test builds it)
# and, for the Windows program under Wine, the portable zip ZIP with the
# Wine prefix that scripts/windows.sh leaves (./test passes its zip). Without
# ZIP: the zip VELKARO_VM_ZIP names, else the newest
# build-windows/Velkaro-*-win64.zip; with none, the Wine test is skipped.
# The zip may be inside the clone or anywhere on this machine. Prints the
# lane's time at its end.
set -euo pipefail
cd "$(dirname "$0")/.."

for target in alsa_seq_tests evdev_uinput_tests velkaro velkaro-midi.so; do
    [ -e "build/$target" ] || { echo "test-vm: build/$target is missing: run ./test (or build it) first" >&2; exit 1; }
done
zip=${1:-${VELKARO_VM_ZIP:-}}
if [ -n "$zip" ]; then
    [ -f "$zip" ] || { echo "test-vm: $zip is missing: run scripts/windows.sh first" >&2; exit 1; }
    zip=$(realpath "$zip")
else
    zip=$(ls -t "$PWD"/build-windows/Velkaro-*-win64.zip 2>/dev/null | head -n 1 || true)
    [ -n "$zip" ] || echo "test-vm: no portable zip (scripts/windows.sh makes it): the Wine test is skipped" >&2
fi
args=()
[ -n "$zip" ] && args+=("$zip")
start=$(date +%s)
rc=0
scripts/with-vm.sh --timeout "${VELKARO_VM_TIMEOUT:-1500}" \
    scripts/with-desktop.sh tests/vm/run_lane.sh "$PWD/build" "${args[@]}" || rc=$?
echo "test-vm: the VM lane took $(($(date +%s) - start)) s (exit code $rc)"
exit "$rc"
