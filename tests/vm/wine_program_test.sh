#!/bin/bash
# velkaro.exe from the portable zip under Wine in the VM (scripts/test-vm.sh),
# on the private desktop of scripts/with-desktop.sh there: Wine's WinMM
# reaches the VM's ALSA sequencer, read by aseqdump on "Midi Through".
#
#   wine_program_test.sh ZIP
#
#  1. The window "Velkaro v1.6" appears. Its menus are read as the program
#     prints them when they open (VELKARO_PRINT_MENUS): "Устройство вывода"
#     lists the mapper first, checked, then every ALSA port that can be
#     written to, each by its WinMM name (Wine's: "CLIENT - PORT" when that
#     fits in 31 characters, else the port's name); "Устройство ввода" lists
#     "Нет", checked, then every port that can be read.
#  2. With "Midi Through Port-0" chosen (by the keyboard, as a user may:
#     Alt, arrows, Return), Z in the window sends note-on 60 velocity 127
#     that aseqdump sees coming from Midi Through.
#  3. With "VirMIDI 0-0" chosen as the input, a note played into that card's
#     raw MIDI device plays through on channel 1 with its velocity.
#  4. Esc ends the program with exit code 0. The code is read from the Wine
#     server's log (wineserver -d1): this Wine (8.0) often crashes after the
#     program has ended, while it takes the process down, in its own thread
#     "winealsa_midi_notify" (a WinMM program of a few lines does the same),
#     and the process then dies by SIGSEGV (139). So: the program's first
#     thread must have asked to end the process with code 0, and the server
#     accepted it, and no thread of it asked for another code; a death by
#     SIGSEGV passes only when its core dump shows that it was that thread
#     of Wine's that crashed.
# On a failure it prints what the program, the server and aseqdump saw, and
# keeps their logs in $VELKARO_VM_LOGS/wine when that is set.
#
# Skipped (77) without the zip, Wine, /dev/snd/seq or the tools.
set -u
zip=${1:?usage: $0 ZIP}
wait_limit=240 # a Wine process starts in 30-60 s under TCG
# shellcheck source=tests/support/desktop.sh
. "$(dirname "$0")/../support/desktop.sh"

[ -e /dev/snd/seq ] || skip "no ALSA sequencer here (the VM lane has one)"
[ -f "$zip" ] || skip "$zip missing (scripts/windows.sh makes it)"
need_tools wine wineserver aseqdump aconnect amidi xdotool xwininfo stdbuf python3 gdb
need_display

