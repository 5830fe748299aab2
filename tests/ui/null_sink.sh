# Sourced by the desktop tests: waiting, and what the private desktop's null
# sink plays, recorded from its monitor (see scripts/with-desktop.sh).
# Needs $work (a scratch folder of the test) and a fail function; sets rec
# (the recording) and rec_pid (its recorder, for the test's clean-up).

# Waits up to about ten seconds for a command to succeed.
wait_for() {
    local i
    for ((i = 0; i < 100; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Records everything the null sink plays, 16 kHz mono 16-bit, until the test
# ends. A short latency keeps the recording in step with the sink (and the
# sink rendering in real time): with the default one, what is played after a
# silence reaches the file over a second later.
start_sink_recording() {
    rec="$work/sink.raw"
    parec -d velkaro_null.monitor --raw --format=s16le --channels=1 --rate=16000 \
        --latency-msec=10 >"$rec" &
    rec_pid=$!
    recording() { [ "$(recorded)" -gt 0 ]; }
    wait_for recording || fail "nothing is recorded from the null sink"
}

# The bytes recorded so far, in whole samples.
recorded() { echo $(($(stat -c %s "$rec") / 2 * 2)); }

# The loudest sample between two byte offsets of the recording, or from one
# offset to what is recorded now.
peak_between() {
    tail -c +$(($1 + 1)) "$rec" | head -c $(($2 - $1)) | od -An -v -td2 -w2 |
        awk 'BEGIN {m = 0} {v = $1 < 0 ? -$1 : $1; if (v > m) m = v} END {print m}'
}
peak_since() { peak_between "$1" "$(recorded)"; }

# Waits until the recording reaches a byte offset.
wait_recorded() {
    local until=$1
    reached() { [ "$(recorded)" -ge "$until" ]; }
    wait_for reached || fail "the recording of the null sink stalled"
}
