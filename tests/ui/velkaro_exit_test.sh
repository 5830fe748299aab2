#!/bin/bash
# Runs the real program and ends it the way a user would, then checks that
# the process ends with exit code 0.
#   velkaro_exit_test.sh VELKARO WAY
# WAY: esc       - Esc pressed on the desktop keyboard
#      ctrl-d    - the exit item's shortcut, in the window
#      nodisplay - no display at all: the program refuses with code 1
# The first two run on a private headless desktop (scripts/with-desktop.sh:
# Xvfb and a PulseAudio null sink) and press keys there with xdotool;
# without those tools the test is skipped (exit code 77).
set -u
velkaro=$1
way=$2
# shellcheck source=tests/support/desktop.sh
. "$(dirname "$0")/../support/desktop.sh"

if [ "$way" = nodisplay ]; then
    err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$velkaro" 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -eq 1 ] || { echo "exit code $rc, expected 1"; exit 1; }
    [ "$err" = "velkaro: no graphical display (DISPLAY is not set)" ] ||
        { echo "unexpected message: $err"; exit 1; }
    exit 0
fi

need_tools xdotool
on_private_desktop "$@"

# On the private desktop.
log=$work/log
show_log "$log" velkaro
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
}

"$velkaro" >"$log" 2>&1 &
app_pid=$!

wid=$(program_window)
[ -n "$wid" ] || fail "the window did not appear"
# The keyboard loop starts right after the window is shown.
sleep 1

case "$way" in
    esc)
        xdotool key Escape
        ;;
    ctrl-d)
        xdotool windowfocus --sync "$wid"
        xdotool key --clearmodifiers ctrl+d
        ;;
    *)
        echo "unknown way $way"; exit 2
        ;;
esac

# Wait for the end; a program that stays up fails the test.
ended_with "$app_pid" "$way"
rc=$?
app_pid=
[ "$rc" -eq 0 ] || fail "exit code $rc"
# The device was opened (no "device busy" path): the window stayed up until the key.
exit 0
