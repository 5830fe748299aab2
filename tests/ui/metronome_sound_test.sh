#!/bin/bash
# The real program's metronome, heard at the audio server:
#   1. the file-tempo slider moved to 90 with the keys, then Ctrl+F8: the
#      clicks reach the null sink 666.7 ms apart (within 1 ms), timed by the
#      sink's own frames;
#   2. Ctrl+A with the metronome on counts in one bar: Z played during it
#      sounds and is not recorded, X played once the bar is over is, and no
#      click enters the list (the recovery file holds X's entry alone);
#   3. Esc ends the program with code 0.
#   metronome_sound_test.sh VELKARO
# Runs on a private headless desktop (scripts/with-desktop.sh) with
# PipeWire, whose null sink's monitor keeps the server's time frame for
# frame (the monitor of PulseAudio's null sink gave some 0.07 % more frames
# than the time that passed, and lost 2 % where the sink rewound), its
# servers at the real-time priority a desktop gives them; without the tools it needs it is skipped
# (exit code 77).
set -u
velkaro=$1
export VELKARO_DESKTOP_AUDIO=pipewire
# shellcheck source=tests/support/desktop.sh
. "$(dirname "$0")/../support/desktop.sh"
need_tools pipewire wireplumber pipewire-pulse parec od awk xdotool chrt
on_private_desktop "$@"
raise_audio_servers

export XDG_DATA_HOME="$work/data"
folder="$XDG_DATA_HOME/Velkaro/unsaved"
log="$work/log"
app_pid=
rec_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$rec_pid" ] && kill "$rec_pid" 2>/dev/null
}
show_log "$log" velkaro

rate=48000
beat_frames=32000 # 666.667 ms at tempo 90
# Everything the null sink plays, at the sink's rate, for the whole run.
start_sink_recording "$rate"
# The recorder keeps up as the servers do.
chrt -f -p 20 "$rec_pid" >/dev/null 2>&1 || fail "the recorder could not have real-time priority"

# The frames (from the recording's start) at which the sound rose above
# -30 dBFS after at least 200 ms below it, between two byte offsets.
onsets_between() {
    tail -c +$(($1 + 1)) "$rec" | head -c $(($2 - $1)) | od -An -v -td2 -w2 |
        awk -v first=$(($1 / 2)) -v quiet=$((rate / 5)) '
            BEGIN { last = -quiet }
            { v = $1 < 0 ? -$1 : $1
              if (v > 983) { if (NR - 1 - last >= quiet) print first + NR - 1; last = NR - 1 } }'
}
onsets_since() { onsets_between "$1" "$(recorded)"; }

start_program "$velkaro" "$log"

# 1. Tempo 90: a note key gives the octave slider the focus, Shift+Tab goes
# back to the tempo slider, each Left moves it down a step from 120.
xdotool keydown z
sleep 0.1
xdotool keyup z
sleep 0.7
xdotool key shift+Tab
for _ in $(seq 30); do xdotool key Left; done
sleep 0.5
xdotool key --clearmodifiers ctrl+F8
# Ten clicks from an offset of the recording, and whether each interval
# after the second click (the first wakes the program's audio stream, or is
# cut by the offset) is one beat within 1 ms (48 frames). A busy machine may
# hold the window's thread up past a click, so the beat is heard in one of
# up to eight series of clicks; a metronome off its grid fails every one.
series=()
on_beat=
for _ in 1 2 3 4 5 6 7 8; do
    start=$(recorded)
    ten_clicks() { [ "$(onsets_since "$start" | wc -l)" -ge 10 ]; }
    wait_for ten_clicks || fail "the metronome's clicks did not reach the sink: $(onsets_since "$start" | tr '\n' ' ')"
    mapfile -t clicks < <(onsets_since "$start" | head -n 10)
    off=
    for ((i = 2; i < ${#clicks[@]}; i++)); do
        apart=$((clicks[i] - clicks[i - 1]))
        [ "$apart" -ge $((beat_frames - 48)) ] && [ "$apart" -le $((beat_frames + 48)) ] ||
            off+=" $((i - 1))-$i: $apart"
    done
    [ -z "$off" ] && on_beat=1 && break
    series+=("[clicks ${clicks[*]}; off the beat$off]")
done
[ -n "$on_beat" ] || fail "no series of clicks was $beat_frames frames apart: ${series[*]}"
[ "${#series[@]}" -eq 0 ] || echo "series off the beat on this machine before one on it: ${series[*]}"

# 2. The count-in: Z during its bar, X after it.
counting=$(recorded)
xdotool key --clearmodifiers ctrl+a
xdotool keydown z
sleep 0.1
xdotool keyup z
# The count-in's bar is four clicks from the switch; by the sixth sound
# after it (Z's among them) recording has started.
bar_over() { [ "$(onsets_since "$counting" | wc -l)" -ge 6 ]; }
wait_for bar_over || fail "the count-in did not go on: $(onsets_since "$counting" | tr '\n' ' ')"
xdotool keydown x
sleep 0.2
xdotool keyup x
files() { ls "$folder"/unsaved-*.txt 2>/dev/null; }
recorded_x() {
    file=$(files)
    [ "$(printf '%s\n' "$file" | grep -c .)" = 1 ] && [ "$(tail -n +2 "$file" | grep -c .)" -ge 1 ]
}
wait_for recorded_x || fail "X played after the count-in was not recorded"
# A few more clicks go by: none of them enters the list.
more=$(recorded)
three_more() { [ "$(onsets_since "$more" | wc -l)" -ge 3 ]; }
wait_for three_more || fail "the clicks stopped while recording"
entries=$(tail -n +2 "$(files)" | tr -d '\r')
[ "$(printf '%s\n' "$entries" | grep -c .)" = 1 ] && [[ "$entries" =~ ^62\([0-9]+\)$ ]] ||
    fail "the list holds '$(printf '%s' "$entries" | tr '\n' ' ')', not X's entry alone"

# 3. Esc ends it.
xdotool key Escape
ended_with "$app_pid" Esc
rc=$?
app_pid=
[ "$rc" -eq 0 ] || fail "exit code $rc after Esc"
exit 0
