#!/usr/bin/env python3
"""Writes the seed songs of the MIDI-file fuzz target: a plain two-track song,
one with the loop and context controllers, and one with tempo, time
signature and system-exclusive events."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'midifile')


def vlq(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, (v & 0x7F) | 0x80)
        v >>= 7
    return bytes(out)


def track(events):
    body = b''.join(vlq(d) + bytes(e) for d, e in events) + b'\x00\xff\x2f\x00'
    return b'MTrk' + struct.pack('>I', len(body)) + body


def song(fmt, division, tracks):
    return b'MThd' + struct.pack('>IHHH', 6, fmt, len(tracks), division) + b''.join(track(t) for t in tracks)


def write(name, data):
    os.makedirs(here, exist_ok=True)
    with open(os.path.join(here, name), 'wb') as f:
        f.write(data)


write('two-tracks.mid', song(1, 96, [
    [(0, [0xC0, 5]), (0, [0x90, 60, 100]), (48, [0x80, 60, 0]), (0, [0x90, 62, 90]), (48, [62, 0])],
    [(0, [0xB1, 7, 80]), (24, [0x91, 40, 100]), (96, [0x81, 40, 0]), (0, [0xE1, 0, 64])],
]))
write('loops.mid', song(1, 96, [
    [(0, [0xB0, 110, 127]), (0, [0xB0, 114, 1]), (0, [0xB0, 116, 2]), (10, [0x90, 60, 100]),
     (10, [0xB0, 117, 127]), (0, [0xB0, 118, 0]), (5, [0xB0, 115, 0]), (5, [0xB0, 119, 127]),
     (0, [0xB0, 126, 0, 0])],
    [(0, [0xB1, 111, 127]), (0, [0xB1, 112, 3]), (0, [0xB1, 113, 90]), (4, [0x91, 50, 100])],
]))
write('meta.mid', song(0, 192, [
    [(0, [0xFF, 0x51, 3, 0x07, 0xA1, 0x20]), (0, [0xFF, 0x58, 4, 3, 3, 24, 8]),
     (0, [0xF0, 10, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7]),
     (0, [0xF0, 3, 0x7E, 0x7F, 0xF7]), (0, [0xFF, 0x01, 3] + list(b'abc')),
     (30, [0x99, 36, 100]), (30, [0xD0, 40]), (0, [0xA0, 60, 30])],
]))
