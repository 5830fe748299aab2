#!/usr/bin/env bash
# Usage: bench/startup.sh [--quiet | --busy | --both] [PROGRAM]
#        (default: --quiet, build/velkaro)
#
# Start-up figures of the instrument on a private headless desktop, beside a
# bare Qt Widgets window of the same size (bare_window, built beside the
# program; VELKARO_BARE_BIN names another):
#   - time from launch to the window being mapped, in ms (MapNotify seen on
#     the root window by xev, stamped on arrival), of the program's "Velkaro
#     v1.6" and of the bare "Bare Qt v1.6", launched in turns (program, bare,
#     program, bare, ...) after one warm-up launch of each that is not
#     counted; the medians and their ratio;
#   - the program's resident memory (VmRSS, and the peak VmHWM) right after
#     its window is mapped and 3 s later.
# --busy runs the same with `stress-ng --cpu 2` keeping both cores busy
# meanwhile, --both quiet first and then busy. The load average is printed
# beside each set of figures.
# Each of VELKARO_STARTUP_RUNS runs (default 5) of each starts the window
# afresh; the program is ended with Esc, the bare window with TERM. Exits
# non-zero when a window does not show or the program does not end with
# code 0.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
modes=(quiet) option=--quiet
case "${1:-}" in
    --quiet) shift ;;
    --busy) modes=(busy) option=$1 && shift ;;
    --both) modes=(quiet busy) option=$1 && shift ;;
    -*) echo "usage: $0 [--quiet | --busy | --both] [PROGRAM]" >&2 && exit 2 ;;
esac
program=$(realpath -m "${1:-${VELKARO_BIN:-$root/build/velkaro}}")
bare=$(realpath -m "${VELKARO_BARE_BIN:-$(dirname "$program")/bare_window}")
runs=${VELKARO_STARTUP_RUNS:-5}
caption="Velkaro v1.6"
bare_caption="Bare Qt v1.6"

for exe in "$program" "$bare"; do
    if [ ! -x "$exe" ]; then
        echo "startup: $exe is not built (run ./test or scripts/bench.sh)" >&2
        exit 1
    fi
done
# Always on a private desktop of our own.
if [ -z "${VELKARO_XVFB_PID:-}" ]; then
    exec "$root/scripts/with-desktop.sh" "$0" "$option" "$program"
fi

ms_since() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) * 1000 }'; }
kib() { awk -v k="$2" '$1 == k ":" { print $2 }' "/proc/$1/status" 2>/dev/null; }
median() { sort -n | awk 'NF { v[++n] = $1 } END { if (n == 0) print "-"; else if (n % 2) print v[(n + 1) / 2]; else printf "%.1f\n", (v[n / 2] + v[n / 2 + 1]) / 2 }'; }
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

# shellcheck source=bench/end_program.sh
. "$root/bench/end_program.sh"

log=$(mktemp) || exit 1
stress_pid=""
stop_stress() {
    [ -n "$stress_pid" ] || return 0
    kill -TERM "$stress_pid" 2>/dev/null
    wait "$stress_pid" 2>/dev/null
    stress_pid=""
}
trap 'stop_stress; rm -f "$log"' EXIT

