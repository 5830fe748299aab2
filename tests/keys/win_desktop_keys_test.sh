#!/usr/bin/env bash
# Usage: win_desktop_keys_test.sh CHECK.exe
# Runs the Windows key-source check under Wine with Wine's Notepad in front,
# and types "z" into Notepad with XTest once the check is ready. Needs an X
# display, xdotool and Wine (exit 77 without them).
set -u
check=$1
for tool in wine xdotool; do
    command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "no X display"; exit 77; }

work=$(mktemp -d)
notepad_pid=""
check_pid=""
cleanup() {
    [ -n "$check_pid" ] && kill "$check_pid" 2>/dev/null
    [ -n "$notepad_pid" ] && kill "$notepad_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

wine notepad >/dev/null 2>&1 &
notepad_pid=$!
window=$(xdotool search --sync --onlyvisible --name "Notepad|Блокнот" 2>/dev/null | head -1)
[ -n "$window" ] || { echo "Notepad did not show a window"; exit 1; }

wine "$check" >"$work/out" 2>&1 &
check_pid=$!
for ((i = 0; i < 300; i++)); do
    grep -q ready "$work/out" && break
    kill -0 "$check_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q ready "$work/out" || { cat "$work/out"; echo "the check did not start"; exit 1; }

xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 0.3
xdotool key --delay 100 z
wait "$check_pid"
rc=$?
check_pid=""
cat "$work/out"
exit $rc
