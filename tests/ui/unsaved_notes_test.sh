#!/bin/bash
# The real program keeps a recorded melody through the ways it can end:
#   1. a melody is recorded from the desktop keyboard, then the program is
#      killed (SIGKILL); its recovery file stays;
#   2. the next start offers it with F12, and after F12 that run's file holds
#      the same bytes (the earlier one is gone); SIGTERM ends it with code 0
#      and the file stays;
#   3. the next start restores it again; Esc pressed in another client's
#      window ends it with code 0, and the file stays;
#   4. the next start restores it; with recording on, "qwerty" typed into
#      the save dialog (F10) and Esc leave the program running, the null
#      sink silent and the list as it was; then it saves the list with F10
#      and ends with Esc: nothing is left to restore, and the saved file holds
#      the melody.
#   unsaved_notes_test.sh VELKARO
# Runs on a private headless desktop (scripts/with-desktop.sh); without the
# tools it needs it is skipped (exit code 77).
set -u
velkaro=$1
# shellcheck source=tests/support/desktop.sh
. "$(dirname "$0")/../support/desktop.sh"
need_tools parec od awk xdotool xmessage cmp
on_private_desktop "$@"

# On the private desktop.
export XDG_DATA_HOME="$work/data"
folder="$XDG_DATA_HOME/Velkaro/unsaved"
log="$work/log"
app_pid=
other_pid=
rec_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$rec_pid" ] && kill "$rec_pid" 2>/dev/null
    [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null
}
show_log "$log" velkaro
show_log "$work/folder.log" "recovery folder"
on_failure() { ls -la "$folder" >"$work/folder.log" 2>&1; }

start() { start_program "$velkaro" "$log"; }
# Waits for the program's end; its exit code must be 0.
ended() {
    local rc
    ended_with "$app_pid" "$1"
    rc=$?
    app_pid=
    [ "$rc" -eq 0 ] || fail "exit code $rc ($1)"
}
files() { ls "$folder"/unsaved-*.txt 2>/dev/null; }
# Waits until exactly one recovery file is there, other than $1.
one_file_besides() {
    local f
    found() {
        f=$(files)
        [ "$(printf '%s\n' "$f" | grep -c .)" = 1 ] && [ "$f" != "$1" ]
    }
    wait_for found "$1" && echo "$f"
}
restore() {
    xdotool key F12
    file=$(one_file_besides "$1") || fail "F12 left $(files | tr '\n' ' ') after $1"
    # Written as soon as the list took the entries.
    cmp -s "$file" "$work/melody" || fail "restored file differs: $(cat -A "$file")"
}

# Everything the null sink plays, for the whole run.
start_sink_recording

# 1. Record, then lose the program.
start
xdotool key --clearmodifiers ctrl+a
for key in z x c v b n m; do
    xdotool keydown "$key"
    sleep 0.06
    xdotool keyup "$key"
    sleep 0.04
done
xdotool keydown Shift_L
sleep 0.1
xdotool keyup Shift_L
# On disk a second after the change at most; on a busy machine later.
on_disk() {
    file=$(files)
    [ "$(printf '%s\n' "$file" | grep -c .)" = 1 ] && [ "$(tail -n +2 "$file" | grep -c .)" = 8 ]
}
wait_for on_disk || fail "recording left '$file': $(cat -A "$file" 2>/dev/null)"
cp "$file" "$work/melody"
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=
[ "$(files)" = "$file" ] || fail "the killed run's file is gone"

# 2. F12 at the next start; SIGTERM keeps the file.
start
restore "$file"
kill -TERM "$app_pid"
ended SIGTERM
cmp -s "$file" "$work/melody" || fail "SIGTERM lost the melody"

# 3. Esc from another client's window keeps it too.
start
restore "$file"
xmessage -name velkaro-other "another application" &
other_pid=$!
other=$(timeout 30 xdotool search --sync --onlyvisible --name '^velkaro-other$' | head -n 1)
[ -n "$other" ] || fail "the other window did not appear"
xdotool windowfocus --sync "$other"
xdotool key Escape
ended "Esc in another window"
kill "$other_pid" 2>/dev/null
other_pid=
cmp -s "$file" "$work/melody" || fail "Esc lost the melody"

# 4. Restored; a name typed into the save dialog and Esc change nothing.
start
restore "$file"
xdotool key --clearmodifiers ctrl+a
sleep 0.5
quiet=$(recorded)
xdotool key F10
sleep 1
xdotool type --delay 40 qwerty
sleep 0.3
xdotool key Escape
sleep 1.5
kill -0 "$app_pid" 2>/dev/null || fail "Esc in the save dialog ended the program"
peak=$(peak_since "$quiet")
[ "$peak" -lt 50 ] || fail "keys typed into the save dialog sounded (peak $peak)"
cmp -s "$file" "$work/melody" || fail "keys typed into the save dialog changed the list"
# Saved with F10: nothing is left to restore. (Without a window manager the
# focus does not come back by itself when a dialog closes.)
xdotool windowfocus --sync "$wid"
xdotool key F10
sleep 1
xdotool type --delay 30 "$work/song.txt"
sleep 0.3
xdotool key Return
sleep 1
xdotool key Escape
ended "Esc after F10"
[ -z "$(files)" ] || fail "a saved list left $(files)"
tail -n +2 "$work/melody" | cmp -s - "$work/song.txt" || fail "the saved file differs"
exit 0
