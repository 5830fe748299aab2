#!/bin/bash
# The tray and the desktop-wide keyboard on a private headless desktop with a
# notification area (the tray host trayer beside Xvfb and a PulseAudio null
# sink, see scripts/with-desktop.sh).
#
#   background_catch_test.sh tray-tests UI_TESTS
#       The window tests of the tray icon, which need a notification area
#       (they are skipped elsewhere), run with one.
#   background_catch_test.sh program VELKARO
#       The real program: hidden into the tray from the icon's menu, it
#       still plays physical "Z" pressed on the desktop (heard on the null
#       sink); with key catching switched off in the icon's menu "Z" stays
#       silent, hidden or shown; switched on again it plays; Esc ends the
#       program, hidden in the tray, with exit code 0.
#
# Without the tools it needs the test is skipped (exit code 77).
set -u
mode=${1:-}
target=${2:-}
# shellcheck source=tests/support/desktop.sh
. "$(dirname "$0")/../support/desktop.sh"

case "$mode" in
    tray-tests | program) ;;
    *) echo "usage: $0 tray-tests UI_TESTS | program VELKARO" >&2; exit 2 ;;
esac

need_tools xwininfo parec xdotool trayer od awk comm
on_private_desktop "$@"

# ---- On the private desktop. ---------------------------------------------
tray_pid=
app_pid=
rec_pid=
cleanup() {
    [ -n "$rec_pid" ] && kill "$rec_pid" 2>/dev/null
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$tray_pid" ] && kill "$tray_pid" 2>/dev/null
    xdotool keyup z 2>/dev/null
}
show_log "$work/app.log" velkaro

# The notification area: trayer's panel, once it holds the tray.
trayer --edge top --align right --widthtype request --height 24 --transparent false \
    >"$work/trayer.log" 2>&1 </dev/null &
tray_pid=$!
tray_up() { xwininfo -root -tree 2>/dev/null | grep -q '"panel": ("panel" "trayer")'; }
wait_for tray_up || { cat "$work/trayer.log"; fail "the tray host did not start"; }

if [ "$mode" = tray-tests ]; then
    VELKARO_EXPECT_TRAY=1 "$target" --gtest_filter='TrayMenu.*:TrayWithArea.*'
    exit $?
fi

# ---- The real program. ------------------------------------------------------
"$target" >"$work/app.log" 2>&1 </dev/null &
app_pid=$!

wid=$(program_window)
[ -n "$wid" ] || fail "the window did not appear"

# The program's icon: its window, embedded in the tray's panel.
icon_window() {
    xwininfo -root -tree | awk '/"Velkaro": \("velkaro" "Velkaro"\)/ {print $1; exit}'
}
icon=
find_icon() { icon=$(icon_window); [ -n "$icon" ]; }
wait_for find_icon || fail "no icon in the tray"

map_state() { xwininfo -id "$wid" 2>/dev/null | awk '/Map State:/ {print $3}'; }
window_hidden() { [ "$(map_state)" = IsUnMapped ]; }
window_shown() { [ "$(map_state)" = IsViewable ]; }

# Opens the icon's menu with the right button and picks its Nth shown item
# with the arrow keys (Down and Return are not note keys).
shown_windows() { xdotool search --onlyvisible --class '^velkaro$' 2>/dev/null | sort; }
menu_pick() {
    local n=$1 i before popup=
    before=$(shown_windows)
    menu_open() {
        popup=$(comm -13 <(echo "$before") <(shown_windows) | grep -vx "$wid" | head -n 1)
        [ -n "$popup" ]
    }
    menu_closed() { ! xwininfo -id "$popup" 2>/dev/null | grep -q IsViewable; }
    # A click the loaded machine lost (the panel still laying the icon out)
    # is clicked again.
    for ((i = 0; i < 3; i++)); do
        xdotool mousemove --window "$icon" 10 10 click 3
        wait_for menu_open && break
    done
    menu_open || fail "the icon's menu did not open"
    # The menu opens under the pointer; moved off it, no item is under the
    # pointer and the first Down picks the first item.
    xdotool mousemove 640 900
    sleep 0.3
    for ((i = 0; i < n; i++)); do xdotool key Down; done
    xdotool key Return
    wait_for menu_closed || fail "the icon's menu did not close"
}

# Everything the null sink plays, for the whole run.
start_sink_recording
# The loudest sample heard from pressing physical "Z" for 0.4 s on the
# desktop to half a second after its release.
peak_while_z() {
    local start end
    start=$(($(recorded) / 2 * 2))
    xdotool keydown z
    sleep 0.4
    xdotool keyup z
    end=$(($(recorded) / 2 * 2 + 16000))
    wait_recorded "$end"
    peak_between "$start" "$end"
}
# True when the next 0.3 s on the sink are quiet (a note's tail has died away).
sink_quiet() {
    local start
    start=$(($(recorded) / 2 * 2))
    wait_recorded $((start + 9600))
    [ "$(peak_between "$start" $((start + 9600)))" -lt 50 ]
}

loud=1000

# To begin with, the window shown and catching on: Z sounds.
start=$(($(recorded) / 2 * 2))
xdotool keydown z
sleep 0.4
xdotool keyup z
heard() { [ "$(peak_between "$start" $(($(recorded) / 2 * 2)))" -ge "$loud" ]; }
wait_for heard || fail "Z did not sound with the window shown"
echo "shown, catching on: Z heard"
wait_for sink_quiet || fail "the sink is not quiet"

# Hidden into the tray from the menu ("Спрятать в трей", the first item).
menu_pick 1
wait_for window_hidden || fail "the window was not hidden into the tray"
wait_for sink_quiet || fail "the sink is not quiet"
peak=$(peak_while_z)
echo "hidden, catching on: peak $peak"
[ "$peak" -ge "$loud" ] || fail "Z did not sound while the window was hidden"

# Catching off: N17 "Восстановить" is first now, N19 second.
menu_pick 2
wait_for sink_quiet || fail "the sink does not get quiet"
peak=$(peak_while_z)
echo "hidden, catching off: peak $peak"
[ "$peak" -lt 50 ] || fail "Z sounded with key catching off"
window_hidden || fail "the window came back by itself"

# Restored from the menu: still no PC key plays.
menu_pick 1
wait_for window_shown || fail "N17 did not restore the window"
sleep 0.3
peak=$(peak_while_z)
echo "shown, catching off: peak $peak"
[ "$peak" -lt 50 ] || fail "Z sounded with key catching off"

# Catching on again (N18 is first now, N19 second): Z plays.
menu_pick 2
wait_for sink_quiet || fail "the sink is not quiet"
peak=$(peak_while_z)
echo "shown, catching on: peak $peak"
[ "$peak" -ge "$loud" ] || fail "Z did not sound after catching was switched on again"

# Hidden again, catching off; Esc on the desktop ends the program.
menu_pick 1
wait_for window_hidden || fail "the window was not hidden again"
menu_pick 2
sleep 0.3
xdotool key Escape
ended_with "$app_pid" "Esc on the desktop"
rc=$?
app_pid=
[ "$rc" -eq 0 ] || fail "exit code $rc"
echo "Esc ended the hidden program with exit code 0"
exit 0
