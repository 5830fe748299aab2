# shellcheck shell=bash disable=SC2034 # here, skip and rec_pid are for the test that sources this
# Sourced by the desktop tests (tests/ui/*.sh, tests/vm/*.sh,
# tests/keys/*.sh): skipping, the display check, the private desktop, the
# scratch folder and its clean-up, failing with the logs, waiting, the
# program's window and end, and what the desktop's null sink plays.
#
#   . "$(dirname "$0")/../support/desktop.sh"
#
# A test skips with exit code 77 (its ctest SKIP_RETURN_CODE). Waits are for
# conditions: a wait gives up after $wait_limit seconds (30 unless the test
# says more, as the VM's tests do), and only then fails its test.

desktop_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
test_script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
here=$(dirname "$test_script")
skip=77
wait_limit=${wait_limit:-30}

skip() {
    echo "$*: skipped"
    exit "$skip"
}

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || skip "$tool missing"
    done
}

# The one check for an X display (the window tests' own is
# tests/support/GuiTestMain.cpp's).
need_display() {
    [ -n "${DISPLAY:-}" ] || skip "no X display"
}

# Runs the calling script again, with the same arguments, on a private
# headless desktop of its own (scripts/with-desktop.sh: Xvfb and a
# PulseAudio null sink; VELKARO_DESKTOP_* in the environment choose more),
# unless it runs on that desktop already. Skips without the desktop's tools
# and the TOOLS named.
on_private_desktop() {
    [ "${VELKARO_TEST_DESKTOP:-}" = "$test_script" ] && return 0
    need_tools Xvfb xauth xdpyinfo pulseaudio pactl
    trap - EXIT
    rm -rf "$work"
    VELKARO_TEST_DESKTOP=$test_script exec "$desktop_lib/../../scripts/with-desktop.sh" "$test_script" "$@"
}

# The test's scratch folder, removed at its end after the test's own
# `cleanup` function (when it has one) has ended what it started.
work=$(mktemp -d)
desktop_test_exit() {
    declare -F cleanup >/dev/null && cleanup
    rm -rf "$work"
}
trap desktop_test_exit EXIT

