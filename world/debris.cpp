// Debris showers.
#include "world/debris.h"

#include <cstdlib>

#include "engine/geometry.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/scriptinterp.h"
#include "world/spawn.h"

namespace {

// Throws bursts of gibs, paper, mail, money and glass as sprites on list 5, each made through
// piece. Random values are drawn from the engine's shared generator one statement at a time,
// because C++ does not fix the order in which arguments are evaluated; moving a draw changes what
// later draws give. Creation can fail with a negative index, so a new sprite is touched only after
// that check.
constexpr int32_t GLASSTILE = 1031;

int32_t rnd() { return enginerandom(); }

bool validsector(int32_t sector) { return sector >= 0 && sector < sectorcount && sector < MAXSECTORS; }
bool validwall(int32_t wall) { return wall >= 0 && wall < wallcount; }

// Masking brings sums such as s.ang - 1024 back into 0..2047: -24 becomes 2024.
int32_t piece(int32_t sector, int32_t x, int32_t y, int32_t z, int32_t tile, int32_t shade, int32_t scale,
              int32_t ang, int32_t velx, int32_t velz, int32_t parent) {
    return createsprite(int16_t(sector), x, y, z, int16_t(tile), int8_t(shade), uint8_t(scale), uint8_t(scale),
                        int16_t(ang & 2047), int16_t(velx), int16_t(velz), int16_t(parent), 5);
}

// The pieces start without speed, at random heights less than 12032 above the sprite.
void scatter(int32_t sprite, int32_t tile, int32_t count) {
    if (!spriteinuse(sprite)) return;
    const spriterecord& s = sprites[sprite];
    for (int32_t k = 0; k < count; k++) {
        int32_t ang = rnd() & 2047;
        int32_t z = s.z - rnd() % 12032;
        int32_t i = piece(s.sector, s.x, s.y, z, tile, -32, 8, ang, 0, 0, 0);
        // Drawn before the index is tested, so a failed creation uses as many random numbers as a
        // successful one. The result is 0, 4, 8 or 12.
        int32_t cstat = rnd() & 12;
        if (i >= 0) sprites[i].cstat = uint16_t(cstat);
    }
}

// The z of a glass piece along a wall, in the sector found at its point.
int32_t wallglassz(int32_t sector, const spriterecord& s) {
    const sectorrecord& sec = sectors[sector];
    // The AND keeps the offset within the sector's height but not evenly spread: a height of
    // 0x6000 can give only 0, 0x2000, 0x4000 or 0x6000.
    int32_t z = sec.floorheight - (rnd() & std::abs(sec.ceilingheight - sec.floorheight));
    if (z < -8192 || z > 8192) z = s.z - 8192 + (rnd() & 16383);
    return z;
}

int32_t sign(int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace

void spawngibs(int32_t sprite, int32_t tile, int32_t count, int32_t player) {
    if (!spriteinuse(sprite)) return;
    const spriterecord& s = sprites[sprite];
    int32_t z = s.z - 2048;
    if (validsector(s.sector)) {
        int32_t floor = floorheightat(s.sector, s.x, s.y) - 2048;
        // Takes the higher of the two starting points, so that on a slope or below the floor the
        // pieces still begin above ground.
        if (floor < z) z = floor;
    }
    if (s.picnum == 1920) z -= 6144;
    bool enemy = isenemysprite(sprite);
    // Small enemies give small pieces. Tile 2250 is then cut to a quarter, so its scale is 2 or 8.
    int32_t scale = enemy && s.scalex < 16 ? 8 : 32;
    if (tile == 2250) scale >>= 2;
    int32_t parent = player >= 0 && player < MAXPLAYERS ? gameplayers[player].playersprite : -1;
    for (int32_t k = 0; k < count; k++) {
        int32_t ang = rnd() & 2047;
        // Negative is upwards: pieces rise at 512 to 2559 and move out at 48 to 79.
        int32_t velz = -512 - (rnd() & 2047);
        int32_t velx = 48 + (rnd() & 31);
        int32_t pz = z - (rnd() & 8191);
        int32_t py = s.y + (rnd() & 255) - 128;
        int32_t px = s.x + (rnd() & 255) - 128;
        int32_t i = piece(s.sector, px, py, pz, tile, -32, scale, ang, velx, velz, parent);
        // The first failed creation ends the burst; the other showers go on to their next piece.
        if (i < 0) return;
        if (enemy && s.pal == 6) sprites[i].pal = 6;
    }
}

// Paper and mail come from scriptsprite and do nothing unless it names a sprite in use; money is
// given its sprite.
void scatterpaper(int32_t count) { scatter(scriptsprite, 4460, count); }
void scattermail(int32_t count) { scatter(scriptsprite, 4410, count); }
void scattermoney(int32_t sprite, int32_t count) { scatter(sprite, 1233, count); }

void scatterglass(int32_t count) {
    int32_t sprite = scriptsprite;
    if (!spriteinuse(sprite)) return;
    const spriterecord& s = sprites[sprite];
    for (int32_t n = count; n > 0; n--) {
        int32_t ang = rnd() & 2047;
        // Gives one of two heights, the sprite's own or 4096 above it.
        int32_t z = s.z - ((rnd() & 16) << 8);
        int32_t velz = -512 - (rnd() & 2047);
        int32_t velx = 32 + (rnd() & 63);
        int32_t shade = rnd() & 15;
        // n % 3 takes the three glass tiles 1031 to 1033 in turn.
        int32_t i = piece(s.sector, s.x, s.y, z, GLASSTILE + n % 3, shade, 36, ang, velx, velz, sprite);
        if (i >= 0) sprites[i].pal = s.pal;
    }
}

void scatterwallglass(int32_t sprite, int32_t wall, int32_t count) {
    if (!spriteinuse(sprite)) return;
    const spriterecord& s = sprites[sprite];
    if (wall < 0) {
        for (int32_t n = count - 1; n >= 0; n--) {
            // A fan of a quarter turn centred on the direction opposite to the sprite's facing.
            int32_t ang = s.ang + 768 + (rnd() & 511);
            int32_t velz = 1024 - (rnd() & 1023);
            int32_t velx = 32 + (rnd() & 63);
            piece(s.sector, s.x, s.y, s.z, GLASSTILE + n % 3, -32, 36, ang, velx, velz, sprite);
        }
        return;
    }
    if (!validwall(wall) || count <= 0 || !validwall(walls[wall].nextpoint)) return;
    int32_t x = walls[wall].x, y = walls[wall].y;
    int32_t dx = walls[walls[wall].nextpoint].x - x, dy = walls[walls[wall].nextpoint].y - y;
    // Moves the line one unit square off the wall, so the points do not lie exactly on the edge
    // between two sectors.
    x -= sign(dy);
    y += sign(dx);
    // Whole-number steps can stop short of the end: a length of 100 with 8 pieces steps by 12 and
    // ends at 96.
    dx /= count;
    dy /= count;
    int16_t sector = s.sector;
    for (int32_t n = count; n > 0; n--) {
        x += dx, y += dy;
        findsector(x, y, &sector);
        // findsector starts from the last sector found. After a miss it is set back to the
        // sprite's sector, so the next point has a valid start, and this piece is left out.
        if (sector < 0) {
            sector = s.sector;
            continue;
        }
        int32_t z = wallglassz(sector, s);
        int32_t velz = -(rnd() & 1023);
        int32_t velx = 32 + (rnd() & 63);
        piece(s.sector, x, y, z, GLASSTILE + n % 3, -32, 36, s.ang - 1024, velx, velz, sprite);
    }
}

void scattercolouredglass(int32_t sprite, int32_t wall, int32_t count) {
    if (!spriteinuse(sprite)) return;
    const spriterecord& s = sprites[sprite];
    if (wall < 0) {
        for (int32_t n = count - 1; n >= 0; n--) {
            int32_t ang = rnd() & 2047;
            int32_t velz = 1024 - (rnd() & 2047);
            int32_t velx = 32 + (rnd() & 63);
            int32_t z = s.z - (rnd() & 0x3f00);
            int32_t i = piece(s.sector, s.x, s.y, z, GLASSTILE + n % 3, -32, 36, ang, velx, velz, sprite);
            // The burst from a sprite takes one of 16 palettes, the one along a wall below one of
            // 8.
            int32_t pal = rnd() & 15;
            if (i >= 0) sprites[i].pal = uint8_t(pal);
        }
        return;
    }
    if (!validwall(wall) || count <= 0 || !validwall(walls[wall].nextpoint)) return;
    int32_t x = walls[wall].x, y = walls[wall].y;
    int32_t dx = (walls[walls[wall].nextpoint].x - x) / count, dy = (walls[walls[wall].nextpoint].y - y) / count;
    int16_t sector = s.sector;
    for (int32_t n = count; n > 0; n--) {
        x += dx, y += dy;
        findsector(x, y, &sector);
        if (sector < 0) {
            sector = s.sector;
            continue;
        }
        int32_t z = wallglassz(sector, s);
        int32_t velz = -(rnd() & 2047);
        int32_t velx = 32 + (rnd() & 63);
        int32_t i = piece(sector, x, y, z, GLASSTILE + n % 3, -32, 36, s.ang - 1024, velx, velz, sprite);
        int32_t pal = rnd() & 7;
        if (i >= 0) sprites[i].pal = uint8_t(pal);
    }
}

void dropglassfromceiling(int32_t sprite, int32_t sector) {
    if (!validsector(sector)) return;
    const sectorrecord& sec = sectors[sector];
    int32_t first = sec.firstwall, last = sec.firstwall + sec.wallsinsector - 1;
    if (first < 0 || last >= wallcount) return;
    // Ends before the last wall because the next point is read as w + 1, which must stay within
    // this sector's walls.
    for (int32_t w = first; w < last; w++) {
        int32_t x = walls[w].x, y = walls[w].y;
        // Ten pieces on steps of an eleventh leave both corners free: a wall 1100 long gets them
        // at 100 to 1000.
        int32_t dx = (walls[w + 1].x - x) / 11, dy = (walls[w + 1].y - y) / 11;
        for (int32_t n = 10; n > 0; n--) {
            x += dx, y += dy;
            int32_t ang = rnd() & 2047;
            int32_t z = sec.ceilingheight + ((rnd() & 15) << 8);
            int32_t velx = rnd() & 31;
            piece(sector, x, y, z, GLASSTILE + n % 3, -32, 36, ang, velx, 0, sprite);
        }
    }
}

void shatterglassatsprite(int32_t x, int32_t y, int32_t angle, int32_t wall, int32_t count) {
    if (!validwall(wall) || count <= 0) return;
    // The pieces appear in the sector behind the wall, so a wall with nothing behind it gives
    // none.
    int32_t sector = walls[wall].othersector;
    if (!validsector(sector)) return;
    const sectorrecord& sec = sectors[sector];
    int32_t step = (sec.floorheight - sec.ceilingheight) / count;
    // A closed sector, or a count larger than its height, gives a step of 0, with which the loop
    // would not end.
    if (step <= 0) return;
    // Rounding the step down can add a piece: a height of 32768 with count 10 steps by 3276 and
    // makes 11.
    for (int32_t z = sec.ceilingheight; z < sec.floorheight; z += step) {
        int32_t velx = 16 + (rnd() & 31);
        int32_t ang = angle - (rnd() & 255) + 128;
        int32_t tile = GLASSTILE + ((rnd() % 3) & z);
        int32_t pz = z - (rnd() & 8191);
        piece(sector, x, y, pz, tile, -32, 36, ang, velx, 0, -1);
        if (z > sec.floorheight - step) break;  // the next step would wrap past the floor
    }
}
