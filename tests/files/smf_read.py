"""Reads Standard MIDI Files with mido and prints what each holds.

Usage: smf_read.py FILE...
For each file: "file NAME", "division N", "tempo T", "program P",
"note KEY ON OFF" per note (absolute ticks, in note-on order) and "end T".
Exits 3 when mido is missing, 1 when a file is refused.
"""
import sys

try:
    import mido
except ImportError:
    sys.exit(3)


def dump(path):
    mid = mido.MidiFile(path)  # strict reading: bad data bytes raise
    print("file", path)
    print("division", mid.ticks_per_beat)
    if len(mid.tracks) != 1:
        raise ValueError("expected one track, got %d" % len(mid.tracks))
    now = 0
    sounding = {}
    notes = []
    for msg in mid.tracks[0]:
        now += msg.time
        if msg.type == "set_tempo":
            print("tempo", msg.tempo)
        elif msg.type == "program_change":
            print("program", msg.program)
        elif msg.type == "note_on" and msg.velocity > 0:
            sounding[msg.note] = len(notes)
            notes.append([msg.note, now, None])
        elif msg.type in ("note_off", "note_on"):
            notes[sounding.pop(msg.note)][2] = now
        elif msg.type == "end_of_track":
            end = now
    for key, on, off in notes:
        print("note", key, on, off)
    print("end", end)


def main():
    status = 0
    for path in sys.argv[1:]:
        try:
            dump(path)
        except Exception as e:  # noqa: BLE001 - any refusal is reported
            print("refused", path, e)
            status = 1
    sys.exit(status)


main()
