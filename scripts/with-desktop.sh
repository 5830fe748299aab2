#!/usr/bin/env bash
# shellcheck disable=SC2317 # the clean-up functions run from traps
# Usage: scripts/with-desktop.sh CMD [ARG...]
#
# Runs CMD inside a private headless desktop and returns CMD's exit code:
#   - an Xvfb X server on a free display (1280x1024x24, -noreset, local
#     connections only, with its own authority cookie);
#   - an audio server of the calling user (root too) whose only sink, the
#     default one, is the null sink "velkaro_null", without real-time
#     priority (benchmarks grant it on purpose):
#       - by default a PulseAudio daemon; no PipeWire socket is reachable
#         then (PIPEWIRE_RUNTIME_DIR is the private runtime folder, which
#         holds none, and PIPEWIRE_REMOTE names its absent pipewire-0, so
#         libpipewire does not fall back to /run/pipewire either), so a
#         program that prefers PipeWire falls back to PulseAudio;
#       - with VELKARO_DESKTOP_AUDIO=pipewire, a private PipeWire session
#         instead (scripts/pipewire-session.sh: PipeWire, WirePlumber and
#         pipewire-pulse, whose socket takes PulseAudio's place), its native
#         socket pipewire-0 in XDG_RUNTIME_DIR;
#   - no session bus (so nothing gets activated behind our back).
#   - a data folder of its own (XDG_DATA_HOME), so the program's unsaved
#     notes never land among the user's.
#   - with VELKARO_DESKTOP_WAYLAND=1, also a headless Wayland compositor
#     (sway with wlroots' headless backend and software rendering; as root
#     it runs as the user nobody, since sway refuses to run as root). It
#     takes virtual keyboards, so `wtype` types into its focused window.
# CMD sees DISPLAY, XAUTHORITY, XDG_RUNTIME_DIR, XDG_DATA_HOME, PULSE_SERVER,
# PULSE_RUNTIME_PATH, PULSE_CLIENTCONFIG, PIPEWIRE_RUNTIME_DIR,
# PIPEWIRE_REMOTE and QT_QPA_PLATFORM=xcb; VELKARO_DESKTOP_AUDIO (pulseaudio
# or pipewire), VELKARO_XVFB_PID, VELKARO_PULSE_PID (the server that speaks
# PulseAudio's protocol: pulseaudio, or pipewire-pulse) and
# VELKARO_AUDIO_PIDS (every audio server process, space separated: pulseaudio,
# or pipewire, wireplumber and pipewire-pulse); and with
# the compositor VELKARO_WAYLAND_DISPLAY (the path of its socket, for
# WAYLAND_DISPLAY) and SWAYSOCK; WAYLAND_DISPLAY itself is unset, so clients
# stay on the X server unless told otherwise. Afterwards every process CMD
# left in its process group, the servers are ended and the temporary
# directories are removed. CMD gets no input from a terminal.
#
# VELKARO_DESKTOP_VERBOSE=1 prints what is started and stopped.
set -u

if [ $# -eq 0 ]; then
    echo "usage: $0 CMD [ARG...]" >&2
    exit 2
fi

say() { [ "${VELKARO_DESKTOP_VERBOSE:-0}" = 1 ] && echo "with-desktop: $*" >&2; return 0; }
die() { echo "with-desktop: $*" >&2; exit 1; }

wayland=${VELKARO_DESKTOP_WAYLAND:-0}
audio=${VELKARO_DESKTOP_AUDIO:-pulseaudio}
case "$audio" in
    pulseaudio) tools=(Xvfb xauth xdpyinfo pulseaudio pactl) ;;
    pipewire) tools=(Xvfb xauth xdpyinfo pipewire wireplumber pipewire-pulse pw-cli pactl setpriv) ;;
    *) die "VELKARO_DESKTOP_AUDIO must be pulseaudio or pipewire, not '$audio'" ;;
esac
[ "$wayland" = 1 ] && tools+=(sway swaymsg setpriv)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null 2>&1 ||
        die "$tool is missing; run scripts/install-deps.sh --test"
done

desk=$(mktemp -d "${TMPDIR:-/tmp}/velkaro-desktop.XXXXXX") || die "cannot create a temporary directory"
chmod 700 "$desk"
xvfb_pid=""
pulse_pid=""
session_pid=""
audio_pids=""
protocol_pid=""
sway_pid=""
sway_dir=""
cmd_pid=""