app_pid=
dump_pid=
server_pid=
old_core_pattern=$(cat /proc/sys/kernel/core_pattern)
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$dump_pid" ] && kill -INT "$dump_pid" 2>/dev/null
    wineserver -k 2>/dev/null
    [ -n "$server_pid" ] && wait "$server_pid" 2>/dev/null
    echo "$old_core_pattern" > /proc/sys/kernel/core_pattern 2>/dev/null
}
log() { echo "[$((SECONDS - t0)) s] $*"; }
t0=$SECONDS
on_failure() {
    echo "  X focus: $(xdotool getwindowfocus getwindowname 2>/dev/null)"
    [ -f "$work/app.log" ] && tr -d '\r' < "$work/app.log" | tail -n 60 > "$work/app.tail"
    aconnect -l 2>&1 | sed 's/^/  aconnect -l: /'
    if [ -f "$work/server.log" ]; then
        echo "  keys the Wine server was given (virtual-key codes): $(grep -o 'type=KEYBOARD,vkey=[0-9a-f]*,scan=[0-9a-f]*,flags=0000000[02]' "$work/server.log" \
            | sed -n 's/.*vkey=00\([0-9a-f]*\),.*flags=0000000\(.\)/\1\2/p' | sed 's/0$/ down/; s/2$/ up/' | tr '\n' ',')"
        grep -n "terminate_process\|\*killed\*" "$work/server.log" | tail -n 20 | sed 's/^/  wineserver: /'
    fi
    if [ -n "${VELKARO_VM_LOGS:-}" ] && mkdir -p "$VELKARO_VM_LOGS/wine"; then
        cp "$work"/*.log "$VELKARO_VM_LOGS/wine/" 2>/dev/null
        echo "  the program's output, the server's and aseqdump's logs are kept in $VELKARO_VM_LOGS/wine"
    fi
}
show_log "$work/app.tail" velkaro.exe
show_log "$work/dump.log" aseqdump

# The Windows lane's prefix (its writes go to the VM's overlay and vanish).
export WINEPREFIX=${VELKARO_WINEPREFIX:-${VELKARO_CACHE:-$HOME/.cache/velkaro}/wine}
# VELKARO_WINEDEBUG: Wine's debug channels for the program (none by default).
export WINEDEBUG=${VELKARO_WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/system.reg" ] || skip "no Wine prefix at $WINEPREFIX (scripts/windows.sh makes it)"
python3 -m zipfile -e "$zip" "$work/zip" || fail "cannot unpack $zip"
exe=$(find "$work/zip" -name velkaro.exe | head -n 1)
[ -n "$exe" ] || fail "no velkaro.exe in $zip"

# ---- The sequencer's ports, as WinMM will name them ----------------------------
through=$(aconnect -o | sed -n "s/^client \([0-9]*\): 'Midi Through'.*/\1/p" | head -n 1)
[ -n "$through" ] || fail "no Midi Through client"
stdbuf -oL aseqdump -p "$through:0" > "$work/dump.log" 2>&1 &
dump_pid=$!
wait_up_to 60 grep -q "Waiting for data" "$work/dump.log" || fail "aseqdump did not start"
# The WinMM names of the ports `aconnect -o` (written to) or `-i` (read
# from) lists, the system's own client left out, one a line.
winmm_names() {
    aconnect "$1" | python3 -c '
import re, sys
client = None
for line in sys.stdin:
    m = re.match(r"client (\d+): '"'"'(.*)'"'"' \[", line)
    if m:
        client = (int(m.group(1)), m.group(2))
        continue
    m = re.match(r"\s+(\d+) '"'"'(.*)'"'"'\s*$", line)
    if m and client and client[0] != 0:
        port = m.group(2).rstrip()
        both = client[1] + " - " + port
        print(both if len(both) < 32 else port[:31])
'
}
winmm_names -o | sort > "$work/outputs.expected"
winmm_names -i | sort > "$work/inputs.expected"

# ---- The program under a Wine server that logs every request -------------------
mkdir -p "$work/cores"
echo "$work/cores/core.%p" > /proc/sys/kernel/core_pattern
wineserver -f -d1 2> "$work/server.log" &
server_pid=$!
# Said once its socket listens.
wait_up_to 60 grep -q "^wineserver: starting" "$work/server.log" || fail "the Wine server did not start"
(
    ulimit -c unlimited
    cd "$(dirname "$exe")" && VELKARO_PRINT_MENUS=1 exec wine ./velkaro.exe
) > "$work/app.log" 2>&1 < /dev/null &
app_pid=$!
wid=
window() {
    wid=$(xdotool search --onlyvisible --name '^Velkaro v1\.6$' 2>/dev/null | head -n 1)
    [ -n "$wid" ] && xwininfo -id "$wid" 2>/dev/null | grep -q 'Map State: IsViewable'
}
wait_up_to 300 window || fail "the window \"Velkaro v1.6\" did not appear"
log "window \"Velkaro v1.6\""
wait_up_to 60 focused || fail "the window does not take the focus"

# Whether the sequencer shows client:port $1 connected to $2 (either way;
# "C:" for any port of client C).
connected() {
    aconnect -l | awk -v c="${1%%:*}" -v p="${1##*:}" -v to="$2" '
        /^client / { client = $2; sub(":", "", client); next }
        /^    [0-9]/ { port = $1; next }
        /Connect(ing To|ed From):/ && client == c && port == p {
            n = split(substr($0, index($0, ":") + 1), peers, ",")
            for (i = 1; i <= n; i++) { gsub(/[ \t]|\[.*\]/, "", peers[i]); if (index(peers[i], to) == 1) found = 1 }
        }
        END { exit !found }'
}
wine_client() { aconnect -l | sed -n "s/^client \([0-9]*\): 'WINE midi driver'.*/\1/p" | head -n 1; }

# ---- 1. and 2. The output --------------------------------------------------------
open_submenu "Устройство вывода"
menu_items "Устройство вывода" | sed 's/^/  /'
first=$(menu_items "Устройство вывода" | head -n 1)
case "$first" in
    "[x] "*[Mm]apper*) ;;
    *) fail "the first output item is not the mapper, checked: \"$first\"" ;;
