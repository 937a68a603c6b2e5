#!/usr/bin/env python3
"""Writes the seed files of the fuzz targets into tests/fuzz/corpus/."""
import io
import os
import struct
import zipfile
import zlib

here = os.path.dirname(os.path.abspath(__file__))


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


def group(entries):
    out = b"Tolvanderisk" + struct.pack("<i", len(entries))
    for name, data in entries:
        out += name.encode().ljust(12, b"\0")[:12] + struct.pack("<i", len(data))
    for _, data in entries:
        out += data
    return out


write("groupfile", "two", group([("E1L1.MAP", b"map data"), ("TILES000.ART", bytes(range(64)))]))
write("groupfile", "same-names", group([("A", b"one"), ("A", b"two"), ("ABCDEFGHIJKL", b"twelve")]))
write("groupfile", "empty", group([]))


def zipbytes(comment=b"", stream=False):
    buf = io.BytesIO()
    target = Unseekable(buf) if stream else buf
    with zipfile.ZipFile(target, "w") as z:
        z.writestr(zipfile.ZipInfo("maps/e1l1.map"), b"stored bytes " * 4)
        z.writestr("packed.txt", text, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("dir/", b"")
        z.comment = comment
    return buf.getvalue()


class Unseekable(io.RawIOBase):
    """A stream zipfile cannot seek in, so it writes data descriptors."""

    def __init__(self, inner):
        self.inner = inner

    def writable(self):
        return True

    def write(self, b):
        return self.inner.write(b)


write("zip", "plain", zipbytes())
write("zip", "comment", zipbytes(b"archive comment"))
write("zip", "descriptors", zipbytes(stream=True))

write("mapoverride", "sprites.mhk",
      b"sprite 5\nangoff -10\nnotmd3 nomdanim\npitch 100 roll -5\nmdxoff 3 mdyoff 4 mdzoff 5\n"
      b"sprite 16384 notmd\nsprite\n")
write("mapoverride", "comments.mhk", b"/* block */ sprite 0 // line\n\"sprite\" 1 angoff 0x10\n")

# Argument texts: room for 8 arguments and 1020 bytes, then the text.
write("cmdline", "quotes", bytes([8, 255]) + b'-map "my maps/e1l1.map" -skill 2 ""')
write("cmdline", "blanks", bytes([3, 4]) + b"  a\tb   c d e")

write("keynames", "escape", b"Escape")
write("keynames", "mouse", b"$mouse3")
write("keynames", "keypad", b"kpad5")
