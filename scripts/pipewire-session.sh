#!/usr/bin/env bash
# shellcheck disable=SC2317 # the clean-up functions run from traps
# Usage: scripts/pipewire-session.sh [--runtime-dir DIR] [--pulse-socket PATH]
#                                    [--ready-file FILE] [--realtime] [DIR]
#
# Runs a private PipeWire session in the foreground: PipeWire, WirePlumber
# and pipewire-pulse of the calling user (root too), with one sink, the null
# sink "velkaro_null" (PipeWire's support.null-audio-sink behind an adapter:
# Audio/Sink, FL FR, 48000 Hz), which is the default one. Everything lives in
# DIR (made when not given, and then removed at the end):
#   DIR/config/pipewire/     pipewire.conf, pipewire.conf.d/ with the null
#                            sink, pipewire-pulse.conf (PIPEWIRE_CONFIG_DIR:
#                            nothing of /etc/pipewire or ~/.config is read)
#   DIR/config/wireplumber/  wireplumber.conf and its Lua settings
#                            (WIREPLUMBER_CONFIG_DIR: Debian's defaults from
#                            /usr/share/wireplumber, linked, without the
#                            ALSA, V4L2 and libcamera monitors, so no device
#                            of the machine is touched)
#   DIR/runtime/             the native socket pipewire-0 (or --runtime-dir)
#   DIR/pulse/native         pipewire-pulse's socket (or --pulse-socket)
#   DIR/home, DIR/state      HOME and XDG_STATE_HOME of the servers
#   DIR/*.log                what each server printed
# The servers get no session bus (DBUS_SESSION_BUS_ADDRESS names a socket
# that does not exist, and support.dbus is off). The configuration mirrors
# Debian 12's (quantum limits, drivers, modules) except that it loads no
# libpipewire-module-rt: no server thread asks for real-time priority or a
# nice level (PipeWire's own thread utilities, without that module, raise
# nothing), whatever the caller's rights, as the PulseAudio of
# scripts/with-desktop.sh runs with --realtime=no --high-priority=no; a
# benchmark grants it on purpose from outside (sched_setscheduler on the
# servers' threads). --realtime loads the module as Debian does (data threads
# at SCHED_FIFO 88, main threads at nice -11, where the caller may have them).
#
# Once PipeWire's socket answers (pw-cli info 0), pactl through the pulse
# socket names "PulseAudio (on PipeWire ...)" and velkaro_null is there and
# is the default sink, it prints on standard output, and writes atomically
# to --ready-file FILE, the lines
#   PIPEWIRE_RUNTIME_DIR=...          PIPEWIRE_REMOTE=...  (absolute: no
#   PULSE_SERVER=unix:...             fallback to /run/pipewire)
#   VELKARO_PIPEWIRE_PID=...          VELKARO_WIREPLUMBER_PID=...
#   VELKARO_PIPEWIRE_PULSE_PID=...    VELKARO_AUDIO_PIDS=... (the three)
#   ready
# (NAME=VALUE, one a line, values to the end of the line), and waits. On
# SIGTERM, SIGINT or SIGHUP it ends the three servers (TERM, KILL after 5 s)
# and exits 0; when one of them ends by itself it ends the others and exits
# 1. The servers also get SIGTERM should this script die (parent-death
# signal). The same DIR may be used again by the next run: stale sockets of
# a killed session are taken over. Exits 1 when the session does not come
# up within 20 s (the logs are shown), 2 on a usage error.
#
# PIPEWIRE_SESSION_VERBOSE=1 prints what is started and stopped on stderr.
set -u

say() { [ "${PIPEWIRE_SESSION_VERBOSE:-0}" = 1 ] && echo "pipewire-session: $*" >&2; return 0; }
die() { echo "pipewire-session: $*" >&2; exit 1; }
usage() {
    echo "usage: $0 [--runtime-dir DIR] [--pulse-socket PATH] [--ready-file FILE] [--realtime] [DIR]" >&2
    exit 2
}

dir="" runtime="" pulse_socket="" ready_file="" realtime=0
while [ $# -gt 0 ]; do
    case "$1" in
        --runtime-dir) [ $# -ge 2 ] || usage; runtime=$2; shift 2 ;;
        --pulse-socket) [ $# -ge 2 ] || usage; pulse_socket=$2; shift 2 ;;
        --ready-file) [ $# -ge 2 ] || usage; ready_file=$2; shift 2 ;;
        --realtime) realtime=1; shift ;;
        -*) usage ;;
        *) [ -z "$dir" ] || usage; dir=$1; shift ;;
    esac
done

for tool in pipewire wireplumber pipewire-pulse pw-cli pactl setpriv; do
    command -v "$tool" >/dev/null 2>&1 ||
        die "$tool is missing; run scripts/install-deps.sh --test"
done
wp_data=/usr/share/wireplumber
if [ ! -d "$wp_data/main.lua.d" ] || [ ! -d "$wp_data/policy.lua.d" ]; then
    die "WirePlumber's settings are not in $wp_data"
