#!/bin/bash
# velkaro.exe from the portable zip under Wine in the VM (scripts/test-vm.sh),
# on the private desktop of scripts/with-desktop.sh there: Wine's WinMM
# reaches the VM's ALSA sequencer, read by aseqdump.
#
#   wine_program_test.sh ZIP
#
# The window "Velkaro v1.6" appears; with the output item after the mapper
# chosen (WinMM's first device, "Midi Through"), Z sends note-on 60 velocity
# 127 that aseqdump sees on Midi Through; with "VirMIDI 0-0" chosen as the
# input, a note played into that card's raw MIDI device comes out on channel
# 1; Esc ends the program (exit code 0, or Wine's own crash at the end of a
# process that used WinMM, 139: see the end).
#
# Skipped (77) without the zip, Wine, /dev/snd/seq or the tools.
set -u
zip=${1:?usage: $0 ZIP}
wait_limit=240 # a Wine process starts in 30-60 s under TCG
# shellcheck source=tests/support/desktop.sh
. "$(dirname "$0")/../support/desktop.sh"

[ -e /dev/snd/seq ] || skip "no ALSA sequencer here (the VM lane has one)"
[ -f "$zip" ] || skip "$zip missing (scripts/windows.sh makes it)"
need_tools wine wineserver aseqdump aconnect amidi xdotool stdbuf python3
need_display

app_pid=
dump_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$dump_pid" ] && kill -INT "$dump_pid" 2>/dev/null
    wineserver -k 2>/dev/null
}
on_failure() { tail -n 30 "$work/app.log" >"$work/app.tail" 2>/dev/null; }
show_log "$work/app.tail" velkaro.exe
show_log "$work/dump.log" aseqdump

# The Windows lane's prefix (its writes go to the VM's overlay and vanish).
export WINEPREFIX=${VELKARO_WINEPREFIX:-${VELKARO_CACHE:-$HOME/.cache/velkaro}/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/system.reg" ] || skip "no Wine prefix at $WINEPREFIX (scripts/windows.sh makes it)"
python3 -m zipfile -e "$zip" "$work/zip" || fail "cannot unpack $zip"
exe=$(find "$work/zip" -name velkaro.exe | head -n 1)
[ -n "$exe" ] || fail "no velkaro.exe in $zip"

through=$(aconnect -o | sed -n "s/^client \([0-9]*\): 'Midi Through'.*/\1/p" | head -n 1)
[ -n "$through" ] || fail "no Midi Through client"
stdbuf -oL aseqdump -p "$through:0" > "$work/dump.log" 2>&1 &
dump_pid=$!

started=$(date +%s)
(cd "$(dirname "$exe")" && exec wine ./velkaro.exe) > "$work/app.log" 2>&1 < /dev/null &
app_pid=$!
window() { wid=$(xdotool search --onlyvisible --name '^Velkaro v1\.6$' 2>/dev/null | head -n 1); [ -n "$wid" ]; }
wait_for window || fail "the window \"Velkaro v1.6\" did not appear"
echo "window \"Velkaro v1.6\" after $(($(date +%s) - started)) s"
sleep 5

choose() {  # as in program_test.sh
    local item=$1 sub=$2 i
    xdotool windowfocus --sync "$wid" 2>/dev/null
    xdotool key alt
    sleep 1
    xdotool key Right
    sleep 0.5
    xdotool key Right  # "Синтезатор", after "Файл" and "Правка"
    sleep 0.5
    xdotool key Down
    sleep 2
    for ((i = 0; i < item; i++)); do xdotool key Down; sleep 0.2; done
    xdotool key Right
    sleep 3
    for ((i = 0; i < sub; i++)); do xdotool key Down; sleep 0.2; done
    xdotool key Return
    sleep 2
}
note_ons() { grep -cE "Note on +0, note $1, velocity [1-9]" "$work/dump.log"; }

# The output: the mapper, WinMM's default, as the program starts (Wine's
# mapper plays on WinMM's first output, a port of the sequencer).
# The program reads the keys once it has started in full, which under TCG
# may be seconds after its window shows: Z is pressed again until heard.
heard=0
for ((try = 0; try < 6 && !heard; try++)); do
    xdotool mousemove --window "$wid" 300 250 2>/dev/null
    xdotool windowfocus "$wid" 2>/dev/null
    xdotool keydown z
    sleep 0.5
    xdotool keyup z
    for ((i = 0; i < 20; i++)); do
        [ "$(note_ons 60)" -ge 1 ] && { heard=1; break; }
        sleep 1
    done
done
[ "$heard" = 1 ] || fail "Z did not reach a sequencer client through WinMM"
grep -qE "Note on +0, note 60, velocity 127" "$work/dump.log" || fail "Z's note-on is not velocity 127"
echo "Z in the window: note-on 60 velocity 127 through WinMM's mapper"

# The input submenu: "Нет", Midi Through, VirMIDI 0-0.
choose 7 2
# VirMIDI passes nothing on until its raw input has been read once.
amidi -p hw:0,0 -d -t 1 > /dev/null 2>&1
amidi -p hw:0,0 -S "92 40 64"
sleep 0.5
amidi -p hw:0,0 -S "82 40 00"
wait_for test "$(note_ons 64)" -ge 1 || fail "the VirMIDI keyboard's note did not play through"
grep -qE "Note on +0, note 64, velocity 100" "$work/dump.log" || fail "not on channel 1 with velocity 100"
echo "VirMIDI 0-0 as the input: note 64 velocity 100 played through on channel 1"

xdotool windowfocus --sync "$wid" 2>/dev/null
xdotool key Escape
wait "$app_pid"
rc=$?
app_pid=
echo "velkaro.exe ended with code $rc"
# 139: Wine's own process ends with SIGSEGV after the program has returned
# 0 from main, once WinMM was used from a thread that has ended or a MIDI
# input was opened; a WinMM program of a few lines that opens and closes
# everything in order ends so too under this Wine (8.0). Not the program's
# fault, so it is reported and let pass; any other code fails.
if [ "$rc" -eq 139 ]; then
    echo "Esc ended velkaro.exe; Wine's process exit then crashed (139), as it does for any WinMM program here"
elif [ "$rc" -ne 0 ]; then
    fail "Esc ended velkaro.exe with code $rc"
fi
echo "PASSED"
