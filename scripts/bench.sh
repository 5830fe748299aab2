#!/usr/bin/env bash
# Usage: scripts/bench.sh
#
# Installs what is missing, builds build/ (RelWithDebInfo) with the
# benchmarks, then runs, each on a private headless desktop:
#   - every benchmark program of the build (bench_*); the Google Benchmark
#     ones with BENCH_ARGS, by default "--benchmark_repetitions=5
#     --benchmark_report_aggregates_only=true": medians of 5 repetitions;
#     among them bench_key_to_sound (key press to sound at the audio server);
#   - bench_key_to_sound --melody 60 --load: the underruns of a minute of
#     melody with both cores busy (stress-ng);
#   - bench_key_to_sound --metronome 600 --tempo 90 --server-realtime: ten
#     minutes of the program's metronome at tempo 90, its clicks at the sink
#     against their beat grid, on the PipeWire desktop (the sink's own frames
#     are the server's clock there) and on the PulseAudio one;
#     bench_metronome 600 90: the clicks' sends against the grid for ten
#     minutes at tempo 90; bench_midi_input --metronome: MIDI input to
#     SendNote alone and while the metronome clicks, side by side;
#   - both bench_key_to_sound runs again with --server-realtime: the private
#     desktop's PulseAudio then has the real-time priority a desktop's audio
#     server takes through RealtimeKit;
#   - bench/key_to_sound_servers.sh: 100 presses on the PulseAudio desktop
#     and on the PipeWire one (PipeWire, WirePlumber, pipewire-pulse), quiet
#     and with both cores busy, the servers at real-time priority, in one
#     table side by side;
#   - bench/startup.sh --both (launch to window mapped beside a bare Qt
#     window, quiet and with both cores busy; resident memory), on the
#     PulseAudio desktop and on the PipeWire one;
#   - bench/idle_cpu.sh (CPU of the idle program, X server and audio
#     servers), on the PulseAudio desktop and on the PipeWire one.
# Exits non-zero if anything failed.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
jobs=${VELKARO_JOBS:-$(nproc)}
read -r -a bench_args <<<"${BENCH_ARGS:---benchmark_repetitions=5 --benchmark_report_aggregates_only=true}"

uses_gbench() { readelf -d "$1" 2>/dev/null | grep -q 'Shared library: \[libbenchmark\.so'; }

scripts/install-deps.sh --test || exit 1
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKARO_TESTS=ON -DVELKARO_BENCH=ON || exit 1
cmake --build build -j "$jobs" || exit 1

# The benchmark programs: the executables of the build named bench_*, lying
# under build/bench/ or linked with Google Benchmark. Those linked with Google
# Benchmark get BENCH_ARGS; the others run with no arguments.
programs=()
while IFS= read -r -d '' f; do
    readelf -h "$f" >/dev/null 2>&1 || continue # ELF files only
    case "$f" in
        build/bench/* | */bench_*) programs+=("$f") ;;
        *) uses_gbench "$f" && programs+=("$f") ;;
    esac
done < <(find build -name CMakeFiles -prune -o -type f -perm -u+x -print0 | sort -z)

failed=()
for prog in "${programs[@]}"; do
    echo
    echo "=== ${prog#build/}"
    args=()
    uses_gbench "$prog" && args=("${bench_args[@]}")
    scripts/with-desktop.sh "$prog" "${args[@]}" || failed+=("${prog#build/}")
done
if [ -x build/bench_key_to_sound ]; then
    for args in "--melody 60 --load" "--server-realtime" "--melody 60 --load --server-realtime"; do
        echo
        echo "=== bench_key_to_sound $args"
        # shellcheck disable=SC2086 # the words of $args are the options
        scripts/with-desktop.sh build/bench_key_to_sound $args || failed+=("bench_key_to_sound $args")
    done
    # The clicks timed by the sink's own frames: on the PipeWire desktop,
    # whose null sink's monitor keeps the server's time frame for frame
    # (PulseAudio's gave some 0.07 % more frames than the time that passed,
    # and lost 2 % where the sink rewound), and on PulseAudio at the
    # reader's clock.
    for audio in pipewire pulseaudio; do
        args="--metronome 600 --tempo 90 --server-realtime"
        echo
        echo "=== bench_key_to_sound $args on $audio"
        # shellcheck disable=SC2086 # the words of $args are the options
        VELKARO_DESKTOP_AUDIO=$audio scripts/with-desktop.sh build/bench_key_to_sound $args ||
            failed+=("bench_key_to_sound $args on $audio")
    done
fi
if [ -x build/bench_metronome ]; then
    echo
    echo "=== bench_metronome 600 90 (ten minutes at tempo 90)"
    scripts/with-desktop.sh build/bench_metronome 600 90 || failed+=("bench_metronome 600 90")
    echo
    echo "=== bench_midi_input --metronome"
    scripts/with-desktop.sh build/bench_midi_input --metronome || failed+=("bench_midi_input --metronome")
fi
if [ -x build/bench_key_to_sound ]; then
    echo
    echo "=== bench/key_to_sound_servers.sh"
    bench/key_to_sound_servers.sh build/bench_key_to_sound || failed+=("bench/key_to_sound_servers.sh")
fi
for audio in pulseaudio pipewire; do
    echo
    echo "=== bench/startup.sh --both on $audio"
    VELKARO_DESKTOP_AUDIO=$audio bench/startup.sh --both build/velkaro || failed+=("bench/startup.sh on $audio")
    echo
    echo "=== bench/idle_cpu.sh on $audio"
    VELKARO_DESKTOP_AUDIO=$audio bench/idle_cpu.sh build/velkaro || failed+=("bench/idle_cpu.sh on $audio")
done

echo
if [ ${#failed[@]} -ne 0 ]; then
    echo "bench: failed: ${failed[*]}" >&2
    exit 1
fi
echo "bench: ${#programs[@]} benchmark program(s), startup and idle CPU done"
