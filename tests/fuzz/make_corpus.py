#!/usr/bin/env python3
"""Writes the seed files of the fuzz targets into tests/fuzz/corpus/."""
import os
import zlib

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(target, name, data):
    os.makedirs(os.path.join(here, target), exist_ok=True)
    with open(os.path.join(here, target, name), "wb") as f:
        f.write(data)


def raw_deflate(data, level, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    return c.compress(data) + c.flush()


text = b"the quick brown fox jumps over the lazy dog; " * 20
write("inflate", "stored", raw_deflate(text[:200], 0))
write("inflate", "fixed", raw_deflate(text, 6, zlib.Z_FIXED))
write("inflate", "dynamic", raw_deflate(text + bytes(range(256)), 9))
write("inflate", "runs", raw_deflate(b"a" * 3000 + b"b" * 40000, 6, zlib.Z_RLE))
