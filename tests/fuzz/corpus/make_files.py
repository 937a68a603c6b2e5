#!/usr/bin/env python3
"""Writes the seed files of the fuzz targets into tests/fuzz/corpus/."""
import base64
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


# Definitions scripts: every statement in its short and block forms.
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


# Game scripts for the interpreter, with word patches after a zero byte:
# (word index, value) pairs that break the compiled code.
chase = b"""action WALK 0 4 5 1 12
move RUN 120 0
ai HUNT WALK RUN 513
state look
  ifcansee { ifrnd 64 debris 2400 2 } else ai HUNT
  ifcanshoottarget nullop
ends
actor 1680 20 WALK RUN 513
  fall
  state look
  ifcount 16 { sizeto 0 32 resetcount }
  ifbulletnear ifawayfromwall move RUN 4226
  ifp 1 4 16 addphealth 5
enda
actor 1000 5 0 RUN 2
  ifrnd 128 { spritepal 3 getlastpal } else { mikesnd soundonce 7 }
  addweapon 2 10 addammo 1 5 addinventory 6 1
  ifgotweaponce 0 break
enda
"""
write("scriptinterp", "chase", chase)
write("scriptinterp", "wildtarget", chase + b"\0" + struct.pack("<ii", 30, 0x00400000 + 4 * 30000))
write("scriptinterp", "selfcall", b"state again addstrength 1 state again ends\nactor 1000 1 state again enda\n")
write("scriptinterp", "badopcode", chase + b"\0" + struct.pack("<iiii", 40, -7, 41, 112))