# launch EXE CAPTION: starts EXE and waits for its window CAPTION to be
# mapped. Sets pid (the process), mapped (ms from launch, empty when it
# did not show) and why (what went wrong then).
launch() {
    local exe=$1 want=$2 line t t0 wid deadline i xev_pid xev_out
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
    "$exe" >"$log" 2>&1 &
    pid=$!

    mapped="" why="no window \"$want\" was mapped within 30 s"
    deadline=$((SECONDS + 30))
    while [ -z "$mapped" ] && [ $SECONDS -lt $deadline ]; do
        if ! IFS= read -r -t 1 line <&"$xev_out"; then
            if ! kill -0 "$xev_pid" 2>/dev/null; then
                why="xev ended"
                break
            fi
            if ! kill -0 "$pid" 2>/dev/null; then
                wait "$pid"
                why="it ended with code $? before its window was mapped"
                break
            fi
            continue
        fi
        [[ $line == MapNotify* ]] || continue
        t=$EPOCHREALTIME
        IFS= read -r -t 1 line <&"$xev_out" || continue
        wid=${line##*window }
        wid=${wid%%,*}
        if [ "$(xdotool getwindowname "$wid" 2>/dev/null)" = "$want" ]; then
            mapped=$(ms_since "$t0" "$t")
        fi
    done
    kill "$xev_pid" 2>/dev/null
    wait "$xev_pid" 2>/dev/null
}

failed=0
# not_mapped TAG: reports a window that did not show and ends its process.
not_mapped() {
    echo "startup: $1: $why" >&2
    tail -n 20 "$log" | sed 's/^/  output: /' >&2
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    failed=1
}

# run_program TAG [record]: one launch of the program, ended with Esc.
run_program() {
    local r0 h0 r3 h3 rc
    launch "$program" "$caption"
    [ -n "$mapped" ] || { not_mapped "$1"; return; }
    r0=$(kib "$pid" VmRSS) h0=$(kib "$pid" VmHWM)
    sleep 3
    r3=$(kib "$pid" VmRSS) h3=$(kib "$pid" VmHWM)
    end_program startup "$pid"
    rc=$?
    printf 'startup: %s: mapped after %s ms; VmRSS %s KiB, 3 s later %s KiB (peak %s KiB); exit code %d\n' \
        "$1" "$mapped" "${r0:-?}" "${r3:-?}" "${h3:-?}" "$rc"
    [ "$rc" -eq 0 ] || failed=1
    [ "${2:-}" = record ] || return
    map_ms+=("$mapped")
    [ -n "$r0" ] && rss0+=("$r0") && hwm0+=("$h0")
    [ -n "$r3" ] && rss3+=("$r3") && hwm3+=("$h3")
}

# run_bare TAG [record]: one launch of the bare window, ended with TERM.
run_bare() {
    launch "$bare" "$bare_caption"
    [ -n "$mapped" ] || { not_mapped "$1"; return; }
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    printf 'startup: %s: bare window mapped after %s ms\n' "$1" "$mapped"
    [ "${2:-}" = record ] && bare_ms+=("$mapped")
}

to_mib() { awk -v k="$1" 'BEGIN { if (k == "-") print "-"; else printf "%.1f", k / 1024 }'; }
for mode in "${modes[@]}"; do
    if [ "$mode" = busy ]; then
        stress-ng --cpu 2 --quiet >/dev/null 2>&1 &
        stress_pid=$!
        sleep 2 # the workers running
    fi
    load_before=$(loadavg)
    map_ms=() bare_ms=() rss0=() hwm0=() rss3=() hwm3=()
    run_program "$mode warm-up"
    run_bare "$mode warm-up"
    for ((run = 1; run <= runs; run++)); do
        run_program "$mode run $run" record
        run_bare "$mode run $run" record
    done
    load_after=$(loadavg)
    stop_stress

    program_median=$(printf '%s\n' "${map_ms[@]}" | median)
    bare_median=$(printf '%s\n' "${bare_ms[@]}" | median)
    ratio=$(awk -v a="$program_median" -v b="$bare_median" \
        'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "-" }')
    echo "startup ($mode$([ "$mode" = busy ] && echo ", stress-ng --cpu 2")): medians of ${#map_ms[@]} run(s) of $program, ${#bare_ms[@]} of the bare window; load average $load_before before, $load_after after"
    printf '  %-34s %10s ms\n' "launch to window mapped" "$program_median"
    printf '  %-34s %10s ms\n' "bare Qt window, the same" "$bare_median"
    printf '  %-34s %10s\n' "ratio to the bare window" "$ratio"
    printf '  %-34s %10s MiB\n' "VmRSS when mapped" "$(to_mib "$(printf '%s\n' "${rss0[@]}" | median)")"
    printf '  %-34s %10s MiB\n' "VmHWM when mapped" "$(to_mib "$(printf '%s\n' "${hwm0[@]}" | median)")"
    printf '  %-34s %10s MiB\n' "VmRSS 3 s after mapped" "$(to_mib "$(printf '%s\n' "${rss3[@]}" | median)")"
    printf '  %-34s %10s MiB\n' "VmHWM 3 s after mapped" "$(to_mib "$(printf '%s\n' "${hwm3[@]}" | median)")"
done
exit "$failed"