esac
menu_items "Устройство вывода" | tail -n +2 | cut -c5- | sort > "$work/outputs.listed"
diff "$work/outputs.expected" "$work/outputs.listed" > "$work/outputs.diff" \
    || fail "the output items after the mapper are not the sequencer's ports by their WinMM names: $(cat "$work/outputs.diff")"
log "\"Устройство вывода\": the mapper (checked), then the $(wc -l < "$work/outputs.listed") ports of the sequencer by their WinMM names"
choose_item "Устройство вывода" "Midi Through Port-0"
wine_through_open() {
    local wine
    wine=$(wine_client)
    [ -n "$wine" ] && connected "$through:0" "$wine:"
}
wait_up_to 60 wine_through_open || fail "choosing \"Midi Through Port-0\" did not connect Wine to it"
log "\"Midi Through Port-0\" chosen: Wine's port is connected to it"

note_ons() { grep -cE "^ *$through:0 +Note on +0, note $1, velocity [1-9]" "$work/dump.log"; }
heard() { [ "$(note_ons 60)" -ge 1 ]; }
# The program reads the keys through a desktop-wide keyboard hook; Z is
# held a second and pressed again, with generous waits, until heard.
for ((try = 1; try <= 5 && "$(note_ons 60)" == 0; try++)); do
    focused || fail "the window lost the focus"
    xdotool keydown z
    sleep 1
    xdotool keyup z
    wait_up_to 30 heard && break
    log "Z press $try not heard yet"
done
heard || fail "Z in the window did not reach Midi Through through WinMM"
grep -qE "^ *$through:0 +Note on +0, note 60, velocity 127" "$work/dump.log" || fail "Z's note-on is not note 60 velocity 127"
log "Z in the window: note-on 60 velocity 127 from Midi Through"

# ---- 3. The input ----------------------------------------------------------------
open_submenu "Устройство ввода"
menu_items "Устройство ввода" | sed 's/^/  /'
first=$(menu_items "Устройство ввода" | head -n 1)
[ "$first" = "[x] Нет" ] || fail "the first input item is not \"Нет\", checked: \"$first\""
menu_items "Устройство ввода" | tail -n +2 | cut -c5- | sort > "$work/inputs.listed"
diff "$work/inputs.expected" "$work/inputs.listed" > "$work/inputs.diff" \
    || fail "the input items are not the sequencer's readable ports by their WinMM names: $(cat "$work/inputs.diff")"
log "\"Устройство ввода\": \"Нет\" (checked), then the $(wc -l < "$work/inputs.listed") readable ports by their WinMM names"
choose_item "Устройство ввода" "VirMIDI 0-0"
virmidi=$(aconnect -i | sed -n "s/^client \([0-9]*\): 'Virtual Raw MIDI 0-0'.*/\1/p" | head -n 1)
[ -n "$virmidi" ] || fail "no VirMIDI 0-0 client"
wine_reads_virmidi() {
    local wine
    wine=$(wine_client)
    [ -n "$wine" ] && connected "$virmidi:0" "$wine:"
}
wait_up_to 60 wine_reads_virmidi || fail "choosing \"VirMIDI 0-0\" did not connect it to Wine"
log "\"VirMIDI 0-0\" chosen: it is connected to Wine"
# VirMIDI passes nothing on until its raw input has been read once.
amidi -p hw:0,0 -d -t 1 > /dev/null 2>&1
amidi -p hw:0,0 -S "92 40 64"
sleep 0.5
amidi -p hw:0,0 -S "82 40 00"
played() { [ "$(note_ons 64)" -ge 1 ]; }
wait_up_to 60 played || fail "the VirMIDI keyboard's note did not play through"
grep -qE "^ *$through:0 +Note on +0, note 64, velocity 100" "$work/dump.log" || fail "not on channel 1 with velocity 100"
log "VirMIDI 0-0 as the input: its note 64 velocity 100 (channel 3) played through on channel 1"

