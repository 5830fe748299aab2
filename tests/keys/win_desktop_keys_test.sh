#!/usr/bin/env bash
# Usage: win_desktop_keys_test.sh CHECK.exe
# Runs the Windows key-source check under Wine with Wine's Notepad in front,
# and types "z" into Notepad with XTest once the check is ready. Needs an X
# display, xdotool and Wine (exit 77 without them).
set -u
check=$1
# shellcheck source=tests/support/desktop.sh
. "$(dirname "$0")/../support/desktop.sh"
need_tools wine xdotool
need_display

notepad_pid=""
check_pid=""
cleanup() {
    [ -n "$check_pid" ] && kill "$check_pid" 2>/dev/null
    [ -n "$notepad_pid" ] && kill "$notepad_pid" 2>/dev/null
    wait 2>/dev/null
}

wine notepad >/dev/null 2>&1 &
notepad_pid=$!
window=$(program_window "Notepad|Блокнот")
[ -n "$window" ] || { echo "Notepad did not show a window"; exit 1; }

wine "$check" >"$work/out" 2>&1 &
check_pid=$!
check_ready() { grep -q ready "$work/out" || ! kill -0 "$check_pid" 2>/dev/null; }
wait_for check_ready
grep -q ready "$work/out" || { cat "$work/out"; echo "the check did not start"; exit 1; }

xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 0.3
xdotool key --delay 100 z
wait "$check_pid"
rc=$?
check_pid=""
cat "$work/out"
exit $rc
