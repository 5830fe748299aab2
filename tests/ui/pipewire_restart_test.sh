#!/bin/bash
# The real program on a PipeWire desktop (a private PipeWire session,
# scripts/pipewire-session.sh, beside the private X server):
#   1. Z held down sounds, through the program's native PipeWire stream (no
#      stream of pipewire-pulse's own is made for it);
#   2. every audio server is killed (SIGKILL) while the note sounds: the
#      program runs on;
#   3. the session is started again in the same folders: the next press of
#      Z sounds, again natively;
#   4. Esc ends the program with code 0.
#   pipewire_restart_test.sh VELKARO
# Without the tools it needs it is skipped (exit code 77).
set -u
velkaro=$1
# shellcheck source=tests/support/desktop.sh
. "$(dirname "$0")/../support/desktop.sh"
session_script="$here/../../scripts/pipewire-session.sh"
need_tools pipewire wireplumber pipewire-pulse pw-cli parec od awk xdotool
on_private_desktop "$@"

# On the private desktop; its PulseAudio daemon is not used.
export XDG_DATA_HOME="$work/data"
log="$work/log"
app_pid=
rec_pid=
session_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$rec_pid" ] && kill "$rec_pid" 2>/dev/null
    [ -n "$session_pid" ] && kill "$session_pid" 2>/dev/null && wait "$session_pid" 2>/dev/null
}
show_log "$log" velkaro
show_log "$work/session.log" session

# Starts the session (again) in the same folders and points this shell's
# clients at it.
start_session() {
    rm -f "$work/ready"
    "$session_script" --runtime-dir "$work/runtime" --ready-file "$work/ready" "$work/pipewire" \
        >/dev/null 2>>"$work/session.log" </dev/null &
    session_pid=$!
    session_ready() {
        [ -f "$work/ready" ] && return 0
        kill -0 "$session_pid" 2>/dev/null || fail "the PipeWire session ended as it started"
        return 1
    }
    wait_for session_ready || fail "the PipeWire session did not start"
    while IFS='=' read -r name value; do
        case "$name" in
            PIPEWIRE_RUNTIME_DIR | PIPEWIRE_REMOTE | PULSE_SERVER) export "$name=$value" ;;
            VELKARO_AUDIO_PIDS) servers=$value ;;
        esac
    done <"$work/ready"
}

# The program's stream is its own PipeWire node, not one pipewire-pulse
# made for a PulseAudio client.
plays_natively() {
    local inputs
    inputs=$(pactl list sink-inputs 2>/dev/null)
    grep -q 'node.name = "velkaro"' <<<"$inputs" && ! grep -q 'client.api = "pipewire-pulse"' <<<"$inputs"
}

# Z held for a moment sounds at the null sink.
press_sounds() {
    start_sink_recording
    local from
    from=$(recorded)
    xdotool keydown z
    wait_recorded $((from + 16000)) # half a second at 16 kHz, 16-bit
    local peak
    peak=$(peak_since "$from")
    plays_natively || fail "$1: the program does not play through its own PipeWire stream"
    xdotool keyup z
    kill "$rec_pid" 2>/dev/null
    wait "$rec_pid" 2>/dev/null
    rec_pid=
    [ "$peak" -gt 1000 ] || fail "$1: Z held down is not heard (peak $peak)"
}

mkdir -m 700 "$work/runtime"
start_session
start_program "$velkaro" "$log"

press_sounds "before the servers are killed"

# Killed mid-note, as in a crash.
start_sink_recording
xdotool keydown z
sleep 0.3
# shellcheck disable=SC2086 # the pids are separate words
kill -KILL $servers
wait "$session_pid" 2>/dev/null
session_pid=
sleep 0.5
xdotool keyup z
kill "$rec_pid" 2>/dev/null
rec_pid=
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "the program ended when its audio server was killed"

start_session
press_sounds "after the session was started again"

xdotool key Escape
ended_with "$app_pid" "Esc"
rc=$?
app_pid=
[ "$rc" -eq 0 ] || fail "the program ended with code $rc"
echo "PASS"