# ---- 4. Esc -----------------------------------------------------------------------
focused || fail "the window lost the focus"
xdotool key Escape
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_up_to 180 ended || fail "Esc did not end velkaro.exe"
wait "$app_pid"
rc=$?
pid=$app_pid app_pid=
log "velkaro.exe ended, status $rc"
# What the program asked the server for as it ended: the server's request
# log, each line "TID: request( ... )" or "TID: request() = STATUS { ... }".
exit_code=$(python3 - "$work/server.log" "$pid" <<'EOF'
import re, sys
lines = open(sys.argv[1], errors="replace").read().splitlines()
first = None
for line in lines:
    m = re.match(r"([0-9a-f]{4}): init_first_thread\( unix_pid=(\d+),", line)
    if m and m.group(2) == sys.argv[2]:
        first = m.group(1)
if first is None:
    print("none: no first thread of the program in the server's log")
    sys.exit()
# The program's threads: its first one and those its threads made in it.
ours, asked, codes = {first}, {}, []
for line in lines:
    m = re.match(r"([0-9a-f]{4}): (\w+)\((.*)", line)
    if not m or m.group(1) not in ours:
        continue
    tid, request, rest = m.groups()
    if request == "new_thread" and rest.startswith(" process=ffffffff"):
        asked[tid] = "new_thread"
    elif request == "new_thread" and asked.get(tid) == "new_thread":
        t = re.search(r"tid=([0-9a-f]{4})", rest)
        if t:
            ours.add(t.group(1))
        asked.pop(tid)
    elif request == "terminate_process" and re.match(r" handle=(0000|ffffffff),", rest):
        code = re.search(r"exit_code=(-?\d+)", rest).group(1)
        asked[tid] = ("terminate", code)
    elif request == "terminate_process" and isinstance(asked.get(tid), tuple):
        codes.append((tid, asked.pop(tid)[1], rest.startswith(") = 0 ")))
if not codes:
    print("none: the program never asked to end its process")
elif codes[0][0] != first or not codes[0][2]:
    print("other: the first request to end came from thread %s (accepted: %s)" % codes[0][::2])
elif any(code != codes[0][1] for _, code, _ in codes):
    print("other: codes asked: %s" % ", ".join(code for _, code, _ in codes))
else:
    print(codes[0][1])
EOF
)
log "the program's own exit code, as the Wine server took it: $exit_code"
[ "$exit_code" = 0 ] || fail "Esc did not end velkaro.exe with code 0 ($exit_code)"
if [ "$rc" -eq 139 ]; then
    # Which thread crashed: the dump's current thread, by its Linux thread
    # id, named as the server's log names it (set_thread_info desc=...).
    core=$(ls "$work"/cores/core.* 2>/dev/null | head -n 1)
    [ -n "$core" ] || fail "velkaro.exe died by SIGSEGV and left no core dump"
    lwp=$(gdb -batch -c "$core" 2>/dev/null | sed -n 's/^\[Current thread is [0-9]* (LWP \([0-9]*\))\]$/\1/p')
    [ -n "$lwp" ] || fail "gdb found no crashed thread in $core"
    tid=$(sed -n "s/^\([0-9a-f]\{4\}\): init_thread( unix_tid=$lwp,.*/\1/p" "$work/server.log" | tail -n 1)
    name=$(sed -n "s/^$tid: set_thread_info( .*desc=L\"\([^\"]*\)\".*/\1/p" "$work/server.log" | tail -n 1)
    log "the process died by SIGSEGV after that, in thread $lwp (Wine's $tid, \"$name\")"
    [ "$name" = winealsa_midi_notify ] || fail "the crash after the end was not in Wine's thread winealsa_midi_notify"
    echo "Esc ended velkaro.exe with code 0; Wine then crashed in its own MIDI notification thread while taking the process down"
elif [ "$rc" -ne 0 ]; then
    fail "velkaro.exe ended with status $rc"
else
    echo "Esc ended velkaro.exe with code 0"
fi
echo "PASSED"
