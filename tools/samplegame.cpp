// The complete sample game.
#include "tools/samplegame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/world.h"
#include "tests/support/artwriter.h"
#include "tests/support/crcforce.h"
#include "tests/support/midiwriter.h"
#include "tests/support/modelwriter.h"
#include "tests/support/palettewriter.h"
#include "tests/support/pngwriter.h"
#include "tests/support/rtswriter.h"
#include "tests/support/soundwriter.h"
#include "tests/support/support.h"
#include "tools/sampleart.h"
#include "tools/samplecanvas.h"
#include "tools/sampledata.h"
#include "tools/samplescript.h"

namespace support {

namespace {

// --- Levels ---

constexpr int16_t SE = 1, ACTIVATOR = 2;
constexpr int16_t SECTOR_DOOR = 20, SECTOR_SWINGDOOR = 23, SECTOR_LIFT = 17, SECTOR_ABOVEWATER = 1, SECTOR_UNDERWATER = 2;
constexpr int16_t SECTOR_EXIT = -1, SECTOR_SECRET = 32767;

// A rectangle's outer loop with extra corner points on its sides, so that
// neighbours share whole walls: north and south take x values, east and west y values.
std::vector<MapPoint> room(int32_t x1, int32_t y1, int32_t x2, int32_t y2, std::vector<int32_t> north,
                           std::vector<int32_t> east, std::vector<int32_t> south, std::vector<int32_t> west) {
    std::vector<MapPoint> p;
    std::sort(north.begin(), north.end());
    std::sort(east.begin(), east.end());
    std::sort(south.rbegin(), south.rend());
    std::sort(west.rbegin(), west.rend());
    p.push_back({x1, y1});
    for (int32_t x : north) p.push_back({x, y1});
    p.push_back({x2, y1});
    for (int32_t y : east) p.push_back({x2, y});
    p.push_back({x2, y2});
    for (int32_t x : south) p.push_back({x, y2});
    p.push_back({x1, y2});
    for (int32_t y : west) p.push_back({x1, y});
    return p;
}

struct levelbuilder {
    MapBuilder b;
    levelbuilder() {
        b.sectordefaults.ceilingpic = GAMETILE_CEILING;
        b.sectordefaults.floorpic = GAMETILE_FLOOR;
        b.walldefaults.picnum = GAMETILE_BRICK;
        b.spritedefaults.scalex = 32;
        b.spritedefaults.scaley = 32;
    }
    int32_t sector(const std::vector<MapPoint>& loop, int32_t ceiling, int32_t floor, int16_t wall) {
        b.walldefaults.picnum = wall;
        return b.addsector(loop, ceiling, floor);
    }
    int32_t thing(int32_t s, int32_t x, int32_t y, int32_t z, int16_t tile, int16_t lotag = 0, int16_t hitag = 0) {
        int32_t i = b.addsprite(s, x, y, z, tile);
        b.sprite(i).lotag = lotag;
        b.sprite(i).hitag = hitag;
        return i;
    }
    // The player spots: the first player's at the start, the others beside it.
    void players(int32_t s, int32_t x, int32_t y, int32_t z, int16_t ang) {
        for (int32_t k = 0; k < 4; k++) {
            int32_t i = b.addsprite(s, x, y + (k == 0 ? 0 : k == 1 ? -512 : k == 2 ? 512 : 1024), z, GAMETILE_PLAYER, 10);
            b.sprite(i).ang = ang;
        }
        b.setstart(x, y, z, ang, int16_t(s));
    }
    int32_t enemy(int32_t s, int32_t x, int32_t y, int32_t z, int16_t tile, int16_t ang, int16_t skill) {
        int32_t i = thing(s, x, y, z, tile, skill);
        b.sprite(i).ang = ang;
        b.sprite(i).scalex = b.sprite(i).scaley = 40;
        return i;
    }
    // A sector under the sky, and the level's exit.
    void undersky(int32_t s) {
        b.sector(s).ceilingflags = PLANE_PARALLAX;
        b.sector(s).ceilingpic = GAMETILE_SKY;
    }
    void levelexit(int32_t s) {
        b.sector(s).lotag = SECTOR_EXIT;
        b.sector(s).floorpic = GAMETILE_EXIT;
    }
    // Joins the sectors, puts the players at the start and makes the map.
    MapData build(int32_t start, int32_t x, int32_t y, int16_t ang) {
        b.joinall();
        players(start, x, y, 0, ang);
        return b.build();
    }
};

// Calls change on each wall of the sector's loop in the built map.
template <typename F>
void changesectorwalls(MapData& map, int32_t sector, F change) {
    const sectorrecord& s = map.sectors[size_t(sector)];
    for (int32_t i = s.firstwall; i < s.firstwall + s.wallsinsector; i++) change(map.walls[size_t(i)]);
}

// Walls into a sector of the given kind take the texture (door faces, lift sides).
void texturewallsinto(MapData& map, int32_t sector, int16_t tile) {
    for (wallrecord& w : map.walls)
        if (w.othersector == sector) w.picnum = tile;
}

// The entry hall: a start room, a door, a hall under the sky with a
// trooper and pickups, a secret alcove and the exit.
MapData level1() {
    levelbuilder L;
    int32_t start = L.sector(room(0, 0, 4096, 4096, {}, {1536, 2560}, {2048, 1024}, {}), -16384, 0, GAMETILE_BRICK);
    int32_t door = L.sector(MapBuilder::box(4096, 1536, 4608, 2560), 0, 0, GAMETILE_METAL);
    int32_t hall = L.sector(room(4608, 0, 10240, 4096, {}, {1536, 2560}, {}, {1536, 2560}), -24576, 0, GAMETILE_STONE);
    int32_t exitroom = L.sector(MapBuilder::box(10240, 1536, 11264, 2560), -16384, 0, GAMETILE_PANEL);
    int32_t secret = L.sector(MapBuilder::box(1024, 4096, 2048, 5120), -12288, 0, GAMETILE_SECRET);
    L.b.sector(door).lotag = SECTOR_DOOR;
    L.undersky(hall);
    L.b.sector(hall).floorpic = GAMETILE_TILES;
    L.levelexit(exitroom);
    L.b.sector(secret).lotag = SECTOR_SECRET;
    // A sloped ceiling over the secret alcove.
    L.b.sector(secret).ceilingflags = PLANE_SLOPED;
    L.b.sector(secret).ceilingslope = 1024;

    L.thing(start, 3000, 1000, 0, 51);
    L.thing(secret, 1536, 4700, 0, 100);
    L.thing(hall, 6000, 800, 0, 53);
    L.thing(hall, 6000, 3300, 0, 40);
    L.thing(hall, 7000, 2048, 0, 28);
    L.enemy(hall, 8800, 2048, 0, GAMETILE_TROOPER, 1024, 0);
    L.enemy(hall, 9400, 600, 0, GAMETILE_TROOPER, 1024, 2);
    L.enemy(hall, 9400, 3500, 0, GAMETILE_BRUTE, 1024, 3);
    MapData map = L.build(start, 1024, 2048, 0);
    texturewallsinto(map, door, GAMETILE_DOOR);
    fitwalltextures(map);
    return map;
}

// The works: a key-card door, a sloped hall, a lift to an upper floor with a
// flickering light and a pool whose bottom is a transporter to a flooded
// cellar, and the exit.
MapData level2() {
    levelbuilder L;
    int32_t start = L.sector(room(0, 0, 4096, 4096, {}, {1024, 1536, 2560}, {}, {}), -16384, 0, GAMETILE_WOOD);
    int32_t door = L.sector(MapBuilder::box(4096, 1536, 4608, 2560), 0, 0, GAMETILE_METAL);
    int32_t hall = L.sector(room(4608, 0, 10240, 4096, {}, {1536, 2560}, {}, {1536, 2560}), -20480, 0, GAMETILE_STONE);
    int32_t lift = L.sector(MapBuilder::box(10240, 1536, 11264, 2560), -20480, 0, GAMETILE_LIFT);
    int32_t upper = L.sector(room(11264, 0, 15360, 4096, {}, {1536, 2560}, {}, {1536, 2560}), -28672, -8192,
                             GAMETILE_METAL);
    int32_t pool = L.sector(MapBuilder::box(12288, 3072, 13312, 4096), -28672, -6144, GAMETILE_PANEL);
    int32_t cellar = L.sector(MapBuilder::box(12288, 8192, 14336, 10240), -4096, 8192, GAMETILE_STONE);
    int32_t exitroom = L.sector(MapBuilder::box(15360, 1536, 16384, 2560), -24576, -8192, GAMETILE_PANEL);
    L.b.sector(door).lotag = SECTOR_DOOR;
    L.b.sector(hall).floorflags = PLANE_SLOPED;
    L.b.sector(hall).floorslope = -256;
    L.b.sector(lift).lotag = SECTOR_LIFT;
    L.b.sector(lift).floorpic = GAMETILE_LIFT;
    L.b.sector(pool).lotag = SECTOR_ABOVEWATER;
    L.b.sector(pool).floorpic = GAMETILE_WATER;
    L.b.sector(cellar).lotag = SECTOR_UNDERWATER;
    L.b.sector(cellar).floorpic = GAMETILE_WATER;
    L.b.sector(cellar).ceilingpic = GAMETILE_WATER;
    L.levelexit(exitroom);

    // The card and its reader; the reader opens the door through an activator.
    L.thing(start, 3000, 3000, 0, 60);
    L.thing(door, 4352, 2048, 0, ACTIVATOR, 5);
    L.thing(hall, 6000, 1000, 0, 54);
    L.thing(hall, 6000, 3000, 0, 49);
    L.enemy(hall, 9000, 1000, 0, GAMETILE_BRUTE, 1024, 0);
    L.enemy(hall, 9000, 3000, 0, GAMETILE_TROOPER, 1024, 1);
    L.enemy(upper, 14000, 1000, -8192, GAMETILE_CRAWLER, 1024, 2);
    // A flickering light over the upper floor, the transporter pair.
    L.thing(upper, 12000, 1000, -8192, SE, 4);
    int32_t top = L.thing(pool, 12800, 3584, -6144, SE, 7, 1);
    int32_t bottom = L.thing(cellar, 13312, 9216, -4096, SE, 7, 1);
    L.b.sprite(top).ang = L.b.sprite(bottom).ang = 0;
    L.thing(cellar, 13312, 9800, 8192, 53);

    MapData map = L.build(start, 1024, 2048, 0);
    texturewallsinto(map, door, GAMETILE_KEYDOOR);
    texturewallsinto(map, lift, GAMETILE_LIFT);
    // The card reader beside the door.
    changesectorwalls(map, start, [](wallrecord& w) {
        if (w.x == 4096 && w.y == 1024) {
            w.picnum = 130;
            w.lotag = 5;
        }
    });
    fitwalltextures(map);
    return map;
}

// The old yard: under the sky, a turning platform, a swinging gate, a
// mirror, a camera and its screen, enemies at every skill and the exit that
// ends the episode.
MapData level3() {
    levelbuilder L;
    int32_t yard = L.sector(room(0, 0, 6144, 6144, {}, {1024, 2048, 4096, 5120}, {}, {}), -32768, 0, GAMETILE_BRICK);
    L.b.walldefaults.picnum = GAMETILE_METAL;
    L.b.addloop(yard, MapBuilder::box(2048, 2048, 3072, 3072));
    int32_t platform = L.sector(MapBuilder::box(2048, 2048, 3072, 3072), -32768, -1024, GAMETILE_METAL);
    // A swinging gate: a solid panel that turns a quarter circle about its west end when used.
    L.b.walldefaults.picnum = GAMETILE_GATE;
    L.b.addloop(yard, MapBuilder::box(3584, 4608, 4608, 4672));
    int32_t gate = L.sector(MapBuilder::box(3584, 4608, 4608, 4672), -16384, 0, GAMETILE_GATE);
    L.b.sector(gate).lotag = SECTOR_SWINGDOOR;
    int32_t mirrorroom = L.sector(MapBuilder::box(6144, 1024, 7168, 2048), -16384, 0, GAMETILE_MIRROR);
    int32_t exitroom = L.sector(MapBuilder::box(6144, 4096, 7168, 5120), -16384, 0, GAMETILE_PANEL);
    L.undersky(yard);
    L.b.sector(yard).floorpic = GAMETILE_GRASS;
    L.b.sector(platform).floorpic = GAMETILE_LIFT;
    L.levelexit(exitroom);

    // The platform turns about its centre.
    L.thing(platform, 2560, 2560, -1024, SE, 0, 7);
    L.thing(platform, 2560, 2560, -1024, SE, 1, 7);
    L.thing(gate, 3600, 4640, 0, SE, 11, 9);
    // The camera in a corner and its screen on the north wall.
    int32_t camera = L.thing(yard, 5800, 5800, -12288, GAMETILE_CAMERA, 3);
    L.b.sprite(camera).ang = 1280;
    int32_t screen = L.thing(yard, 3000, 8, -8192, GAMETILE_CAMERASCREEN, 0, 3);
    L.b.sprite(screen).cstat = 0x10 | 0x40;
    L.b.sprite(screen).ang = 512;
    L.thing(yard, 1000, 5000, 0, 31);
    L.thing(yard, 5000, 1000, 0, 53);
    L.enemy(yard, 4500, 3000, 0, GAMETILE_TROOPER, 1024, 0);
    L.enemy(yard, 4500, 3700, 0, GAMETILE_CRAWLER, 1024, 1);  // clear of the gate, which an enemy would hold shut
    L.enemy(yard, 5000, 2000, 0, GAMETILE_BRUTE, 1024, 2);
    L.enemy(yard, 5200, 5200, 0, GAMETILE_BRUTE, 1024, 3);

    MapData map = L.build(yard, 1024, 1024, 256);
    // The yard's wall into the small room is a mirror.
    changesectorwalls(map, yard, [&](wallrecord& w) {
        if (w.othersector == mirrorroom) {
            w.maskpicnum = GAMETILE_MIRROR;
            w.cstat |= 0x20 | 0x10 | 0x01;
        }
    });
    fitwalltextures(map);
    return map;
}

// --- Sounds and music ---

// A reproducible noise source.
struct noise {
    uint32_t state;
    int32_t next() {
        state = state * 1664525u + 1013904223u;
        return int32_t(state >> 16) - 32768;
    }
};

// kind: 0 shot, 1 explosion, 2 pickup, 3 door, 4 pain, 5 death, 6 blip, 7 switch, 8 splash, 9 voice.
std::vector<int16_t> synthesize(int32_t kind, int32_t rate) {
    constexpr double kTwoPi = 6.283185307179586;
    static constexpr double lengths[10] = {0.20, 0.70, 0.25, 0.60, 0.30, 0.70, 0.08, 0.10, 0.40, 0.50};
    int32_t n = int32_t(lengths[kind] * rate);
    std::vector<int16_t> out(static_cast<size_t>(n));
    noise rnd{uint32_t(kind * 977 + 1)};
    double phase = 0;
    for (int32_t i = 0; i < n; i++) {
        double t = double(i) / rate, left = 1.0 - double(i) / n;
        double v = 0;
        switch (kind) {
            case 0: v = rnd.next() / 32768.0 * left * left + std::sin(kTwoPi * 140 * t) * left * 0.5; break;
            case 1: v = rnd.next() / 32768.0 * left + std::sin(kTwoPi * (60 - 30 * t) * t) * left; break;
            case 2: phase += kTwoPi * (600 + 1200 * t / lengths[2]) / rate; v = std::sin(phase) * left; break;
            case 3: v = std::sin(kTwoPi * 90 * t) * 0.6 + rnd.next() / 32768.0 * 0.2; v *= std::min(1.0, left * 4); break;
            case 4: phase += kTwoPi * (400 - 500 * t) / rate; v = std::sin(phase) * left * (0.7 + 0.3 * std::sin(kTwoPi * 30 * t)); break;
            case 5: phase += kTwoPi * (300 - 350 * t) / rate; v = std::sin(phase) * left; break;
            case 6: v = std::sin(kTwoPi * 880 * t) * left; break;
            case 7: v = (i % 40 < 20 ? 0.6 : -0.6) * left * left; break;
            case 8: v = rnd.next() / 32768.0 * left * std::sin(kTwoPi * 3 * t); break;
            case 9: phase += kTwoPi * (220 + 60 * std::sin(kTwoPi * 5 * t)) / rate; v = (std::sin(phase) + 0.4 * std::sin(3 * phase)) * left * 0.7; break;
            default: break;
        }
        out[size_t(i)] = int16_t(std::clamp(v, -1.0, 1.0) * 26000);
    }
    return out;
}

std::vector<uint8_t> soundfile(const SampleSoundFile& f) {
    std::string name = f.name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".voc") {
        // 8-bit unsigned at 11111 Hz: time constant 256 - 1000000 / rate.
        std::vector<int16_t> s = synthesize(f.kind, 11111);
        std::vector<uint8_t> bytes(s.size());
        for (size_t i = 0; i < s.size(); i++) bytes[i] = uint8_t((s[i] >> 8) + 128);
        return vocfile({vocsound(166, bytes), vocterminator()});
    }
    return wavfile(1, 11025, 16, pcm16bytes(synthesize(f.kind, 11025)));
}

// A short tune: a bass line and a melody over it, looping.
std::vector<uint8_t> tune(int32_t seed, int32_t bars) {
    static constexpr int32_t scale[8] = {0, 2, 3, 5, 7, 8, 10, 12};
    MidiTrack t;
    t.tempo(0, 500000).program(0, 0, 81).program(0, 1, 33);
    uint32_t r = uint32_t(seed) * 2654435761u;
    for (int32_t bar = 0; bar < bars; bar++) {
        int32_t root = 45 + scale[(bar * 3 + seed) % 5];
        t.noteon(0, 1, root - 12, 90);
        for (int32_t beat = 0; beat < 4; beat++) {
            r = r * 1103515245u + 12345u;
            int32_t note = root + 12 + scale[(r >> 16) % 8];
            t.noteon(0, 0, note, 80).noteoff(220, 0, note);
        }
        t.noteoff(0, 1, root - 12);
    }
    t.end(0);
    return midifile(0, 240, {t});
}

// --- Palettes and the definitions file ---

// Remap n moves the blue ramps onto another ramp: key card colours, player colours, painted enemies.
int32_t remapramp(int32_t n) {
    static constexpr int8_t ramps[26] = {9, 8, 1, 5, 3, 2, 5, 4, 14, 11, 10, 12, 13, 6, 7, 15,
                                         0, 2, 1, 3, 5, 1, 4, 3, 11, 12};
    return ramps[n];
}

// The palette's colours at 8 bits a channel, for pictures in them.
std::array<uint8_t, 768> palettergb() {
    PaletteData pal = makepalette();
    std::array<uint8_t, 768> rgb;
    for (size_t i = 0; i < rgb.size(); i++) rgb[i] = uint8_t(pal.colours[i] * 4 + pal.colours[i] / 16);
    return rgb;
}

// A picture of 128 x 128 in the palette's colours for the brick wall's replacement.
std::vector<uint8_t> brickpicture() {
    const std::array<uint8_t, 768> rgb = palettergb();
    std::vector<uint8_t> pixels(128 * 128);
    for (int32_t y = 0; y < 128; y++)
        for (int32_t x = 0; x < 128; x++) {
            int32_t row = y / 16, bx = (x + (row & 1) * 16) % 32;
            bool mortar = y % 16 >= 14 || bx >= 30;
            pixels[size_t(y * 128 + x)] = mortar ? rampcolour(0, 5) : rampcolour(1, 6 + (x * 3 + y * 5) % 4 + (y % 16 < 2 ? 4 : 0));
        }
    return pngfile(pixels.data(), 128, 128, 128, rgb.data());
}

// A small first-aid box as a voxel model: a white box with a red cross on its sides.
std::vector<uint8_t> medkitvoxels() {
    auto model = [](int32_t n) {
        VoxelModel m = boxmodel(n, n, n * 3 / 4, rampcolour(0, 14));
        for (int32_t x = 0; x < n; x++)
            for (int32_t y = 0; y < n; y++)
                for (int32_t z = 0; z < n * 3 / 4; z++) {
                    bool cross = (std::abs(2 * x + 1 - n) < n / 3) || (std::abs(2 * z + 1 - n * 3 / 4) < n / 3);
                    bool face = y == 0 || y == n - 1 || x == 0 || x == n - 1;
                    if (face && cross) m.voxels[size_t((x * n + y) * (n * 3 / 4) + z)] = rampcolour(1, 11);
                }
        return m;
    };
    return kvxfile({kvxlevel(model(12)), kvxlevel(model(6))}, makepalette().colours);
}

// The armour as a model: a flat shield-shaped block of eight corners, each
// face a fan of the skin's whole picture.
std::vector<uint8_t> armourmodel() {
    md2file m;
    m.vertexcount = 8;
    m.skins = {"armour.png"};
    for (int32_t v = 0; v < 8; v++)
        m.positions.push_back({uint8_t(v & 1 ? 24 : 0), uint8_t(v & 2 ? 6 : 0), uint8_t(v & 4 ? 24 : 0)});
    static constexpr int32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    static constexpr float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& f : faces) {
        m.glcmds.push_back(-4);
        for (int32_t k = 0; k < 4; k++) {
            int32_t s, t;
            std::memcpy(&s, &st[k][0], 4);
            std::memcpy(&t, &st[k][1], 4);
            m.glcmds.insert(m.glcmds.end(), {s, t, f[k]});
        }
    }
    m.glcmds.push_back(0);
    return makemd2(m);
}

