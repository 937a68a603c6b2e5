#!/usr/bin/env python3
"""Writes the seed maps of the map-loader fuzz target: two rooms joined by a
portal, with one sprite, in each of the versions 5 to 8."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'mapfile')
# Room 0 west of x = 1024, room 1 east of it; outer loops clockwise (y south).
rooms = [[(0, 0), (1024, 0), (1024, 1024), (0, 1024)],
         [(1024, 0), (2048, 0), (2048, 1024), (1024, 1024)]]
# The wall from (1024, 0) to (1024, 1024) in room 0 is wall 1, its reverse
# in room 1 is wall 7.
portal = {1: (7, 1), 7: (1, 0)}

def sector(i, old):
    first, count, ceil, floor = 4 * i, 4, -8192, 0
    if old:
        return struct.pack('<hhhhhhiibbBBBBBBBBBhhh', first, count, 0, 1, 0, 0, ceil, floor,
                           0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0)
    return struct.pack('<hhiiHHhhbBBBhhbBBBBBhhh', first, count, ceil, floor, 0, 2, 0, 0,
                       0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)

def wall(i, version):
    room, k = divmod(i, 4)
    x, y = rooms[room][k]
    nextpoint = 4 * room + (k + 1) % 4
    otherwall, othersector = portal.get(i, (-1, -1))
    if version == 5:
        return struct.pack('<iihhhbHBBBBhhhhhhh', x, y, nextpoint, 2, 0, 0, 0, 8, 8, 0, 0,
                           othersector, otherwall, 0, 0, 0, 0, 0)
    if version == 6:
        return struct.pack('<iihhhhhbBHBBBBhhh', x, y, nextpoint, othersector, otherwall, 2, 0,
                           0, 0, 0, 8, 8, 0, 0, 0, 0, 0)
    return struct.pack('<iihhhHhhbBBBBBhhh', x, y, nextpoint, otherwall, othersector, 0, 2, 0,
                       0, 0, 8, 8, 0, 0, 0, 0, 0)

def sprite(version):
    x, y, z, sect, status = 500, 500, 0, 0, 1
    if version == 5:
        return struct.pack('<iiiBbBBhhhhhhhhhhh', x, y, z, 0, 0, 64, 64, 3, 0, 0, 0, 0, -1,
                           sect, status, 0, 0, 0)
    if version == 6:
        return struct.pack('<iiiHbBBBBbbhhhhhhhhhhh', x, y, z, 0, 0, 0, 32, 64, 64, 0, 0, 3, 0,
                           0, 0, 0, -1, sect, status, 0, 0, 0)
    return struct.pack('<iiiHhbBBBBBbbhhhhhhhhhh', x, y, z, 0, 3, 0, 0, 32, 0, 64, 64, 0, 0,
                       sect, status, 0, -1, 0, 0, 0, 0, 0, 0)

for version in (5, 6, 7, 8):
    out = struct.pack('<iiiihh', version, 512, 512, 0, 0, 0)
    out += struct.pack('<h', 2) + b''.join(sector(i, version < 7) for i in range(2))
    out += struct.pack('<h', 8) + b''.join(wall(i, version) for i in range(8))
    out += struct.pack('<h', 1) + sprite(version)
    with open(os.path.join(here, 'rooms-v%d.map' % version), 'wb') as f:
        f.write(out)
