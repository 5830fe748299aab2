#!/usr/bin/env bash
# Usage: bench/idle_cpu.sh [PROGRAM]      (default: build/velkaro)
#
# CPU used while the instrument sits idle on a private headless desktop
# (Xvfb -noreset, PulseAudio with a null sink; with
# VELKARO_DESKTOP_AUDIO=pipewire, PipeWire, WirePlumber and pipewire-pulse
# with a null sink instead): the program is started, left alone for
# VELKARO_IDLE_SETTLE seconds (8), then the CPU time (utime + stime from
# /proc/PID/stat, all threads) of the program, of the X server and of each
# audio server process (VELKARO_AUDIO_PIDS of scripts/with-desktop.sh) is
# taken over VELKARO_IDLE_SECONDS seconds (20) and printed as % of one core,
# with the total. The program is then ended with Esc and must exit with
# code 0.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath -m "${1:-${VELKARO_BIN:-$root/build/velkaro}}")
settle=${VELKARO_IDLE_SETTLE:-8}
span=${VELKARO_IDLE_SECONDS:-20}

if [ ! -x "$program" ]; then
    echo "idle_cpu: $program is not built (run ./test or scripts/bench.sh)" >&2
    exit 1
fi
# Always on a fresh private desktop, whose server pids with-desktop.sh exports.
if [ -z "${VELKARO_XVFB_PID:-}" ] || [ -z "${VELKARO_PULSE_PID:-}" ]; then
    exec "$root/scripts/with-desktop.sh" "$0" "$program"
fi

# shellcheck source=bench/end_program.sh
. "$root/bench/end_program.sh"
hz=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks (fields 14 and 15; the command
# name in field 2 may hold spaces, so the fields are counted after its ")").
cpu_ticks() {
    local stat fields
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    read -r -a fields <<<"${stat##*) }"
    echo $((fields[11] + fields[12]))
}

"$program" >/dev/null 2>&1 &
pid=$!
sleep "$settle"
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "idle_cpu: the program ended by itself with code $? before the measurement" >&2
    exit 1
fi

names=("program ($(basename "$program"))" "X server (Xvfb)")
pids=("$pid" "$VELKARO_XVFB_PID")
read -r -a servers <<<"${VELKARO_AUDIO_PIDS:-$VELKARO_PULSE_PID}"
for p in "${servers[@]}"; do
    names+=("audio server ($(cat "/proc/$p/comm" 2>/dev/null || echo "$p"))")
    pids+=("$p")
done
before=()
for p in "${pids[@]}"; do before+=("$(cpu_ticks "$p")"); done
t0=$EPOCHREALTIME
sleep "$span"
after=()
for p in "${pids[@]}"; do after+=("$(cpu_ticks "$p" || echo "")"); done
t1=$EPOCHREALTIME

echo "idle_cpu: $program on ${VELKARO_DESKTOP_AUDIO:-pulseaudio}, idle for ${settle} s, then measured over $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }') s"
total=0
failed=0
for i in "${!pids[@]}"; do
    if [ -z "${after[$i]}" ]; then
        printf '  %-32s  ended during the measurement\n' "${names[$i]}"
        failed=1
        continue
    fi
    ticks=$((after[i] - before[i]))
    total=$((total + ticks))
    printf '  %-32s %6s %% of one core\n' "${names[$i]}" \
        "$(awk -v t="$ticks" -v hz="$hz" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", 100 * t / hz / (b - a) }')"
done
printf '  %-32s %6s %% of one core\n' "total" \
    "$(awk -v t="$total" -v hz="$hz" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", 100 * t / hz / (b - a) }')"

end_program idle_cpu "$pid"
rc=$?
echo "  program exit code: $rc"
[ "$rc" -eq 0 ] || failed=1
exit "$failed"