# `fail` shows these logs, each line after its label: show_log FILE LABEL;
# a test's own `on_failure` function, when it has one, may write them first.
failure_logs=()
show_log() { failure_logs+=("$1" "$2"); }
fail() {
    local i
    echo "FAILED: $*"
    declare -F on_failure >/dev/null && on_failure
    for ((i = 0; i < ${#failure_logs[@]}; i += 2)); do
        [ -f "${failure_logs[i]}" ] && sed "s/^/  ${failure_logs[i + 1]}: /" "${failure_logs[i]}"
    done
    exit 1
}

# Runs CMD until it succeeds, up to $wait_limit seconds.
wait_for() {
    local end=$((SECONDS + wait_limit))
    while [ "$SECONDS" -lt "$end" ]; do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

# Runs CMD until it succeeds, up to SECONDS seconds: wait_up_to SECONDS CMD...
wait_up_to() {
    local wait_limit=$1
    shift
    wait_for "$@"
}

# The window of the program (or another title given) once it is shown: its
# id on standard output, nothing when none appeared.
program_window() {
    timeout $((2 * wait_limit)) xdotool search --sync --onlyvisible --name "${1:-^Velkaro v1\.6$}" 2>/dev/null |
        head -n 1
}

# Starts PROGRAM in the background, its output appended to LOG, and waits
# for its window: sets app_pid and wid (the test's clean-up ends app_pid),
# then gives the keyboard loop, which starts right after the window is
# shown, a moment and the window the focus.
start_program() {
    "$1" >>"$2" 2>&1 &
    app_pid=$!
    wid=$(program_window)
    [ -n "$wid" ] || fail "the window did not appear"
    sleep 1
    xdotool windowfocus --sync "$wid"
}

# Waits for the end of process PID (started by this shell) and gives its
# exit code; fails the test, saying WHAT, when it does not end.
ended_with() {
    local pid=$1 what=$2
    running() { kill -0 "$pid" 2>/dev/null; }
    stopped() { ! running; }
    wait_for stopped || fail "$what: the program did not end"
    wait "$pid"
}

# ---- The program's menus, by the keyboard -------------------------------------
# For a program started with VELKARO_PRINT_MENUS=1 and its standard output
# in $menu_log (the test's $work/app.log unless it says otherwise): every
# opening of a menu is printed there, so a test finds items by their text,
# whatever stands before them. $wid is the program's window.
menu_log=${menu_log:-$work/app.log}
# Whether the program's window has the focus (it is given it first).
focused() {
    xdotool windowfocus --sync "$wid" 2>/dev/null
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ]
}

# The items of the last opening of menu $1 as printed, one a line ("[x] ",
# "[ ] " or four spaces, then the text; a submenu's text ends in " >").
menu_items() {
    tr -d '\r' < "$menu_log" | awk -v title="menu \"$1\":" '
        $0 == title { out = ""; on = 1; next }
        /^menu "/ { on = 0; next }
        on && /^  / && $0 != "  ---" { out = out substr($0, 3) "\n" }
        END { printf "%s", out }'
}
openings() { tr -d '\r' < "$menu_log" | grep -cxF "menu \"$1\":"; }
# The position of the item whose text is $2 in the last opening of menu $1.
item_index() { menu_items "$1" | cut -c5- | grep -nxF -- "$2" | head -n 1 | cut -d: -f1 | awk '{ print $1 - 1 }'; }
opened_again() { [ "$(openings "$1")" -gt "$2" ]; }
# Every opening of a menu printed so far, and the title of the last one.
all_openings() { tr -d '\r' < "$menu_log" | grep -c '^menu "'; }
last_opened() { tr -d '\r' < "$menu_log" | grep '^menu "' | tail -n 1 | sed 's/^menu "\(.*\)":$/\1/'; }
opened_any() { [ "$(all_openings)" -gt "$1" ]; }
# Opens "Синтезатор" and its submenu $1 by the keyboard: Alt and Down open
# the bar's first menu, Right the next one until "Синтезатор" is the one
# the program printed (so the menus before it may come and go), then Down
# to the submenu and Right; waits until the program has printed each.
open_submenu() {
    local sub=$1 before i at
    focused || fail "the window lost the focus"
    before=$(all_openings)
    xdotool key alt
    sleep 1
    xdotool key Down  # opens the bar's first menu on its first item
    wait_up_to 60 opened_any "$before" || fail "Alt, Down opened no menu"
    for ((i = 0; i < 8; i++)); do
        [ "$(last_opened)" = "Синтезатор" ] && break
        before=$(all_openings)
        sleep 0.5
        xdotool key Right  # the next menu of the bar
        wait_up_to 60 opened_any "$before" || fail "Right opened no menu after \"$(last_opened)\""
    done
    [ "$(last_opened)" = "Синтезатор" ] || fail "no menu \"Синтезатор\" in the menu bar"
    sleep 1
    at=$(item_index "Синтезатор" "$sub >")
    [ -n "$at" ] || fail "no submenu \"$sub\" in \"Синтезатор\""
    before=$(openings "$sub")
    for ((i = 0; i < at; i++)); do xdotool key Down; sleep 0.3; done
    xdotool key Right  # opens the submenu on its first item
    wait_up_to 60 opened_again "$sub" "$before" || fail "Right did not open \"$sub\""
    sleep 1
}
# Chooses the item at position $1 of the open submenu (Down to it,
# Return); $2 says which item was looked for, should there be none.
choose_at() {
    local i
    [ -n "$1" ] || fail "no item $2"
    for ((i = 0; i < $1; i++)); do xdotool key Down; sleep 0.3; done
    xdotool key Return
    sleep 1
}
# Chooses the item $2 of the open submenu $1.
choose_item() { choose_at "$(item_index "$1" "$2")" "\"$2\" in \"$1\""; }
# The position of the first item of the last opening of menu $1 whose
# text matches the extended regular expression $2.
item_index_like() { menu_items "$1" | cut -c5- | grep -nE -- "$2" | head -n 1 | cut -d: -f1 | awk '{ print $1 - 1 }'; }
# Chooses the first item of the open submenu $1 whose text matches $2.
choose_item_like() { choose_at "$(item_index_like "$1" "$2")" "like \"$2\" in \"$1\""; }

# ---- What the private desktop's null sink plays -----------------------------
# Recorded from its monitor; sets rec (the recording) and rec_pid (its
# recorder, which the test's clean-up ends).

# Records everything the null sink plays, mono 16-bit at RATE (16 kHz when
# not given), until the test ends. A short latency keeps the recording in
# step with the sink (and the sink rendering in real time): with the default
# one, what is played after a silence reaches the file over a second later.
start_sink_recording() {
    rec="$work/sink.raw"
    parec -d velkaro_null.monitor --raw --format=s16le --channels=1 --rate="${1:-16000}" \
        --latency-msec=10 >"$rec" &
    rec_pid=$!
    recording() { [ "$(recorded)" -gt 0 ]; }
    wait_for recording || fail "nothing is recorded from the null sink"
}

# Gives every thread of the private desktop's audio servers the real-time
# priority a desktop's audio server takes through RealtimeKit (FIFO 20; 5
# for PulseAudio, as it asks for itself), so that what a test times at the
# sink is not the scheduling of a busy machine. Fails where it cannot.
raise_audio_servers() {
    local pid task priority
    for pid in ${VELKARO_AUDIO_PIDS:-}; do
        priority=20
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = pulseaudio ] && priority=5
        for task in /proc/"$pid"/task/*; do
            chrt -f -p "$priority" "${task##*/}" >/dev/null 2>&1 ||
                fail "the audio server $pid could not have real-time priority"
        done
    done
}

# The bytes recorded so far, in whole samples.
recorded() { echo $(($(stat -c %s "$rec") / 2 * 2)); }

# The loudest sample between two byte offsets of the recording, or from one
# offset to what is recorded now.
peak_between() {
    tail -c +$(($1 + 1)) "$rec" | head -c $(($2 - $1)) | od -An -v -td2 -w2 |
        awk 'BEGIN {m = 0} {v = $1 < 0 ? -$1 : $1; if (v > m) m = v} END {print m}'
}
peak_since() { peak_between "$1" "$(recorded)"; }

# Waits until the recording reaches a byte offset.
wait_recorded() {
    local until=$1
    reached() { [ "$(recorded)" -ge "$until" ]; }
    wait_for reached || fail "the recording of the null sink stalled"
}
