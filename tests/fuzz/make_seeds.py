#!/usr/bin/env python3
"""Writes every seed of the fuzz targets into tests/fuzz/corpus/<target>/.

    tests/fuzz/make_seeds.py [BUILD_DIR]

The seeds are small valid (and a few broken) inputs: hand-written texts for
the script tokenizer, the settings parser, the console line, the script
compiler, scripts with broken words for the script interpreter and the menu
markup reader, map override files, relaunch arguments and key names, and files
built here for the other loaders. The picture seeds (BMP, CEL, DDS, GIF,
JPEG, PCX, PNG, TGA) are made by the picture writers of the platform's
tests, the savegame and demo seeds by the game's own writers, the menu
image and intro video seeds by the menus' tests, the snapshot seeds by the
session's tests; given a build
folder, their disabled "WritesFuzzSeeds" tests are run from it to write them
too. Run it after changing a format's seeds and
commit the files it writes."""
import base64
import io
import os
import struct
import subprocess
import sys
import zipfile
import zlib

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

# Hand-written texts: script definitions, settings files and console input
# (command lines and raw keystrokes).
HANDWRITTEN = {
    ('deftok', 'broken.def'): b'\x03\x03\x05\x01-.5 1e3 12px {{ a } b\n"unclosed',
    ('deftok', 'define.def'): b'\x06\x04\x02\x03define WALL 0x1F\n/* block\ncomment */ texture WALL { pal 010 { file "x\\"y" } }\r\n// end',
    ('deftok', 'model.def'): b'\x00\x02\x05\x04model "hud.md3" { scale 1.5e-2 skin { pal 0 file "a b.png" } }\n',
    ('deftok', 'sprites.mhk'): b'\x00\x02\x00\x02sprite 5\r\nangoff -10\nnotmd3 nomdanim\nsprite 16384 notmd\n',
    ('iniscript', 'errors.cfg'): b'top = 1\n[Broken\n9bad = 2\nname ; comment\n[Misc] junk\n\tRunMode\t=\t1  \nrunmode = 2\n',
    ('iniscript', 'noend.cfg'): b'[MapTimes]\nmap = 5 = 6 ; not a comment\nlast = "no line end',
    ('iniscript', 'settings.cfg'): b'; Kovo Tarsk 3D settings\r\n[Screen Setup]\r\nScreenWidth = 1024\r\nScreenMode = 0x1\r\nVerticalSync = true\r\nPassword = "pa\\"ss\\n"\r\n\r\n[KeyDefinitions]\r\nMove_Forward = "Up" "Kpad8"\r\nFire = "Right Ctrl" ""\r\n',
    ('mapoverride', 'sprites.mhk'): b'sprite 5\nangoff -10\nnotmd3 nomdanim\npitch 100 roll -5\nmdxoff 3 mdyoff 4 mdzoff 5\nsprite 16384 notmd\nsprite\n',
    ('mapoverride', 'comments.mhk'): b'/* block */ sprite 0 // line\n"sprite" 1 angoff 0x10\n',
    # Argument texts: the first two bytes give the room (arguments, storage / 4).
    ('cmdline', 'quotes'): b'\x08\xff-map "my maps/e1l1.map" -skill 2 ""',
    ('cmdline', 'blanks'): b'\x03\x04  a\tb   c d e',
    ('keynames', 'escape'): b'Escape',
    ('keynames', 'mouse'): b'$mouse3',
    ('keynames', 'keypad'): b'kpad5',
    ('osdline', 'builtins'): b'help help; listsymbols;;osdrows 5',
    ('osdline', 'keys'): b'\x1em\x1ea\x1ep\x0f\t\x0f\t\x1c\r\xc8\x00\x0e\x08\xd3\x00',
    ('osdline', 'quotes'): b'echo "q\\"uote\\\\" "l\\nf"x;nosuch 1',
    ('osdline', 'twocommands'): b'echo "x y";map z',
    ('scriptcompiler', 'actors.con'): b'// a small game script\ndefine TEN 10\naction STAND 0 1 1 1 10\nmove WALK 100 5\nai IDLE STAND WALK 1 4\nstate helper\n  ifrnd 16 { sound 3 } else nullop\nends\ngamestartup 1 2 100 3 4 5 52224 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25\nuseractor 1 200 TEN enda\nactor 100 50 STAND WALK 1 4\n  ifai IDLE state helper\n  ifp 1 4 16 { palfrom 20 1 2 killit }\n  ifpdistl 1024 ifcansee move WALK 2 8 else ai IDLE\n  hitradius 1024 1 2 3 4\nenda\n',
    ('scriptcompiler', 'errors.con'): b'actor 1 { ifrnd 1 { else } } }foo //x /*y */z\nstate s state s ends\nenda ends',
    ('scriptcompiler', 'tables.con'): b'definelevelname 0 0 e1l1.map 01:30 00:45 First Level\ndefinelevelname 3 10 maps/last.map 10:00 99:59 Last\ndefinevolumename 0 Episode One\ndefineskillname 4 Hard\ndefinequote 0 Hello there\ndefinesound 0 blip.voc -100 100 1 0 0\nmusic 0 title.mid\nmusic 1 e1l1.mid e1l2.mid\nbetaname beta\ngamestartup 1 2 3 4 5 6 7 176 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 64 1\ninclude game.con\n/* never closed\n',
}