// The armour model's skin: blue with a light rim and a bar down the middle.
std::vector<uint8_t> armourskin() {
    const std::array<uint8_t, 768> rgb = palettergb();
    std::vector<uint8_t> pixels(32 * 32);
    for (int32_t y = 0; y < 32; y++)
        for (int32_t x = 0; x < 32; x++) {
            bool rim = x < 2 || y < 2 || x > 29 || y > 29, bar = x >= 14 && x <= 17;
            pixels[size_t(y * 32 + x)] = rampcolour(9, rim ? 13 : bar ? 11 : 7);
        }
    return pngfile(pixels.data(), 32, 32, 32, rgb.data());
}

std::vector<uint8_t> bytesof(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

std::string samplelevelname(int32_t level) { return "level" + std::to_string(level + 1) + ".map"; }

MapData samplelevel(int32_t level) {
    switch (level) {
        case 0: return level1();
        case 1: return level2();
        default: return level3();
    }
}

std::vector<uint8_t> samplegamelookup() {
    std::vector<uint8_t> out;
    constexpr int32_t kRemaps = 25;
    out.push_back(uint8_t(kRemaps));
    for (int32_t n = 1; n <= kRemaps; n++) {
        out.push_back(uint8_t(n));
        int32_t target = remapramp(n);
        for (int32_t c = 0; c < 256; c++) {
            int32_t ramp = c / 16;
            bool blue = ramp == 8 || ramp == 9 || ramp == 5 || ramp == 4;  // the blues and the enemies' greens
            out.push_back(c != 255 && blue ? uint8_t(target * 16 + (c & 15)) : uint8_t(c));
        }
    }
    // Water (blue), night vision (green), two spare (red, grey) and the end screens (warm).
    PaletteData base = makepalette();
    static constexpr int32_t tint[5][3] = {{1, 2, 4}, {1, 4, 1}, {4, 1, 1}, {3, 3, 3}, {4, 3, 2}};
    for (const auto& k : tint)
        for (int32_t c = 0; c < 256; c++) {
            const uint8_t* rgb = &base.colours[size_t(c) * 3];
            int32_t grey = (rgb[0] * 30 + rgb[1] * 59 + rgb[2] * 11) / 100;
            for (int32_t ch = 0; ch < 3; ch++) out.push_back(uint8_t(std::min(63, (rgb[ch] + grey * k[ch]) / (1 + k[ch] / 2))));
        }
    return out;
}

std::vector<GroupEntry> samplegamefiles() {
    std::vector<GroupEntry> files;
    files.push_back({"palette.dat", palettefile(makepalette())});
    files.push_back({"tables.dat", tablesfile()});
    files.push_back({"lookup.dat", samplegamelookup()});
    for (GroupEntry& e : sampleartfiles(samplegametiles())) files.push_back(std::move(e));
    for (GroupEntry& e : samplescriptfiles()) files.push_back(std::move(e));
    for (int32_t l = 0; l < SAMPLELEVELCOUNT; l++) {
        MapData map = samplelevel(l);
        files.push_back({samplelevelname(l), encodemap(map, mapversionfor(map))});
    }
    for (int32_t i = 0; i < samplesoundfilecount; i++) files.push_back({samplesoundfiles[i].name, soundfile(samplesoundfiles[i])});
    files.push_back({"title.mid", tune(1, 8)});
    files.push_back({"lev1.mid", tune(2, 16)});
    files.push_back({"lev2.mid", tune(3, 16)});
    files.push_back({"lev3.mid", tune(4, 16)});
    {
        // The third level's song as an Ogg track, which the game plays in place of its MIDI file.
        std::vector<int16_t> frames;
        for (int32_t i = 0; i < 22050 * 2; i++)
            frames.push_back(int16_t(std::sin(6.283185307179586 * (220.0 + 110.0 * ((i / 5512) % 4)) * i / 22050.0) * 8000));
        std::vector<uint8_t> ogg = oggvorbis(1, 22050, frames, 1, 0.1f);
        if (!ogg.empty()) files.push_back({"lev3.ogg", ogg});
    }
    files.push_back({"kovo.rts", makertsfile({{"HELLO", soundfile({"h.voc", 9})}, {"BOOM", soundfile({"b.voc", 1})},
                                              {"YEAH", soundfile({"y.wav", 2})}})});
    files.push_back({"brick.png", brickpicture()});
    files.push_back({"medkit.kvx", medkitvoxels()});
    files.push_back({"armour.md2", armourmodel()});
    files.push_back({"armour.png", armourskin()});
    files.push_back({"kovo3d.def", bytesof("// Replacements for the OpenGL renderer.\n"
                                           "texture 3500 { pal 0 { file \"brick.png\" } }\n"
                                           "voxel \"medkit.kvx\" { tile 53 }\n"
                                           "model \"armour.md2\" {\n"
                                           "  scale 1.0\n"
                                           "  skin { pal 0 file \"armour.png\" }\n"
                                           "  frame { name \"frame0\" tile 54 }\n"
                                           "}\n")});
    return files;
}

std::vector<uint8_t> samplegamegroup() {
    std::vector<uint8_t> bytes = makegroupfile(samplegamefiles());
    appendcrc32trailer(bytes, SAMPLEGAMECRC);
    return bytes;
}

bool writesamplegame(const std::string& directory) {
    return writefile(directory + "/" + SAMPLEGROUPNAME, samplegamegroup()) && copymenudocuments(directory + "/data");
}

}  // namespace support