# Ends one of our own processes: TERM, then KILL after about 5 s.
stop_pid() {
    local pid=$1 i
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    for ((i = 0; i < 50; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}

cleanup() {
    local i
    trap - INT TERM HUP
    if [ -n "$cmd_pid" ] && kill -0 -- "-$cmd_pid" 2>/dev/null; then
        say "ending what the command left in process group $cmd_pid"
        kill -TERM -- "-$cmd_pid" 2>/dev/null
        for ((i = 0; i < 30; i++)); do
            kill -0 -- "-$cmd_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$cmd_pid" 2>/dev/null
    fi
    if [ -n "$sway_pid" ]; then
        say "stopping sway ($sway_pid)"
        stop_pid "$sway_pid"
    fi
    if [ -n "$session_pid" ]; then
        say "stopping the PipeWire session ($session_pid)"
        stop_pid "$session_pid"
    fi
    [ -n "$pulse_pid" ] && say "stopping PulseAudio ($pulse_pid)"
    say "stopping Xvfb ($xvfb_pid)"
    stop_pid "$pulse_pid"
    stop_pid "$xvfb_pid"
    [ -n "$sway_dir" ] && rm -rf "$sway_dir"
    rm -rf "$desk"
}
trap cleanup EXIT

# Signals are passed on to the command's process group; the script then
# waits for the command and cleans up as usual.
on_signal() {
    if [ -n "$cmd_pid" ]; then
        kill -s "$1" -- "-$cmd_pid" 2>/dev/null
    else
        exit 130
    fi
}
trap 'on_signal INT' INT
trap 'on_signal TERM' TERM
trap 'on_signal HUP' HUP

# ready PID CMD...: true once CMD succeeds (within 10 s), false as soon as
# the server PID has ended.
ready() {
    local pid=$1 i
    shift
    for ((i = 0; i < 100; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# --- X server -----------------------------------------------------------
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export XAUTHORITY="$desk/Xauthority"
# The server reads every cookie in its -auth file whatever display it names;
# the entry for the real display number is added once that number is known.
xauth -q -f "$XAUTHORITY" add ":0" MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null ||
    die "xauth could not write $XAUTHORITY"

Xvfb -displayfd 3 -auth "$XAUTHORITY" -noreset -nolisten tcp \
    -screen 0 1280x1024x24 3>"$desk/displayfd" >"$desk/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!

display=""
for ((i = 0; i < 150; i++)); do
    if read -r display 2>/dev/null <"$desk/displayfd" && [ -n "$display" ]; then
        break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$display" ]; then
    sed 's/^/  Xvfb: /' "$desk/xvfb.log" >&2
    die "Xvfb did not start"
fi
export DISPLAY=":$display"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"

if ! ready "$xvfb_pid" xdpyinfo; then
    sed 's/^/  Xvfb: /' "$desk/xvfb.log" >&2
    die "Xvfb on $DISPLAY does not accept connections"
fi
say "Xvfb $xvfb_pid on $DISPLAY"

# --- audio server -------------------------------------------------------
mkdir -m 700 "$desk/runtime" "$desk/pulse" "$desk/pulse-home"
export XDG_RUNTIME_DIR="$desk/runtime"
export PULSE_RUNTIME_PATH="$desk/pulse"
export PULSE_STATE_PATH="$desk/pulse"
export PULSE_SERVER="unix:$desk/pulse/native"
export PULSE_CLIENTCONFIG="$desk/pulse/client.conf"
printf 'autospawn = no\ncookie-file = %s\n' "$desk/pulse/cookie" >"$PULSE_CLIENTCONFIG"
mkdir -m 700 "$desk/data"
export XDG_DATA_HOME="$desk/data"
# No session bus for anything started here: the daemon, the clients and CMD.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$desk/no-session-bus"

if [ "$audio" = pipewire ]; then
    # Its own folders lie in $desk/pipewire; its native socket pipewire-0 in
    # XDG_RUNTIME_DIR and its pulse socket at PULSE_SERVER, as on a desktop.
    # It ends its servers itself when it is stopped.
    "$(dirname "$0")/pipewire-session.sh" --runtime-dir "$XDG_RUNTIME_DIR" \
        --pulse-socket "$desk/pulse/native" --ready-file "$desk/pipewire.ready" \
        "$desk/pipewire" >/dev/null 2>"$desk/pipewire.log" </dev/null &
    session_pid=$!
    for ((i = 0; i < 450; i++)); do # it gives up itself after 20 s a step
        [ -f "$desk/pipewire.ready" ] && break
        kill -0 "$session_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -f "$desk/pipewire.ready" ]; then
        sed 's/^/  /' "$desk/pipewire.log" >&2
        die "the PipeWire session did not start"
    fi
    while IFS='=' read -r name value; do
        case "$name" in
            PIPEWIRE_RUNTIME_DIR | PIPEWIRE_REMOTE | PULSE_SERVER) export "$name=$value" ;;
            VELKARO_AUDIO_PIDS) audio_pids=$value ;;
            VELKARO_PIPEWIRE_PULSE_PID) protocol_pid=$value ;;
        esac
    done <"$desk/pipewire.ready"
    say "PipeWire session $session_pid (servers $audio_pids) at $PULSE_SERVER and $PIPEWIRE_REMOTE"
else
    # As root PulseAudio only warns outside system mode; its own HOME keeps
    # it from touching the caller's ~/.config/pulse. DISPLAY is hidden from
    # it so it does not register itself with the X server.
    env -u DISPLAY HOME="$desk/pulse-home" \
        pulseaudio --daemonize=no --system=no --exit-idle-time=-1 -n \
        --use-pid-file=no --realtime=no --high-priority=no \
        --log-target=stderr --log-level=error \
        -L "module-null-sink sink_name=velkaro_null sink_properties=device.description=velkaro_null" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$desk/pulse/native" \
        >"$desk/pulse.log" 2>&1 </dev/null &
    pulse_pid=$!

    if ! ready "$pulse_pid" pactl info; then
        sed 's/^/  pulseaudio: /' "$desk/pulse.log" >&2
        die "PulseAudio did not start"
    fi
    pactl set-default-sink velkaro_null >/dev/null 2>&1
    say "PulseAudio $pulse_pid at $PULSE_SERVER"
    # No PipeWire for its clients: a folder without a socket, and an absolute
    # remote that does not exist (libpipewire would try a remote given by
    # name in /run/pipewire too).
    export PIPEWIRE_RUNTIME_DIR="$XDG_RUNTIME_DIR" PIPEWIRE_REMOTE="$XDG_RUNTIME_DIR/pipewire-0"
    audio_pids=$pulse_pid
    protocol_pid=$pulse_pid
fi

# --- Wayland compositor (on request) -------------------------------------
if [ "$wayland" = 1 ]; then
    # Its runtime folder belongs to whoever runs it, outside ours (which
    # only we may enter); clients reach the socket by its full path.
    sway_dir=$(mktemp -d "${TMPDIR:-/tmp}/velkaro-wayland.XXXXXX") ||
        die "cannot create a temporary directory"
    chmod 700 "$sway_dir"
    as_user=()
    if [ "$(id -u)" -eq 0 ]; then
        chown nobody:nogroup "$sway_dir"
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    printf '%s\n' 'xwayland disable' 'output HEADLESS-1 resolution 1280x1024' \
        'default_border none' >"$desk/sway.config"
    chmod 644 "$desk/sway.config"
    cp "$desk/sway.config" "$sway_dir/config"
    [ ${#as_user[@]} -gt 0 ] && chown nobody:nogroup "$sway_dir/config"
    env -i PATH=/usr/bin:/bin HOME="$sway_dir" XDG_RUNTIME_DIR="$sway_dir" \
        WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        "${as_user[@]}" sway --config "$sway_dir/config" \
        >"$desk/sway.log" 2>&1 </dev/null &
    sway_pid=$!
    sway_socket() {
        local s
        s=$(find "$sway_dir" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n 1)
        [ -n "$s" ] && [ -S "$sway_dir/wayland-1" ] && SWAYSOCK=$s swaymsg -t get_version
    }
    if ! ready "$sway_pid" sway_socket; then
        sed 's/^/  sway: /' "$desk/sway.log" >&2
        die "sway did not start"
    fi
    export SWAYSOCK
    SWAYSOCK=$(find "$sway_dir" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n 1)
    export VELKARO_WAYLAND_DISPLAY="$sway_dir/wayland-1"
    say "sway $sway_pid at $VELKARO_WAYLAND_DISPLAY"
fi

# --- the command --------------------------------------------------------
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
export QT_QPA_PLATFORM=xcb
export VELKARO_XVFB_PID="$xvfb_pid" VELKARO_PULSE_PID="$protocol_pid" VELKARO_AUDIO_PIDS="$audio_pids"
export VELKARO_DESKTOP_AUDIO="$audio"

# Job control gives CMD a process group of its own, so whatever it leaves
# running can be ended with it. That group is not the terminal's foreground
# one, so CMD reads no terminal: its input then comes from /dev/null.
set -m
if [ -t 0 ]; then
    "$@" </dev/null &
else
    "$@" &
fi
cmd_pid=$!
set +m
say "command $cmd_pid: $*"

while :; do
    wait "$cmd_pid"
    rc=$?
    # A return above 128 may be a trapped signal interrupting the wait.
    if [ "$rc" -gt 128 ] && kill -0 "$cmd_pid" 2>/dev/null; then
        continue
    fi
    break
done
say "command exited with $rc"
exit "$rc"