def handwritten(corpus):
    for (target, name), data in HANDWRITTEN.items():
        os.makedirs(os.path.join(corpus, target), exist_ok=True)
        with open(os.path.join(corpus, target, name), "wb") as f:
            f.write(data)


def archives(corpus):
    """Inflate streams, group files and ZIP archives."""
    here = corpus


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
            # Fixed times, so that the archives come out the same on every run.
            z.writestr(zipfile.ZipInfo("packed.txt"), text, compress_type=zipfile.ZIP_DEFLATED)
            folder = zipfile.ZipInfo("dir/")
            folder.external_attr = (0o40775 << 16) | 0x10
            z.writestr(folder, b"")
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


def blockstreams(corpus):
    """Block streams: a 4-byte header (uint16 item size - 1, uint8 count,
    uint8 unused) followed by a block stream."""
    here = os.path.join(corpus, 'blockstream')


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


def maps(corpus):
    """Two rooms joined by a portal, with one sprite, in each of the
    versions 5 to 8."""
    os.makedirs(os.path.join(corpus, "mapfile"), exist_ok=True)
    here = os.path.join(corpus, 'mapfile')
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


def tiles(corpus):
    """A small ART file of three tiles, a KVX file of a 2 x 2 x 2 box, a
    palette with one shade row and a truncated one."""
    here = corpus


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


def lobbies(corpus):
    """Lobby records of the platform service, base64 as the service hands them over."""
    here = corpus

    def write(target, name, data):
        os.makedirs(os.path.join(here, target), exist_ok=True)
        with open(os.path.join(here, target, name), "wb") as f:
            f.write(data)

    def lobby_record(members, mapname, addon):
        out = struct.pack("<I8xQi", 80, 0x0110000100000001, len(members))
        for name, userid in members + [("", 0)] * (8 - len(members)):
            out += name.encode().ljust(64, b"\0") + struct.pack("<Q4x", userid)
        out += struct.pack("<i", 0) + b"Host's lobby".ljust(50, b"\0")
        out += struct.pack("<iii", 2, 4, 1) + mapname.encode().ljust(50, b"\0")
        out += struct.pack("<IIiiiii20xiiQI", 0x1234ABCD, 0xCAFEF00D, 0, 0, 1, 2, 0, 1, addon, 0, 4242)
        assert len(out) == 816
        return base64.b64encode(out)


    write("lobbyinfo", "coop", lobby_record([("Host", 76561198000000001), ("Guest", 76561198000000002)], "mymap.map", 0))
    write("lobbyinfo", "full", lobby_record([("P%d" % i, 1000 + i) for i in range(8)], "E2M3", 3))
    write("lobbyinfo", "padded", lobby_record([], "E1M1", 0)[:-1] + b"=")
    write("lobbyinfo", "short", b"TWE=")


