"""Writes, with mido, the MIDI file that the reader's test opens.

Usage: midi_import_mido.py FILE
Format 1 at 480 ticks a quarter note, four tracks (absolute ticks):
  0 conductor: tempo 500000 at 0, 400000 at 960, 750000 at 2400; a time
    signature and a track name.
  1 melody, channel 1: program 40 at 0, a SysEx at 0, notes
    60 0..480, 62 480..1200 (cut at 960 by 64), 64 960..1440,
    65 1680..2160 (ended by a note-on of velocity 0), 67 2160..2880;
    right after the first note, on channel 2, note 40 0..3000 and program
    10; end at 3000.
    Consecutive messages of one channel are written with running status.
  2 drums, channel 10: notes 36 and 38 from 0.
  3 another melody, channel 3: note 72 0..480.
Exits 3 when mido is missing.
"""
import sys

try:
    import mido
except ImportError:
    sys.exit(3)


def track(events):
    """Messages from (absolute tick, message) pairs, in tick order."""
    t = mido.MidiTrack()
    now = 0
    for tick, msg in sorted(events, key=lambda e: e[0]):
        t.append(msg.copy(time=tick - now))
        now = tick
    return t


def main():
    mid = mido.MidiFile(type=1, ticks_per_beat=480)
    mid.tracks.append(track([
        (0, mido.MetaMessage("track_name", name="tempo")),
        (0, mido.MetaMessage("time_signature", numerator=4, denominator=4)),
        (0, mido.MetaMessage("set_tempo", tempo=500000)),
        (960, mido.MetaMessage("set_tempo", tempo=400000)),
        (2400, mido.MetaMessage("set_tempo", tempo=750000)),
    ]))
    on = lambda ch, key, vel=100: mido.Message("note_on", channel=ch, note=key, velocity=vel)
    off = lambda ch, key: mido.Message("note_off", channel=ch, note=key, velocity=64)
    melody = track([
        (0, mido.Message("program_change", channel=0, program=40)),
        (0, mido.Message("sysex", data=[0x7E, 0x7F, 0x09, 0x01])),
        (0, on(0, 60)),
        (0, on(1, 40)),
        (0, mido.Message("program_change", channel=1, program=10)),
        (480, off(0, 60)),
        (480, on(0, 62)),
        (960, on(0, 64)),
        (1200, off(0, 62)),
        (1440, off(0, 64)),
        (1680, on(0, 65)),
        (2160, on(0, 65, 0)),
        (2160, on(0, 67)),
        (2880, off(0, 67)),
        (3000, off(1, 40)),
    ])
    mid.tracks.append(melody)
    mid.tracks.append(track([(0, on(9, 36)), (0, on(9, 38)), (240, on(9, 36, 0)), (240, on(9, 38, 0))]))
    mid.tracks.append(track([(0, on(2, 72)), (480, off(2, 72))]))
    mid.save(sys.argv[1])


if __name__ == "__main__":
    main()
