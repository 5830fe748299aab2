#!/bin/bash
# The program on a Wayland session: a headless sway beside Xvfb and a
# PulseAudio null sink (scripts/with-desktop.sh with VELKARO_DESKTOP_WAYLAND=1).
#
#   wayland_session_test.sh VELKARO
#
# Started as on a Wayland desktop (WAYLAND_DISPLAY and XDG_SESSION_TYPE set,
# DISPLAY too, no QT_QPA_PLATFORM), Qt's own choice makes the window a native
# Wayland client (sway lists it as an xdg_shell window, not an X11 one).
# The kernel's keyboards cannot be read here, so the keyboard plays from the
# window's own key events: keys typed while another workspace is in front
# stay silent, a physical "Z" typed into the focused window sounds on the
# null sink, and Esc typed into it ends the program with exit code 0.
#
# wtype gives the keys it types key codes of its own, in the order the keys
# first appear on its command line, and the program reads keys by their
# position (the key code). So the first 43 distinct keys below are typed
# where nothing listens, which puts "z" at code 44, the position of Z on a PC
# keyboard; a lone "Escape" gets code 1, the position of Esc.
#
# Without the tools it needs the test is skipped (exit code 77).
set -u
target=${1:-}
skip=77
here=$(cd "$(dirname "$0")" && pwd)
[ -n "$target" ] || { echo "usage: $0 VELKARO" >&2; exit 2; }

if [ "${VELKARO_WAYLAND_TEST_DESKTOP:-}" != 1 ]; then
    for tool in Xvfb xauth xdpyinfo pulseaudio pactl parec sway swaymsg setpriv wtype od awk; do
        command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: skipped"; exit $skip; }
    done
    if ! ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1; then
        echo "Qt's Wayland platform (qt6-wayland) missing: skipped"
        exit $skip
    fi
    VELKARO_WAYLAND_TEST_DESKTOP=1 VELKARO_DESKTOP_WAYLAND=1 \
        exec "$here/../../scripts/with-desktop.sh" "$0" "$@"
fi

# ---- On the private desktop. ---------------------------------------------
work=$(mktemp -d)
app_pid=
rec_pid=
cleanup() {
    [ -n "$rec_pid" ] && kill "$rec_pid" 2>/dev/null
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    [ -f "$work/app.log" ] && sed 's/^/  velkaro: /' "$work/app.log"
    exit 1
}

# shellcheck source=tests/ui/null_sink.sh
. "$here/null_sink.sh"

type_keys() { WAYLAND_DISPLAY="$VELKARO_WAYLAND_DISPLAY" wtype "$@"; }

# Everything the null sink plays, for the whole run.
start_sink_recording

# In the sanitizer lane, leaks are told with whole stacks: Mesa's EGL, which
# Qt's Wayland platform sets up, has no frame pointers, and only a whole
# stack names it for the lane's suppressions.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"
fi
# As a Wayland desktop starts a program: the session's variables, Qt's
# default platform.
env -u QT_QPA_PLATFORM WAYLAND_DISPLAY="$VELKARO_WAYLAND_DISPLAY" XDG_SESSION_TYPE=wayland \
    "$target" >"$work/app.log" 2>&1 </dev/null &
app_pid=$!

tree() { swaymsg -t get_tree 2>/dev/null; }
# The program's window as sway lists it: its app id and shell, and whether
# it has the focus.
window_listed() {
    tree | awk '
        /"focused":/ {focused = ($2 ~ /true/)}
        /"name": "Velkaro v1\.6"/ {titled = 1}
        /"app_id": "velkaro"/ && titled {app = 1}
        /"shell": "xdg_shell"/ && app && titled {print (focused ? "focused" : "listed"); exit}'
}
shown() { [ -n "$(window_listed)" ]; }
focused() { [ "$(window_listed)" = focused ]; }
wait_for shown || { tree | head -50; fail "no xdg_shell window of the program"; }
wait_for focused || fail "the window did not get the focus"
echo "the window is a native Wayland client (xdg_shell) and has the focus"

# Another workspace in front: what is typed there reaches no window of ours.
swaymsg workspace 2 >/dev/null || fail "swaymsg could not switch workspaces"
before=$(recorded)
(
    sleep 1.5
    swaymsg '[app_id="velkaro"] focus' >/dev/null
) &
focus_pid=$!
type_keys 'abcdefghijklmnopqrstuvwxy0123456789,./;[]-=' -s 2500 -P z -s 400 -p z ||
    fail "wtype could not type"
wait "$focus_pid"
after_z=$(($(recorded) + 16000))
wait_recorded "$after_z"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended while keys were typed elsewhere"
focused || fail "the window did not get the focus back"

# The recording from the start of typing; the letters went elsewhere, so
# the first 1.4 s (the switch back takes 1.5 s) must be quiet.
quiet_until=$((before + 44800))
peak_elsewhere=$(peak_between "$before" "$quiet_until")
peak_z=$(peak_between "$quiet_until" "$after_z")
echo "typed on another workspace: peak $peak_elsewhere; Z typed into the window: peak $peak_z"
[ "$peak_elsewhere" -lt 50 ] || fail "keys typed into another workspace sounded"
[ "$peak_z" -ge 1000 ] || fail "Z typed into the window did not sound"

# Esc typed into the window ends the program cleanly.
# Each wtype is a keyboard of its own, which the window only hears once it
# has taken the seat's new keyboard: it waits a little before typing.
type_keys -s 500 -k Escape || fail "wtype could not type Esc"
i=0
while kill -0 "$app_pid" 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 100 ] && fail "Esc did not end the program"
    sleep 0.1
done
wait "$app_pid"
rc=$?
app_pid=
[ "$rc" -eq 0 ] || fail "exit code $rc"
echo "Esc ended the program with exit code 0"
exit 0