fi

own_dir=0
if [ -z "$dir" ]; then
    dir=$(mktemp -d "${TMPDIR:-/tmp}/velkaro-pipewire.XXXXXX") || die "cannot create a temporary directory"
    own_dir=1
fi
mkdir -p "$dir" || die "cannot create $dir"
dir=$(cd "$dir" && pwd)
chmod 700 "$dir"
[ -n "$runtime" ] || runtime="$dir/runtime"
[ -n "$pulse_socket" ] || pulse_socket="$dir/pulse/native"
mkdir -p "$runtime" "$(dirname "$pulse_socket")" "$dir/home" "$dir/state" \
    "$dir/config/pipewire/pipewire.conf.d" "$dir/config/wireplumber/main.lua.d" \
    "$dir/config/wireplumber/policy.lua.d" || die "cannot create the folders in $dir"
chmod 700 "$runtime" "$(dirname "$pulse_socket")"
runtime=$(cd "$runtime" && pwd)
pulse_socket="$(cd "$(dirname "$pulse_socket")" && pwd)/$(basename "$pulse_socket")"
remote="$runtime/pipewire-0"
[ -n "$ready_file" ] && rm -f "$ready_file"

# --- configuration ------------------------------------------------------
rt_module=""
if [ "$realtime" = 1 ]; then
    rt_module='    { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }'
fi
pw_conf="$dir/config/pipewire"
cat >"$pw_conf/pipewire.conf" <<EOF
# The private session's PipeWire: Debian 12's pipewire.conf without
# module-rt (unless --realtime), portal and x11-bell, and without D-Bus.
context.properties = {
    link.max-buffers          = 16
    core.daemon               = true
    core.name                 = pipewire-0
    support.dbus              = false
    default.clock.min-quantum = 16
    vm.overrides = { default.clock.min-quantum = 1024 }
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
$rt_module
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-profiler }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-device-factory }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-access args = { } }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
]
context.objects = [
    { factory = spa-node-factory
        args = {
            factory.name    = support.node.driver
            node.name       = Dummy-Driver
            node.group      = pipewire.dummy
            priority.driver = 20000
        }
    }
    { factory = spa-node-factory
        args = {
            factory.name    = support.node.driver
            node.name       = Freewheel-Driver
            priority.driver = 19000
            node.group      = pipewire.freewheel
            node.freewheel  = true
        }
    }
]
EOF
cat >"$pw_conf/pipewire.conf.d/50-velkaro-null-sink.conf" <<'EOF'
# The session's only sink: a null sink, which drives the graph from its own
# timer (node.driver), as a sound card would.
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = velkaro_null
            node.description = velkaro_null
            media.class      = Audio/Sink
            audio.position   = [ FL FR ]
            audio.rate       = 48000
            object.linger    = true
            monitor.channel-volumes = true
        }
    }
]
EOF
cat >"$pw_conf/pipewire-pulse.conf" <<EOF
# The private session's pipewire-pulse: Debian 12's pipewire-pulse.conf
# without module-rt (unless --realtime) and D-Bus, on one socket.
context.properties = {
    support.dbus = false
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
$rt_module
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-protocol-pulse args = { } }
]
pulse.cmd = [
    { cmd = "load-module" args = "module-always-sink" flags = [ ] }
]
stream.properties = { }
pulse.properties = {
    server.address = [ "unix:$pulse_socket" ]
    vm.overrides = { pulse.min.quantum = 1024/48000 }
}
EOF

