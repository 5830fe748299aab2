#!/bin/sh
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
skip=77
here=$(cd "$(dirname "$0")" && pwd)

if [ "$way" = nodisplay ]; then
    err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$velkaro" 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -eq 1 ] || { echo "exit code $rc, expected 1"; exit 1; }
    [ "$err" = "velkaro: no graphical display (DISPLAY is not set)" ] ||
        { echo "unexpected message: $err"; exit 1; }
    exit 0
fi

if [ "${VELKARO_EXIT_TEST_DESKTOP:-}" != 1 ]; then
    for tool in Xvfb xauth xdpyinfo pulseaudio pactl xdotool; do
        command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: skipped"; exit $skip; }
    done
    VELKARO_EXIT_TEST_DESKTOP=1 exec "$here/../../scripts/with-desktop.sh" "$0" "$@"
fi

# On the private desktop.
log=$(mktemp)
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    rm -f "$log"
}
trap cleanup EXIT

"$velkaro" >"$log" 2>&1 &
app_pid=$!

wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Velkaro v1\.6$' | head -n 1)
[ -n "$wid" ] || { echo "the window did not appear"; cat "$log"; exit 1; }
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
i=0
while kill -0 "$app_pid" 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 300 ]; then
        echo "the program did not end"; cat "$log"; exit 1
    fi
    sleep 0.1
done
wait "$app_pid"
rc=$?
app_pid=
[ "$rc" -eq 0 ] || { echo "exit code $rc"; cat "$log"; exit 1; }
# The device was opened (no "device busy" path): the window stayed up until the key.
exit 0
