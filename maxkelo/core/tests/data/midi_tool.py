"""Standard MIDI file fixtures and dumps made with mido, for the MIDI file tests.

  midi_tool.py make DIR     writes the fixtures fmt0.mid, fmt1.mid, fmt1late.mid into DIR
  midi_tool.py times FILE   every event with its time in ms as mido computes it
  midi_tool.py ticks FILE   every event with its track and absolute tick
"""
import sys

import mido
from mido import Message, MetaMessage, MidiFile, MidiTrack


def track(*msgs):
    t = MidiTrack()
    t.extend(msgs)
    return t


def make(folder):
    f0 = MidiFile(type=0, ticks_per_beat=96)
    f0.tracks.append(track(
        MetaMessage('sequence_number', number=7, time=0),
        MetaMessage('track_name', name='piano', time=0),
        MetaMessage('copyright', text='(c) us', time=0),
        MetaMessage('time_signature', numerator=3, denominator=8, clocks_per_click=24,
                    notated_32nd_notes_per_beat=8, time=0),
        MetaMessage('key_signature', key='Bbm', time=0),
        MetaMessage('smpte_offset', frame_rate=25, hours=1, minutes=2, seconds=3, frames=4,
                    sub_frames=5, time=0),
        Message('program_change', channel=2, program=5, time=0),
        Message('note_on', channel=0, note=60, velocity=64, time=10),
        Message('note_on', channel=0, note=64, velocity=70, time=0),
        Message('note_off', channel=0, note=60, velocity=30, time=48),
        Message('note_on', channel=0, note=64, velocity=0, time=20),
        MetaMessage('set_tempo', tempo=600000, time=5),
        Message('control_change', channel=3, control=7, value=100, time=100),
        Message('control_change', channel=3, control=10, value=64, time=1),
        Message('polytouch', channel=4, note=61, value=33, time=7),
        Message('aftertouch', channel=5, value=44, time=7),
        Message('pitchwheel', channel=15, pitch=-100, time=300),
        Message('sysex', data=[1, 2, 3, 4], time=3),
        Message('note_on', channel=1, note=70, velocity=90, time=200000),
        MetaMessage('text', text='done', time=1000),
        MetaMessage('marker', text='m1', time=0),
        MetaMessage('lyrics', text='', time=2),
    ))
    f0.save(folder + '/fmt0.mid')

    f1 = MidiFile(type=1, ticks_per_beat=480)
    f1.tracks.append(track(
        MetaMessage('set_tempo', tempo=1000000, time=0),
        MetaMessage('time_signature', numerator=4, denominator=4, time=0),
        MetaMessage('text', text='tempo track', time=10),
        MetaMessage('set_tempo', tempo=250000, time=1910),
    ))
    f1.tracks.append(track(
        MetaMessage('track_name', name='lead', time=0),
        Message('note_on', channel=0, note=60, velocity=100, time=960),
        Message('note_off', channel=0, note=60, velocity=0, time=960),
        Message('note_on', channel=0, note=62, velocity=100, time=480),
        Message('note_on', channel=0, note=62, velocity=0, time=240),
    ))
    f1.tracks.append(track(
        Message('note_on', channel=9, note=36, velocity=120, time=0),
        Message('note_on', channel=9, note=38, velocity=110, time=120),
        Message('note_on', channel=9, note=36, velocity=0, time=3),
        Message('control_change', channel=9, control=1, value=5, time=2000),
        Message('pitchwheel', channel=9, pitch=8191, time=17),
    ))
    f1.save(folder + '/fmt1.mid')

    f2 = MidiFile(type=1, ticks_per_beat=240)
    f2.tracks.append(track(
        MetaMessage('set_tempo', tempo=400000, time=480),
        MetaMessage('set_tempo', tempo=800000, time=240),
    ))
    f2.tracks.append(track(
        Message('note_on', channel=0, note=60, velocity=100, time=100),
        Message('note_on', channel=0, note=61, velocity=100, time=500),
        Message('note_on', channel=0, note=62, velocity=100, time=300),
    ))
    f2.save(folder + '/fmt1late.mid')


def hexs(data):
    return ''.join('%02x' % b for b in data)


def describe(msg):
    b = msg.bytes()
    if msg.is_meta:
        t = b[1]
        i = 2
        while b[i] & 0x80:
            i += 1
        d = b[i + 1:]
        if 1 <= t <= 15:
            return 'text %d %s' % (t, hexs(d))
        if t == 0x00:
            return 'seq %d' % (d[0] * 256 + d[1])
        if t == 0x51:
            return 'tempo %d' % ((d[0] << 16) | (d[1] << 8) | d[2])
        if t == 0x54:
            return 'smpte %d %d %d %d %d %d' % ((d[0] >> 5) & 3, d[0] & 31, d[1], d[2], d[3], d[4])
        if t == 0x58:
            return 'timesig %d %d %d %d' % (d[0], 1 << d[1], d[2], d[3])
        if t == 0x59:
            return 'key %d %d' % (d[0], d[1])
        return None
    if msg.type == 'sysex':
        return 'sysex %s' % hexs(b[1:])
    st = b[0] & 0xF0
    ch = (b[0] & 15) + 1
    kind = {0x80: 0, 0x90: 0, 0xA0: 1, 0xB0: 2, 0xC0: 3, 0xD0: 4, 0xE0: 5}[st]
    if st == 0x80:
        return 'ch %d %d %d 0' % (kind, ch, b[1])
    if st in (0xC0, 0xD0):
        return 'ch %d %d %d -1' % (kind, ch, b[1])
    return 'ch %d %d %d %d' % (kind, ch, b[1], b[2])


def times(path):
    t = 0.0
    for msg in MidiFile(path):
        t += msg.time
        d = describe(msg)
        if d is not None:
            print('%.9f\t%s' % (t * 1000.0, d))


def ticks(path):
    mid = MidiFile(path)
    print('header %d %d %d' % (mid.type, len(mid.tracks), mid.ticks_per_beat))
    for i, trk in enumerate(mid.tracks):
        tick = 0
        for msg in trk:
            tick += msg.time
            d = describe(msg)
            if d is not None:
                print('%d\t%d\t%s' % (i, tick, d))


if __name__ == '__main__':
    {'make': make, 'times': times, 'ticks': ticks}[sys.argv[1]](sys.argv[2])
