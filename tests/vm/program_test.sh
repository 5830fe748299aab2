#!/bin/bash
# The whole program on a real ALSA sequencer and the kernel's keyboards (the
# VM lane, scripts/test-vm.sh), on the private desktop of
# scripts/with-desktop.sh inside the VM; what reaches "Midi Through" is
# read by aseqdump, a second sequencer client.
#
#   program_test.sh VELKARO
#
#  1. With "Midi Through" chosen in "Синтезатор" → "Устройство вывода"
#     (by the keyboard, as a user may: Alt, arrows, Return), Z sends note-on
#     60 velocity 127 and its note-off; `aconnect -l` shows the own port.
#  2. With "Midi Through" also chosen in "Устройство ввода", one Z gives one
#     note-on and one note-off at the port, the warning "Петля MIDI" names
#     the loop, nothing more reaches the port afterwards, and Esc ends it
#     with code 0.
#  3. Started in a session where it reads the kernel's keyboards
#     (XDG_SESSION_TYPE=wayland: the program takes the X server for
#     XWayland), Z on a uinput keyboard plays note 60 on "Midi Through"
#     while another window has the focus.
#
# Skipped (exit code 77) without /dev/snd/seq, /dev/uinput or the tools.
set -u
app=${1:?usage: $0 VELKARO}
wait_limit=60 # TCG is slow
# shellcheck source=tests/support/desktop.sh
. "$(dirname "$0")/../support/desktop.sh"

[ -e /dev/snd/seq ] || skip "no ALSA sequencer here (the VM lane has one)"
need_tools aseqdump aconnect xdotool xwininfo stdbuf python3
need_display

app_pid=
dump_pid=
kbd_pid=
other_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$dump_pid" ] && kill -INT "$dump_pid" 2>/dev/null
    [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null
    [ -n "$kbd_pid" ] && { exec 3>&-; wait "$kbd_pid" 2>/dev/null; }
}
show_log "$work/app.log" velkaro
show_log "$work/dump.log" aseqdump

through=$(aconnect -o | sed -n "s/^client \([0-9]*\): 'Midi Through'.*/\1/p" | head -n 1)
[ -n "$through" ] || fail "no Midi Through client"
stdbuf -oL aseqdump -p "$through:0" > "$work/dump.log" 2>&1 &
dump_pid=$!
wait_for grep -q "Waiting for data" "$work/dump.log" || fail "aseqdump did not start"

note_ons() { grep -cE "Note on +0, note 60, velocity [1-9]" "$work/dump.log"; }
# A note-off of 60: "Note off" or a note-on of velocity 0.
note_offs() { grep -cE "Note off +0, note 60|Note on +0, note 60, velocity 0\b" "$work/dump.log"; }
events() { grep -cE "Note|Control|Program|Pitch" "$work/dump.log"; }

start_app() {
    VELKARO_PRINT_MENUS=1 "$@" > "$work/app.log" 2>&1 < /dev/null &
    app_pid=$!
    wid=$(program_window)
    [ -n "$wid" ] || fail "the window did not appear"
    xdotool windowfocus --sync "$wid" 2>/dev/null
    sleep 1
}

# "Midi Through" in "Синтезатор" → submenu $1, by the keyboard, found by
# the texts the program prints of its menus.
choose_through() {
    open_submenu "$1"
    choose_item_like "$1" "^Midi Throu"
}

press_z() {
    xdotool keydown z
    sleep 0.4
    xdotool keyup z
}

# ---- 1. The output ----------------------------------------------------------
start_app "$app"
choose_through "Устройство вывода"
press_z
offs_at_least() { [ "$(note_offs)" -ge "$1" ]; }
wait_for offs_at_least 1 || fail "Z did not reach Midi Through (note-on and note-off)"
[ "$(note_ons)" -eq 1 ] || fail "not one note-on for Z"
grep -qE "Note on +0, note 60, velocity 127" "$work/dump.log" || fail "Z's note-on is not note 60 velocity 127"
echo "output Midi Through: Z gave note-on 60 velocity 127 and its note-off"
aconnect -l | grep -q "'Velkaro" || fail "aconnect -l does not show the own port"
echo "own port seen by aconnect -l"

# ---- 2. No feedback ----------------------------------------------------------
choose_through "Устройство ввода"
press_z
wait_for xdotool search --onlyvisible --name '^Петля MIDI$' > /dev/null \
    || fail "no warning \"Петля MIDI\" after Z with Midi Through on both sides"
sleep 2
[ "$(note_ons)" -eq 2 ] || fail "$(note_ons) note-ons in all instead of 2: the loop went round"
[ "$(note_offs)" -eq 2 ] || fail "$(note_offs) note-offs in all instead of 2"
# Idle afterwards: nothing more reaches the port (the processor time it
# took is printed, for the record: no timing is asserted under TCG).
before=$(events)
ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }
t0=$(ticks)
sleep 3
t1=$(ticks)
[ "$(events)" -eq "$before" ] || fail "events still reach Midi Through after the loop was broken"
echo "input and output on Midi Through: one note-on, one note-off, \"Петля MIDI\" shown, no event after (processor: $((t1 - t0)) ticks of 10 ms in 3 s)"
xdotool key Return  # the warning goes
sleep 1
xdotool windowfocus --sync "$wid" 2>/dev/null
xdotool key Escape
wait "$app_pid"
rc=$?
app_pid=
[ "$rc" -eq 0 ] || fail "Esc ended the program with code $rc"
echo "Esc ended the program with code 0"

# ---- 3. The kernel's keyboards ---------------------------------------------
[ -w /dev/uinput ] || { echo "no /dev/uinput: the keyboard part skipped"; exit 0; }
exec 3> >(exec python3 "$here/uinput_keyboard.py" > "$work/kbd.log" 2>&1)
kbd_pid=$!
wait_for grep -q ready "$work/kbd.log" || fail "no uinput keyboard: $(cat "$work/kbd.log")"
ons_before=$(note_ons)
offs_before=$(note_offs)
start_app env XDG_SESSION_TYPE=wayland "$app"
choose_through "Устройство вывода"
# Another program's window in front.
xmessage -geometry 300x100+0+0 "another window" > /dev/null 2>&1 &
other_pid=$!
other=$(program_window '^xmessage$')
[ -n "$other" ] || fail "the other window did not appear"
xdotool windowfocus --sync "$other"
[ "$(xdotool getwindowfocus)" = "$other" ] || fail "the other window has no focus"
echo "down z" >&3
sleep 0.4
echo "up z" >&3
wait_for offs_at_least $((offs_before + 1)) \
    || fail "Z on the uinput keyboard did not reach Midi Through with another window in front"
[ "$(note_ons)" -eq $((ons_before + 1)) ] || fail "not one note-on for Z on the uinput keyboard"
echo "uinput keyboard, another window focused: Z gave note 60 on Midi Through"
kill "$other_pid" 2>/dev/null
other_pid=
xdotool windowfocus --sync "$wid" 2>/dev/null
echo "down 1" >&3  # Esc
echo "up 1" >&3
ended_with "$app_pid" "Esc on the uinput keyboard"
rc=$?
app_pid=
[ "$rc" -eq 0 ] || fail "Esc ended the program with code $rc"
echo "PASSED"