def definitions(corpus):
    """Definitions scripts: every statement in its short and block forms."""
    here = corpus

    def write(target, name, data):
        os.makedirs(os.path.join(here, target), exist_ok=True)
        with open(os.path.join(here, target, name), "wb") as f:
            f.write(data)

    write("defs", "textures.def", b"""define WALL 12
texture WALL { pal 0 { file "wall.png" alphacut 0.5 nocompress orig_sizex 64 orig_sizey 32 } pal 300 { } }
tile 9500 { pal 1 { name x.png } }
definetexture 13 0 0 0 0 0 "old.png"
undeftexture 13
undeftexturerange 20 10
include "fuzz.def"
#include missing.def
""")
    write("defs", "skies-tints.def", b"""skybox { tile 20 pal 1 ft a rt b bk c lf d up e dn f }
skybox { pal 2 front a }
defineskybox 21 0 0 f r b l u d
tint { pal 3 red 300 g -5 b 7 flags 3 }
definetint 4 257 1 2 5
tint { red 1 }
""")
    write("defs", "models.def", b"""model "m.md2" {
  scale 1.5 shade 2 zadd 0.25
  skin { pal 0 file s0.png surface 1 }
  frame { name idle tile0 102 tile1 100 }
  anim { frame0 a frame1 b fps 10 flags 1 }
  hud { tile 5 xadd 1 yadd 2 zadd 3 angadd 4 flipped hide nobob nodepth }
  frame { tile 9500 }
}
definemodel x.md3 1 0
definemodelframe f 1 -3
definemodelanim a b 2e40 0
definemodelskin 0 s.png
selectmodelskin 4
undefmodel 9500
undefmodelrange 3 1
undefmodelof 1
""")
    write("defs", "voxels-tiles.def", b"""definevoxel v.kvx
definevoxeltiles 9499 9501
voxel "fuzz.def" { tile 1 tile0 3 tile1 2 scale 2 }
tilefromtexture 30 { file fuzz.def alphacut 300 xoffset -200 yoffset 200 }
tilefromtexture 9500 { }
/* comment { */ // line comment
""")


def gamepackets(corpus):
    """In-game packets for the packet handler: a set-up byte (player count,
    mode, local index, tics per packet), then packets framed as sender,
    length and bytes."""
    def frame(sender, packet):
        return bytes([sender, len(packet)]) + bytes(packet)

    def write(name, data):
        os.makedirs(os.path.join(corpus, "gamepacket"), exist_ok=True)
        with open(os.path.join(corpus, "gamepacket", name), "wb") as f:
            f.write(data)

    # Peer-to-peer, three players, this machine 0: inputs, chat, player information.
    write("peer", bytes([0x05]) + frame(1, [16, 0x07, 0x10, 0x00, 0xF0, 0xFF, 0x03, 0xAA]) + frame(2, [17, 0x00])
          + frame(1, [4, 255] + list(b"hello"))
          + frame(2, [6, 2, 129] + list(b"ANN") + [0] + list(range(10)) + [1, 1, 0]))
    # Master/slave, two players, this machine the slave 1: the master's inputs.
    write("master", bytes([0x09]) + frame(0, [0, 0x00, 0x01, 0x34, 0x12, 0x55]) + frame(0, [0, 0x80, 0x00, 0x7F])
          + frame(0, [127]) + frame(0, [250]))
    # Master/slave, this machine the master 0: a slave's record, a dropped peer, refusals.
    write("slave", bytes([0x01]) + frame(1, [1, 0x08, 0x01]) + frame(1, [1, 0x40, 0x04]) + frame(1, [7, 1])
          + frame(1, [126, 10, 0]) + frame(1, [254, 2]) + frame(0, [255]))