wp_conf="$dir/config/wireplumber"
cat >"$wp_conf/wireplumber.conf" <<EOF
# The private session's WirePlumber: Debian 12's wireplumber.conf without
# module-rt (unless --realtime) and Bluetooth.
context.properties = {
    log.level = 2
    wireplumber.script-engine = lua-scripting
    support.dbus = false
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
$rt_module
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-session-manager }
]
wireplumber.components = [
    { name = libwireplumber-module-lua-scripting, type = module }
    { name = main.lua, type = config/lua }
    { name = policy.lua, type = config/lua }
]
EOF
# Debian's Lua settings, but for the list of what is enabled.
for part in main policy; do
    find "$wp_conf/$part.lua.d" -mindepth 1 -delete
    for f in "$wp_data/$part.lua.d"/*.lua; do
        [ "$part/$(basename "$f")" = main/90-enable-all.lua ] && continue
        ln -s "$f" "$wp_conf/$part.lua.d/"
    done
done
cat >"$wp_conf/main.lua.d/90-enable-all.lua" <<'EOF'
-- Debian's list without the device monitors (ALSA, V4L2, libcamera) and
-- without the portal's permission store (there is no session bus).
load_module("metadata")
default_access.properties["enable-flatpak-portal"] = false
default_access.enable()
device_defaults.enable()
stream_defaults.enable()
load_script("intended-roles.lua")
load_script("suspend-node.lua")
EOF

# --- servers ------------------------------------------------------------
pw_pid="" wp_pid="" pp_pid=""

# Ends one of our servers: TERM, then KILL after about 5 s.
stop_pid() {
    local pid=$1 i
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || { { wait "$pid"; } 2>/dev/null; return 0; }
    for ((i = 0; i < 50; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    { wait "$pid"; } 2>/dev/null
    return 0
}

cleanup() {
    trap - INT TERM HUP
    say "stopping pipewire-pulse ($pp_pid), WirePlumber ($wp_pid) and PipeWire ($pw_pid)"
    stop_pid "$pp_pid"
    stop_pid "$wp_pid"
    stop_pid "$pw_pid"
    [ -n "$ready_file" ] && rm -f "$ready_file"
    [ "$own_dir" = 1 ] && rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 0' INT TERM HUP

# start NAME CMD...: runs a server with the session's environment only, its
# output in DIR/NAME.log; SIGTERM reaches it should this script die.
start() {
    local name=$1
    shift
    env -i PATH="${PATH:-/usr/bin:/bin}" LANG=C.UTF-8 HOME="$dir/home" \
        XDG_RUNTIME_DIR="$runtime" PIPEWIRE_RUNTIME_DIR="$runtime" \
        XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state" \
        XDG_DATA_HOME="$dir/home/.local/share" XDG_CACHE_HOME="$dir/home/.cache" \
        PIPEWIRE_CONFIG_DIR="$pw_conf" WIREPLUMBER_CONFIG_DIR="$wp_conf" \
        PIPEWIRE_REMOTE="$remote" PULSE_RUNTIME_PATH="$(dirname "$pulse_socket")" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus" \
        setpriv --pdeathsig TERM -- "$@" >"$dir/$name.log" 2>&1 </dev/null &
}

show_logs() {
    local name
    for name in pipewire wireplumber pipewire-pulse; do
        [ -s "$dir/$name.log" ] && sed "s/^/  $name: /" "$dir/$name.log" >&2
    done
}

# A client's view of the session, with nothing of the caller's.
client() {
    env -i PATH="${PATH:-/usr/bin:/bin}" HOME="$dir/home" XDG_RUNTIME_DIR="$runtime" \
        PIPEWIRE_RUNTIME_DIR="$runtime" PIPEWIRE_REMOTE="$remote" \
        PULSE_SERVER="unix:$pulse_socket" PULSE_RUNTIME_PATH="$(dirname "$pulse_socket")" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus" "$@"
}

alive() { kill -0 "$pw_pid" 2>/dev/null && kill -0 "$wp_pid" 2>/dev/null && kill -0 "$pp_pid" 2>/dev/null; }

native_answers() { client timeout 5 pw-cli info 0 >/dev/null 2>&1; }
pulse_ready() {
    local info
    info=$(client timeout 5 pactl info 2>/dev/null) || return 1
    grep -q '^Server Name: PulseAudio (on PipeWire ' <<<"$info" &&
        grep -q '^Default Sink: velkaro_null$' <<<"$info" &&
        client timeout 5 pactl list short sinks 2>/dev/null | grep -q $'\tvelkaro_null\t'
}

start pipewire pipewire
pw_pid=$!
say "PipeWire $pw_pid at $remote"
up=0
for ((i = 0; i < 200; i++)); do
    native_answers && { up=1; break; }
    kill -0 "$pw_pid" 2>/dev/null || break
    sleep 0.1
done
if [ "$up" != 1 ]; then
    show_logs
    die "PipeWire did not start"
fi
start wireplumber wireplumber
wp_pid=$!
start pipewire-pulse pipewire-pulse
pp_pid=$!
say "WirePlumber $wp_pid, pipewire-pulse $pp_pid at unix:$pulse_socket"
up=0
for ((i = 0; i < 200; i++)); do
    pulse_ready && { up=1; break; }
    alive || break
    sleep 0.1
done
if [ "$up" != 1 ]; then
    show_logs
    die "the session did not come up (pipewire-pulse answering with velkaro_null as its default sink)"
fi

report=$(printf '%s\n' \
    "PIPEWIRE_RUNTIME_DIR=$runtime" \
    "PIPEWIRE_REMOTE=$remote" \
    "PULSE_SERVER=unix:$pulse_socket" \
    "VELKARO_PIPEWIRE_PID=$pw_pid" \
    "VELKARO_WIREPLUMBER_PID=$wp_pid" \
    "VELKARO_PIPEWIRE_PULSE_PID=$pp_pid" \
    "VELKARO_AUDIO_PIDS=$pw_pid $wp_pid $pp_pid" \
    ready)
if [ -n "$ready_file" ]; then
    printf '%s\n' "$report" >"$ready_file.tmp" && mv -f "$ready_file.tmp" "$ready_file"
fi
printf '%s\n' "$report"
say "ready"

# Until told to end, or until a server ends by itself.
{ wait -n "$pw_pid" "$wp_pid" "$pp_pid"; } 2>/dev/null
say "a server ended by itself"
alive || show_logs
exit 1
