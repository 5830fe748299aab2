#!/usr/bin/env bash
# Usage: bench/startup.sh [PROGRAM]      (default: build/velkaro)
#
# Start-up figures of the instrument on a private headless desktop:
#   - time from launch to the main window "Velkaro v1.6" being mapped, in ms
#     (MapNotify seen on the root window by xev, stamped on arrival);
#   - resident memory (VmRSS, and the peak VmHWM) right after the window is
#     mapped and 3 s later.
# Each of VELKARO_STARTUP_RUNS runs (default 5) starts the program afresh and
# ends it with Esc; the median of each figure is printed. Exits non-zero when
# the window does not show or the program does not end with code 0.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath -m "${1:-${VELKARO_BIN:-$root/build/velkaro}}")
runs=${VELKARO_STARTUP_RUNS:-5}
caption="Velkaro v1.6"

if [ ! -x "$program" ]; then
    echo "startup: $program is not built (run ./test or scripts/bench.sh)" >&2
    exit 1
fi
# Always on a private desktop of our own.
if [ -z "${VELKARO_XVFB_PID:-}" ]; then
    exec "$root/scripts/with-desktop.sh" "$0" "$program"
fi

ms_since() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) * 1000 }'; }
kib() { awk -v k="$2" '$1 == k ":" { print $2 }' "/proc/$1/status" 2>/dev/null; }
median() { sort -n | awk 'NF { v[++n] = $1 } END { if (n == 0) print "-"; else if (n % 2) print v[(n + 1) / 2]; else printf "%.1f\n", (v[n / 2] + v[n / 2 + 1]) / 2 }'; }

# shellcheck source=bench/end_program.sh
. "$root/bench/end_program.sh"

log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT

map_ms=() rss0=() hwm0=() rss3=() hwm3=()
failed=0
for ((run = 1; run <= runs; run++)); do
    coproc XEV { exec xev -root -event substructure; }
    # shellcheck disable=SC2153 # XEV_PID is set by coproc
    xev_pid=$XEV_PID
    xev_out=${XEV[0]}
    # Launch only once xev listens: on this private desktop nobody else
    # selects SubstructureNotify on the root window.
    for ((i = 0; i < 100; i++)); do
        xwininfo -root -events 2>/dev/null | grep -q SubstructureNotify && break
        sleep 0.05
    done

    t0=$EPOCHREALTIME
    "$program" >"$log" 2>&1 &
    pid=$!

    mapped="" why="no window \"$caption\" was mapped within 30 s"
    deadline=$((SECONDS + 30))
    while [ -z "$mapped" ] && [ $SECONDS -lt $deadline ]; do
        if ! IFS= read -r -t 1 line <&"$xev_out"; then
            if ! kill -0 "$xev_pid" 2>/dev/null; then
                why="xev ended"
                break
            fi
            if ! kill -0 "$pid" 2>/dev/null; then
                wait "$pid"
                why="the program ended with code $? before its window was mapped"
                break
            fi
            continue
        fi
        [[ $line == MapNotify* ]] || continue
        t=$EPOCHREALTIME
        IFS= read -r -t 1 line <&"$xev_out" || continue
        wid=${line##*window }
        wid=${wid%%,*}
        if [ "$(xdotool getwindowname "$wid" 2>/dev/null)" = "$caption" ]; then
            mapped=$(ms_since "$t0" "$t")
        fi
    done
    kill "$xev_pid" 2>/dev/null
    wait "$xev_pid" 2>/dev/null

    if [ -z "$mapped" ]; then
        echo "startup: run $run: $why" >&2
        tail -n 20 "$log" | sed 's/^/  output: /' >&2
        kill -TERM "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        failed=1
        continue
    fi
    r0=$(kib "$pid" VmRSS) h0=$(kib "$pid" VmHWM)
    sleep 3
    r3=$(kib "$pid" VmRSS) h3=$(kib "$pid" VmHWM)
    end_program startup "$pid"
    rc=$?
    printf 'startup: run %d: mapped after %s ms; VmRSS %s KiB, 3 s later %s KiB (peak %s KiB); exit code %d\n' \
        "$run" "$mapped" "${r0:-?}" "${r3:-?}" "${h3:-?}" "$rc"
    [ "$rc" -eq 0 ] || failed=1
    map_ms+=("$mapped")
    [ -n "$r0" ] && rss0+=("$r0") && hwm0+=("$h0")
    [ -n "$r3" ] && rss3+=("$r3") && hwm3+=("$h3")
done

to_mib() { awk -v k="$1" 'BEGIN { if (k == "-") print "-"; else printf "%.1f", k / 1024 }'; }
echo "startup: median of ${#map_ms[@]} run(s) of $program"
printf '  %-34s %10s ms\n' "launch to window mapped" "$(printf '%s\n' "${map_ms[@]}" | median)"
printf '  %-34s %10s MiB\n' "VmRSS when mapped" "$(to_mib "$(printf '%s\n' "${rss0[@]}" | median)")"
printf '  %-34s %10s MiB\n' "VmHWM when mapped" "$(to_mib "$(printf '%s\n' "${hwm0[@]}" | median)")"
printf '  %-34s %10s MiB\n' "VmRSS 3 s after mapped" "$(to_mib "$(printf '%s\n' "${rss3[@]}" | median)")"
printf '  %-34s %10s MiB\n' "VmHWM 3 s after mapped" "$(to_mib "$(printf '%s\n' "${hwm3[@]}" | median)")"
exit "$failed"