def netpackets(corpus):
    """Packet-layer datagrams for the arrival side (a set-up byte, then each
    datagram as sender, 16-bit length and bytes) and session packets for the
    session dispatcher (a set-up byte and a key byte, then each packet as
    sender, 24-bit length and bytes)."""
    def crc16(data):
        crc = 0
        for byte in reversed(data):
            crc ^= byte << 8
            for _ in range(8):
                crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
                crc &= 0xFFFF
        return crc

    def bundle(base, items, mask=0):
        body = struct.pack("<i", base) + mask.to_bytes(32, "little")
        for seq, data in items:
            body += struct.pack("<Hi", len(data), seq) + bytes(data)
        body += b"\0\0"
        framed = struct.pack("<H", len(body) + 2) + body
        return framed + struct.pack("<H", crc16(framed))

    def hello():
        framed = struct.pack("<Hi", 7, -1) + b"\xAA"
        return framed + struct.pack("<H", crc16(framed))

    def datagram(sender, data):
        return bytes([sender]) + struct.pack("<H", len(data)) + data

    def write(target, name, data):
        os.makedirs(os.path.join(corpus, target), exist_ok=True)
        with open(os.path.join(corpus, target, name), "wb") as f:
            f.write(data)

    # A client (index 1 of 2) hearing the server: packets out of order, a
    # duplicate, an acknowledgement of what it sent, a hello.
    write("netbundle", "client", bytes([0x04]) + datagram(0, bundle(0, [(1, b"\x11"), (2, b"\x21\x22")]))
          + datagram(0, bundle(2, [(0, b"\x01\x40\x04"), (1, b"\x11")], mask=0b101)) + datagram(0, hello()))
    # The server of three: bundles and hellos from both clients, one from a stranger.
    write("netbundle", "server", bytes([0x01]) + datagram(1, hello()) + datagram(2, bundle(1, [(0, b"abc")]))
          + datagram(1, bundle(3, [(0, b"x" * 300), (1, b"y")])) + datagram(9, bundle(0, [])))
    # Frames made right by the target: only the bytes between matter.
    write("netbundle", "fixed", bytes([0x25]) + datagram(0, bundle(0, [(0, b"\x05" * 40)]))
          + datagram(0, b"\0\0" + b"\xff" * 36 + b"\x03\0\0\0\0\0abc\0\0\0\0"))

    key = struct.pack("<I", 0x12345)

    def session(tag, body=b""):
        return key + struct.pack("<H", tag) + body

    def packet(sender, data):
        return bytes([sender]) + len(data).to_bytes(3, "little") + data

    prefs = bytes(range(15))
    status = struct.pack("<iB", 1500, 0b110) + bytes(240)
    # The server of three in its pre-match: ready packets, a notification, a quit.
    write("sessionpacket", "server", bytes([0x41, 0]) + packet(1, session(1, prefs)) + packet(2, session(1, prefs))
          + packet(1, session(5, struct.pack("<I", 0))) + packet(2, session(6)) + packet(0, session(0))
          + packet(9, session(1, prefs)))
    # A client in its pre-match: the server's status, a forcesync, a wrong key.
    write("sessionpacket", "client", bytes([0x48, 0]) + packet(0, session(2, status))
          + packet(0, session(5, struct.pack("<I", 1))) + packet(0, b"\0\0\0\0\x02\0" + status))
    # A client downloading: two chunks of a block of 40 bytes in one chunk, the end packet.
    chunk = struct.pack("<IIIiII", 40, 1, 1, 0, 0, 40) + bytes(range(40))
    end = struct.pack("<IIIiII", 40, 1, 1, -1, 0, 0)
    write("sessionpacket", "download", bytes([0x89, 1]) + packet(0, session(3, chunk)) + packet(0, session(3, end))
          + packet(2, session(3, chunk)))
    # The server uploading: a block status.
    write("sessionpacket", "upload", bytes([0x81, 1]) + packet(1, session(4, struct.pack("<II", 0, 0))))


def songs(corpus):
    """MIDI songs: a plain two-track song, one with the loop and context
    controllers, and one with tempo, time signature and system-exclusive
    events."""
    here = os.path.join(corpus, 'midifile')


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


