#!/usr/bin/env python3
"""Writes the seeds of the ART/KVX and palette fuzz targets: a small ART file
of three tiles, a KVX file of a 2 x 2 x 2 box, a palette with one shade row
and a truncated one."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')


def write(target, name, data):
    os.makedirs(os.path.join(here, target), exist_ok=True)
    with open(os.path.join(here, target, name), 'wb') as f:
        f.write(data)


def art(first, tiles):
    n = len(tiles)
    out = struct.pack('<iiii', 1, n, first, first + n - 1)
    out += b''.join(struct.pack('<h', w) for w, h, a in tiles)
    out += b''.join(struct.pack('<h', h) for w, h, a in tiles)
    out += b''.join(struct.pack('<I', a) for w, h, a in tiles)
    for i, (w, h, a) in enumerate(tiles):
        out += bytes((x * 7 + y * 3 + i) % 255 for x in range(w) for y in range(h))
    return out


write('artfile', 'three.art', art(5, [(8, 4, 0), (0, 0, 0), (5, 3, 0x02000084)]))
write('artfile', 'wide.art', art(9490, [(16, 16, 0)] * 10))


def kvxlevel(xs, ys, zs, colour):
    # Every column one slab from z 0 of height zs, all faces shown.
    column = b''.join(bytes([0, zs, 0x3F]) + bytes([colour] * zs) for _ in range(ys))
    slab = 3 + zs
    tables = 4 * (xs + 1) + 2 * xs * (ys + 1)
    out = struct.pack('<6i', xs, ys, zs, xs * 128, ys * 128, zs * 128)
    out += b''.join(struct.pack('<i', tables + x * len(column)) for x in range(xs + 1))
    out += b''.join(struct.pack('<H', y * slab) for _ in range(xs) for y in range(ys + 1))
    return out + column * xs


level = kvxlevel(2, 2, 2, 40)
write('artfile', 'box.kvx', struct.pack('<i', len(level)) + level + bytes(768))

colours = bytes(min(63, i // 4 + c) for i in range(256) for c in range(3))
blend = bytes((a + b) // 2 for a in range(256) for b in range(256))
palette = colours + struct.pack('<h', 1) + bytes(range(256)) + blend
write('palettefile', 'oneshade.dat', palette)
write('palettefile', 'short.dat', palette[:1000])
