#!/usr/bin/env python3
# Writes the seed inputs of fuzz_blockstream: a 4-byte header (uint16 item
# size - 1, uint8 count, uint8 unused) followed by a block stream.
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "blockstream")


def codebits(codes):
    """Packs LZW codes from bit 32 with the width rule; returns the bytes."""
    out = bytearray(4)
    pos = 32
    for j, v in enumerate(codes):
        t = 256 + j
        w = (t - 1).bit_length()
        m = (1 << (w - 1)) - 1
        width = w - 1 if (v & m) > ((t - 1) & m) else w
        for i in range(width):
            if pos >> 3 >= len(out):
                out.append(0)
            out[pos >> 3] |= ((v >> i) & 1) << (pos & 7)
            pos += 1
    return out


def lzwcodes(data):
    table = {bytes([i]): i for i in range(256)}
    codes, at = [], 0
    while at < len(data):
        n = 1
        while at + n < len(data) and data[at:at + n + 1] in table:
            n += 1
        codes.append(table[data[at:at + n]])
        if at + n < len(data):
            table[data[at:at + n + 1]] = 256 + len(codes) - 1
        at += n
    return codes


def coded(plain):
    codes = lzwcodes(plain)
    bits = codebits(codes)
    struct.pack_into("<hh", bits, 0, len(plain), 256 + len(codes))
    return struct.pack("<h", len(bits)) + bytes(bits)


def stored(plain):
    return struct.pack("<hhh", len(plain) + 4, len(plain), 0) + plain


def seed(name, size, count, stream):
    with open(os.path.join(here, name), "wb") as f:
        f.write(struct.pack("<HBB", size - 1, count, 0) + stream)


os.makedirs(here, exist_ok=True)
seed("stored16", 16, 1, stored(bytes(range(0, 256, 16))))
seed("abababa", 7, 1, coded(b"ABABABA"))
seed("zeros", 200, 1, coded(bytes(200)))
seed("records", 10, 3, coded(b"0123456789" + bytes(20)))
seed("twoblocks", 1, 5, stored(b"\x01\x02\x03") + stored(b"\x04\x05"))