def documents(corpus):
    """Menu markup: a whole page, the title and key-chooser fragments, odd forms."""

    def write(target, name, data):
        os.makedirs(os.path.join(corpus, target), exist_ok=True)
        with open(os.path.join(corpus, target, name), "wb") as f:
            f.write(data)

    page = b"""<rml>
<head>
  <title>Options</title>
  <link type="text/rcss" href="style/menus.rcss"/>
  <style>
    div.item { color: #ffffff; margin: 0 10px; }
    .spin { spin-decorator: frame-animation; spin-image-src: ../images/strip.tga; spin-delay: -0.1; }
    .bg { background-decorator: image; background-image-src: tile:-2499; }
  </style>
</head>
<body id="menu-options" class="game-menu" default-item="video">
  <div id="menu">
    <div id="video" submenu="menu-video">VIDEO &amp; DISPLAY</div>
    <div id="sound-volume" range><range min="0" max="255" step="8" value="200"/>VOLUME</div>
    <div id="crosshair" options><options><option id="crosshair-on">ON</option><option id="crosshair-off">OFF</option></options></div>
    <div id="Fire" key-chooser>Fire</div>
    <div id='stub' noanim class='empty'>Updating...</div>
  </div>
  <img src="tile:-3281"></img>
  <textarea id="chat">Bob: hi &lt;there&gt;
</textarea>
  <input id="message-input" type="text" maxlength="64" value=""/>
</body>
</rml>
"""
    write("rml", "page", page)
    write("rml", "title", b"<img src=\"tile:-2499\" class=\"abspos\" style=\"left : 452px; top:100px; width:1015px; height:160px; \"/>"
          b"<img src = \"tile:-2503\" class = \"abspos\" style = \"left:1166px; top:120px; width:380x; height:188px;\" / >")
    write("rml", "keys", b"<caption/><keys><key1><hdr>&lt;</hdr><keyval/><ftr>&gt;</ftr></key1>"
          b"<key2><hdr>&lt;</hdr><keyval/><ftr>&gt;</ftr></key2></keys>")
    write("rml", "odd", b"<div id=a data=1><span>x</div>y</b><!-- c --><![CDATA[<b>]]>&#65;&#x42;&unknown; & <br><p>&nbsp;</p")
    write("rml", "layout", b"<rml><head><style>"
          b"body { width: 50%; font-family: DejaVu Sans; font-size: 2em; line-height: 1.5; }"
          b"#list { position: absolute; right: 10px; bottom: 5%; height: 100px; overflow: auto; padding: 4px 2px; }"
          b"#list > p { display: block; margin: 0 auto; width: 80px; border: 2px #f00; text-align: center; }"
          b"span { display: inline-block; min-width: 30px; max-height: 1px; } b { position: relative; top: -2px; }"
          b"pre { white-space: pre-wrap; } div:hover p { color: rgba(1,2,3,4); z-index: 3; }"
          b"</style></head><body><div id='list'><p>one two three four five six</p><p><b>x</b><span>y</span></p>"
          b"</div><pre>a  b\n\tc</pre><textarea>chat\nline</textarea><input type='text' value='name'/><br/>"
          b"Caf\xe9 \xc3</body></rml>")


def texturecache(corpus):
    """The texture cache's two files in one input: the index's length, the
    index, then the data file."""
    def write(name, index, cache):
        os.makedirs(os.path.join(corpus, "texcache"), exist_ok=True)
        with open(os.path.join(corpus, "texcache", name), "wb") as f:
            f.write(struct.pack("<I", len(index)) + index + cache)

    def entry(width, height, flags, levels):
        out = struct.pack("<5i", width, height, flags, 0x83F1, len(levels))
        for w, h, data in levels:
            out += struct.pack("<3i", w, h, len(data)) + data
        return out

    def record(name, effects, flags, offset):
        return name.ljust(260, b"\0") + struct.pack("<4i", effects, flags, offset, 0)

    cache_magic, index_magic = b"PolyrendTexStor\0", b"PolyrendTexIndx\0"
    first = entry(8, 8, 8, [(8, 8, bytes(range(32))), (4, 4, bytes(8)), (2, 2, bytes(8)), (1, 1, bytes(8))])
    second = entry(3, 5, 1, [(4, 8, bytes(16)), (2, 4, bytes(8)), (1, 2, bytes(8)), (1, 1, bytes(8))])
    cache = cache_magic + first + second
    index = index_magic + record(b"a.png", 0, 0, 16) + record(b"b.tga", 1, 1, 16 + len(first))
    write("two", index, cache)
    write("duplicate", index + record(b"a.png", 0, 0, 16 + len(first)), cache)
    write("short-record", index[:-30], cache)
    write("short-entry", index, cache[:-5])
    write("bad-offset", index_magic + record(b"c.png", 0, 0, 1 << 30), cache)
    write("no-levels", index_magic + record(b"d.png", 0, 0, 16), cache_magic + entry(1, 1, 0, []))
    write("wrong-magic", b"PolyrendTexIndy\0" + record(b"a.png", 0, 0, 16), cache)


