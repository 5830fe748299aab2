#!/usr/bin/env bash
# Usage: bench/key_to_sound_servers.sh [--presses N] [--rounds R]
#            [--without-realtime] [BENCH_PROGRAM]
#                       (default: build/bench_key_to_sound, N 100, R 1)
#
# Key press to sound on both private desktops of scripts/with-desktop.sh,
# side by side: PulseAudio, and PipeWire (VELKARO_DESKTOP_AUDIO=pipewire,
# where the program plays on whichever stream it chooses there), each quiet
# and with --load (stress-ng --cpu 2), each with --server-realtime (every
# thread of every audio server raised, as RealtimeKit does on a desktop);
# --without-realtime runs every combination without it as well. Each round
# runs every combination once, the servers alternating (and the round after
# starting with the other one), each run on a fresh desktop. Every run's own
# output is shown, then one table of their summary lines, and per load the
# ratio PipeWire / PulseAudio of the medians over the rounds of p50 and p99.
# Exits non-zero when a run failed.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
presses=100 rounds=1 realtime=(--server-realtime) program=""
while [ $# -gt 0 ]; do
    case "$1" in
        --presses) presses=$2; shift 2 ;;
        --rounds) rounds=$2; shift 2 ;;
        --without-realtime) realtime=(--server-realtime ""); shift ;;
        -*) echo "usage: $0 [--presses N] [--rounds R] [--without-realtime] [BENCH_PROGRAM]" >&2; exit 2 ;;
        *) program=$1; shift ;;
    esac
done
program=$(realpath -m "${program:-$root/build/bench_key_to_sound}")
if [ ! -x "$program" ]; then
    echo "key_to_sound_servers: $program is not built (run scripts/bench.sh)" >&2
    exit 1
fi

summaries=$(mktemp) || exit 1
trap 'rm -f "$summaries"' EXIT
failed=0
for ((round = 0; round < rounds; round++)); do
    servers=(pulseaudio pipewire)
    [ $((round % 2)) = 1 ] && servers=(pipewire pulseaudio)
    for rt in "${realtime[@]}"; do
        for load in "" --load; do
            for server in "${servers[@]}"; do
                args=(--presses "$presses")
                [ -n "$rt" ] && args+=("$rt")
                [ -n "$load" ] && args+=("$load")
                echo
                echo "=== $server: bench_key_to_sound ${args[*]}"
                out=$(VELKARO_DESKTOP_AUDIO=$server "$root/scripts/with-desktop.sh" "$program" "${args[@]}" 2>&1)
                rc=$?
                printf '%s\n' "$out"
                line=$(grep '^key_to_sound: summary ' <<<"$out" | tail -n 1)
                if [ "$rc" -ne 0 ] || [ -z "$line" ]; then
                    failed=1
                    line="key_to_sound: summary server=$server load=${load:+stress} failed=$rc"
                fi
                echo "$line" >>"$summaries"
            done
        done
    done
done

echo
echo "=== key to sound, $presses presses a run, $rounds round(s); $(uptime | sed 's/^ *//')"
awk '
function field(name,   i, kv) {
    for (i = 3; i <= NF; i++) {
        split($i, kv, "=")
        if (kv[1] == name) return substr($i, length(name) + 2)
    }
    return "-"
}
function median(list,   n, v, i, j, t) {
    n = split(list, v, " ")
    if (n == 0) return ""
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
BEGIN {
    printf "%-10s %-6s %-3s %-6s %9s %7s %7s %7s %7s %9s %-11s %-11s %5s\n", \
        "server", "load", "rt", "stream", "heard", "p50", "p90", "p99", "max", "underruns", "buffer", "load avg", "tap"
}
{
    server = field("server"); load = field("load"); rt = field("server_rt")
    heard = field("heard") "/" field("presses")
    if (field("missed") != "-" && field("missed") + 0 > 0) heard = heard " (" field("missed") " missed)"
    if (field("failed") != "-") heard = "failed"
    printf "%-10s %-6s %-3s %-6s %9s %7s %7s %7s %7s %9s %-11s %-11s %5s\n", \
        server, load, rt, field("stream"), heard, field("p50"), field("p90"), field("p99"), field("max"), \
        field("underruns"), field("buffer"), field("load_before") "-" field("load_after"), field("tap")
    if (field("p50") != "-") {
        key = load " " rt
        p50[key, server] = p50[key, server] " " field("p50")
        p99[key, server] = p99[key, server] " " field("p99")
        keys[key] = 1
    }
}
END {
    for (key in keys) {
        a50 = median(p50[key, "pulseaudio"]); b50 = median(p50[key, "pipewire"])
        a99 = median(p99[key, "pulseaudio"]); b99 = median(p99[key, "pipewire"])
        if (a50 == "" || b50 == "") continue
        split(key, k, " ")
        printf "PipeWire / PulseAudio, %s, server rt %s: p50 %.2f / %.2f ms = %.2fx, p99 %.2f / %.2f ms = %.2fx\n", \
            k[1], k[2], b50, a50, b50 / a50, b99, a99, (a99 > 0 ? b99 / a99 : 0)
    }
}' "$summaries"
exit "$failed"
