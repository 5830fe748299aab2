# Sourced by the benchmark scripts.
# end_program TAG PID: ends the program the way a user would, with Esc, and
# with TERM when that has not ended it within 10 s. Returns its exit code
# (never 0 when it had to be sent TERM).
end_program() {
    local tag=$1 pid=$2 i rc
    xdotool key Escape 2>/dev/null
    for ((i = 0; i < 100; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "$tag: the program did not end on Esc within 10 s; sending TERM" >&2
        kill -TERM "$pid" 2>/dev/null
        wait "$pid"
        rc=$?
        return $((rc == 0 ? 1 : rc))
    fi
    wait "$pid"
}