def interpreterscripts(corpus):
    """Game scripts for the interpreter, with word patches after a zero byte:
    (word index, value) pairs that break the compiled code."""
    def write(name, data):
        os.makedirs(os.path.join(corpus, "scriptinterp"), exist_ok=True)
        with open(os.path.join(corpus, "scriptinterp", name), "wb") as f:
            f.write(data)

    chase = (b"action WALK 0 4 5 1 12\nmove RUN 120 0\nai HUNT WALK RUN 513\n"
             b"state look\n  ifcansee { ifrnd 64 debris 2400 2 } else ai HUNT\n  ifcanshoottarget nullop\nends\n"
             b"actor 1680 20 WALK RUN 513\n  fall\n  state look\n  ifcount 16 { sizeto 0 32 resetcount }\n"
             b"  ifbulletnear ifawayfromwall move RUN 4226\n  ifp 1 4 16 addphealth 5\nenda\n"
             b"actor 1000 5 0 RUN 2\n  ifrnd 128 { spritepal 3 getlastpal } else { mikesnd soundonce 7 }\n"
             b"  addweapon 2 10 addammo 1 5 addinventory 6 1\n  ifgotweaponce 0 break\nenda\n")
    write("chase", chase)
    write("wildtarget", chase + b"\0" + struct.pack("<ii", 30, 0x00400000 + 4 * 30000))
    write("selfcall", b"state again addstrength 1 state again ends\nactor 1000 1 state again enda\n")
    write("badopcode", chase + b"\0" + struct.pack("<iiii", 40, -7, 41, 112))


