#!/bin/bash
# Runs one test program of the Windows lane under Wine (the lane's
# CMAKE_CROSSCOMPILING_EMULATOR): wine-test.sh PROGRAM.exe ARGUMENTS...
#
# Now and then (two in some 1,300 runs of the lane's tests here) Wine ends a
# program at once, before it has printed a line and with no word of why,
# whatever program it is. Such a start, and only such a one, is made again,
# twice at most, saying so on standard error: a program that has printed
# anything has run, and its status stands.
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for attempt in 1 2 3; do
    wine "$@" 2>&1 | tee "$log"
    rc=${PIPESTATUS[0]}
    if [ "$rc" -eq 0 ] || [ -s "$log" ]; then
        exit "$rc"
    fi
    echo "wine-test.sh: Wine ended $1 at once with status $rc and no output (start $attempt of 3)" >&2
done
exit "$rc"