def anmfiles(corpus):
    """ANM animations: header, palette, page table, then pages of frame
    records; the last page is cut short after its records."""
    def anm(pages):
        frames = sum(len(p) for p in pages)
        head = b"LPF " + b"\0\0" + struct.pack("<Hi", len(pages), frames)
        head = head.ljust(256, b"\0")
        palette = b"".join(bytes((i, i // 2, 255 - i, 0)) for i in range(256))
        table = b""
        first = 0
        for p in pages:
            table += struct.pack("<HHH", first, len(p), 0)
            first += len(p)
        table = table.ljust(1536, b"\0")
        body = b""
        for k, p in enumerate(pages):
            records = [b"\0" + (b"\1" if extra else b"\0") + struct.pack("<H", len(extra)) + extra +
                       (b"\0" if len(extra) & 1 else b"") + delta for extra, delta in p]
            page = bytes(8) + b"".join(struct.pack("<H", len(r)) for r in records) + b"".join(records)
            body += page if k == len(pages) - 1 else page.ljust(65536, b"\0")
        return head + palette + table + body

    end = b"\x80\0\0"
    def write(name, data):
        os.makedirs(os.path.join(corpus, "anm"), exist_ok=True)
        with open(os.path.join(corpus, "anm", name), "wb") as f:
            f.write(data)

    write("oneframe", anm([[(b"", b"\0\x0a\x07" + end)]]))
    write("codes", anm([[(b"", b"\0\x0a\x07\x03abc\x80\x2c\xc1\x09\x80\x04\x80wxyz" + end),
                         (b"xyz", b"\x8c\x02\x01\x02\x80\x90\x01\0\x03\x05" + end),
                         (b"", b"\x80\xff\x7f\x80\xff\x7f\x82" + end)]]))
    write("twopages", anm([[(b"", b"\0\x02\x21" + end)], [(b"", b"\x81\x01\x2c" + end)]]))
    write("noend", anm([[(b"", b"\0\x05\x01")]]))


def models(corpus):
    """Small MD2 and MD3 models and KV6, KVX and VOX cubes, with a few
    damaged ones."""
    def write(target, name, data):
        os.makedirs(os.path.join(corpus, target), exist_ok=True)
        with open(os.path.join(corpus, target, name), "wb") as f:
            f.write(data)

    def name(text, length):
        return text.ljust(length, b"\0")[:length]

    def md2(version=8, frames=2, vertices=3, glcmds=None):
        if glcmds is None:
            glcmds = struct.pack("<i", vertices)
            for i in range(vertices):
                glcmds += struct.pack("<ffi", i / 4, 0.5, i)
            glcmds += struct.pack("<i", 0)
        framesize = 40 + 4 * vertices
        skins = name(b"skin.tga", 64)
        ofsskins = 68
        ofsframes = ofsskins + len(skins)
        ofsglcmds = ofsframes + frames * framesize
        body = skins
        for f in range(frames):
            body += struct.pack("<6f", 1, 1, 1, 0, 0, 0) + name(b"frame%d" % f, 16)
            body += b"".join(bytes((v, v, f, 0)) for v in range(vertices))
        body += glcmds
        header = b"IDP2" + struct.pack("<16i", version, 64, 64, framesize, 1, vertices, 0, 0, len(glcmds) // 4,
                                       frames, ofsskins, ofsskins, ofsskins, ofsframes, ofsglcmds, 68 + len(body))
        return header + body

    write("md2", "two-frames", md2())
    write("md2", "fan", md2(glcmds=struct.pack("<i", -3) + struct.pack("<ffi", 0, 0, 0) * 3 + struct.pack("<i", 0)))
    write("md2", "version7", md2(version=7))
    write("md2", "bad-index", md2(glcmds=struct.pack("<iffii", 1, 0, 0, 9, 0)))
    write("md2", "truncated", md2()[:-7])

    def md3(frames=2, tags=0, vertices=3, tris=None):
        if tris is None:
            tris = [(0, i, i + 1) for i in range(1, vertices - 1)]
        header_len, frame_len = 108, 56
        ofsframes = header_len
        ofstags = ofsframes + frames * frame_len
        ofssurfaces = ofstags + tags * frames * 112
        surface = b""
        tri = b"".join(struct.pack("<3i", *t) for t in tris)
        st = b"".join(struct.pack("<2f", v / 4, 0.5) for v in range(vertices))
        xyz = b"".join(struct.pack("<4h", 64 * (v + f), 64 * (v % 2), 64 * f, 0)
                       for f in range(frames) for v in range(vertices))
        ofstris = 108
        ofsshaders = ofstris + len(tri)
        ofsst = ofsshaders + 68
        ofsxyz = ofsst + len(st)
        ofsend = ofsxyz + len(xyz)
        surface = b"IDP3" + name(b"body", 64) + struct.pack("<10i", 0, frames, 1, vertices, len(tris), ofstris,
                                                            ofsshaders, ofsst, ofsxyz, ofsend)
        surface += tri + name(b"shader", 68) + st + xyz
        ofsend_file = ofssurfaces + len(surface)
        out = b"IDP3" + struct.pack("<i", 15) + name(b"model", 64)
        out += struct.pack("<9i", 0, frames, tags, 1, 0, ofsframes, ofstags, ofssurfaces, ofsend_file)
        for f in range(frames):
            out += struct.pack("<10f", *([0.0] * 10)) + name(b"idle%d" % f, 16)
        out += (name(b"tag", 64) + struct.pack("<12f", *([0.0] * 12))) * (tags * frames)
        return out + surface

    write("md3", "two-frames", md3())
    write("md3", "tagged", md3(tags=1, vertices=5))
    write("md3", "bad-triangle", md3(tris=[(0, 1, 7)]))
    write("md3", "truncated", md3()[:-9])

    palette = bytes((i // 4, 63 - i // 4, i % 64)[k] for i in range(256) for k in range(3))

    def grid(xs, ys, zs, solid):
        return [[[solid(x, y, z) for z in range(zs)] for y in range(ys)] for x in range(xs)]

    def vox(cells):
        xs, ys, zs = len(cells), len(cells[0]), len(cells[0][0])
        body = bytes(c for plane in cells for column in plane for c in column)
        return struct.pack("<3i", xs, ys, zs) + body + palette

    def kv6(cells):
        xs, ys, zs = len(cells), len(cells[0]), len(cells[0][0])
        voxels, counts = b"", b""
        n = 0
        for plane in cells:
            for column in plane:
                count = 0
                for z, c in enumerate(column):
                    if c != 255:
                        voxels += struct.pack("<IHBB", c * 0x10101, z, 0x3F, 0)
                        count += 1
                n += count
                counts += struct.pack("<H", count)
        return (b"Kvxl" + struct.pack("<3i3fi", xs, ys, zs, xs / 2, ys / 2, zs, n) + voxels +
                struct.pack("<i", 0) * xs + counts)

    def kvx(cells):
        xs, ys, zs = len(cells), len(cells[0]), len(cells[0][0])
        columns = []
        for plane in cells:
            for column in plane:
                data, z = b"", 0
                while z < zs:
                    if column[z] == 255:
                        z += 1
                        continue
                    top = z
                    while z < zs and column[z] != 255:
                        z += 1
                    data += bytes((top, z - top, 0x3F)) + bytes(column[top:z])
                columns.append(data)
        body = struct.pack("<6i", xs, ys, zs, xs * 128, ys * 128, zs * 256)
        xoffset = 4 * (xs + 1) + 2 * xs * (ys + 1)
        at = 0
        for x in range(xs + 1):
            body += struct.pack("<i", xoffset)
            if x < xs:
                xoffset += sum(len(c) for c in columns[at:at + ys])
                at += ys
        at = 0
        for x in range(xs):
            offset = 0
            for y in range(ys + 1):
                body += struct.pack("<H", offset)
                if y < ys:
                    offset += len(columns[at])
                    at += 1
        body += b"".join(columns)
        return struct.pack("<i", len(body)) + body + palette

    cube = grid(2, 2, 2, lambda x, y, z: 7)
    hollow = grid(3, 3, 3, lambda x, y, z: 200 if (x, y, z) == (1, 1, 1) else 1)
    ell = grid(3, 2, 2, lambda x, y, z: 255 if (x > 0 and y > 0) else x + 4 * y + 16 * z)
    for target, writer in (("vox", vox), ("kv6", kv6), ("kvx", kvx)):
        write(target, "cube", writer(cube))
        write(target, "hollow", writer(hollow))
        write(target, "ell", writer(ell))
        write(target, "truncated", writer(cube)[:-3])


def rtsfiles(corpus):
    """RTS sound-lump files: the header, the lumps, then the directory."""
    def rts(lumps, ident=b"IWAD"):
        body = b"".join(data for _, data in lumps)
        directory = b""
        at = 12
        for name, data in lumps:
            directory += struct.pack("<ii", at, len(data)) + name[:8].ljust(8, b"\0")
            at += len(data)
        return ident + struct.pack("<ii", len(lumps), 12 + len(body)) + body + directory

    def write(name, data):
        os.makedirs(os.path.join(corpus, "rtsfile"), exist_ok=True)
        with open(os.path.join(corpus, "rtsfile", name), "wb") as f:
            f.write(data)

    write("empty", rts([]))
    write("one", rts([(b"HELLO", bytes(range(40)))]))
    write("many", rts([(b"ZERO", b"\x80" * 16), (b"EIGHTCHR", bytes(200)), (b"NINECHARS", b"RIFF" + bytes(60))]))
    write("pwad", rts([(b"A", b"abc")], b"PWAD"))


def pictures(build):
    for program, tests in (("test_platform", "*WritesFuzzSeeds"), ("test_game", "*WritesFuzzSeeds"),
                           ("test_menus", "*WritesFuzzSeeds"), ("test_online", "*WritesFuzzSeeds")):
        subprocess.run([os.path.join(build, program), "--gtest_also_run_disabled_tests",
                        "--gtest_filter=" + tests], check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    handwritten(CORPUS)
    archives(CORPUS)
    blockstreams(CORPUS)
    maps(CORPUS)
    tiles(CORPUS)
    lobbies(CORPUS)
    definitions(CORPUS)
    gamepackets(CORPUS)
    netpackets(CORPUS)
    songs(CORPUS)
    documents(CORPUS)
    texturecache(CORPUS)
    interpreterscripts(CORPUS)
    models(CORPUS)
    rtsfiles(CORPUS)
    anmfiles(CORPUS)
    if len(sys.argv) > 1:
        pictures(sys.argv[1])
