// PLACEHOLDER until the world simulation is built: the smallest forms of the
// object services, deterministic and drawing no random numbers.
#include "world/objects.h"

#include <cstring>

#include "engine/clipmove.h"
#include "engine/fixedpoint.h"
#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/trace.h"
#include "game/gamerecords.h"
#include "game/scriptwords.h"
#include "platform/util.h"

// Creates sprites and sets up the state that the motion and damage routines here read.
// createsprite fills a record, resets its spritestate and loads start values from the tile's
// script; spawnobject calls it with the parent's position. movespriteclipped relies on the floorz
// and ceilingz in that state, and takependingdamage on a pendingdamage of -1 when no hit waits.
// The crushing, blast and debris calls at the end change nothing.
int32_t createsprite(int32_t sector, int32_t x, int32_t y, int32_t z, int32_t tile, int32_t shade, int32_t scalex,
                     int32_t scaley, int32_t ang, int32_t velx, int32_t velz, int32_t parent, int32_t status) {
    int32_t i = allocsprite(sector, int8_t(status));
    if (i < 0) {
        debuglogline("Too many sprites spawned");
        return -1;
    }
    spriterecord& s = sprites[i];
    // allocsprite has already set the sector and status, and clearing the whole record would wipe
    // them, so both are saved and put back.
    int16_t keptsector = s.sector, keptstatus = s.status;
    s = spriterecord{};
    s.sector = keptsector;
    s.status = keptstatus;
    s.x = x, s.y = y, s.z = z;
    s.picnum = int16_t(tile);
    s.shade = int8_t(shade);
    s.scalex = uint8_t(scalex), s.scaley = uint8_t(scaley);
    s.ang = int16_t(ang), s.velx = int16_t(velx), s.velz = int16_t(velz);
    s.parent = int16_t(parent);
    spritestate& st = spritestates[i];
    st = spritestate{};
    bool hasparent = parent >= 0 && parent < MAXSPRITES;
    st.hittile = hasparent ? sprites[parent].picnum : 0;
    st.pendingdamage = -1;
    st.hitowner = int16_t(parent);
    st.stayputsector = -1;
    // The parent's floor and ceiling heights serve as first limits, because the vertical test in
    // movespriteclipped reads them and nothing here computes them.
    if (hasparent) st.floorz = spritestates[parent].floorz, st.ceilingz = spritestates[parent].ceilingz;
    st.prevx = x, st.prevy = y, st.prevz = z;
    if (tile >= 0 && tile < MAXSCRIPTTILES && actorscripts[tile]) {
        int32_t h = scriptreferenceindex(actorscripts[tile]);
        // Four script words are read, so the last index must fit too. They go to usertag, temp[4],
        // temp[1] and hitag in that order; words 100, 20, 30, 5 give temp[4] 20 and temp[1] 30.
        if (h >= 0 && h + 3 < SCRIPTCODESIZE) {
            s.usertag = int16_t(scriptcode[h]);
            st.temp[4] = scriptcode[h + 1];
            st.temp[1] = scriptcode[h + 2];
            s.hitag = int16_t(scriptcode[h + 3]);
        }
    }
    std::memset(&spriteextras[i], 0, sizeof(spriteextras[i]));
    return i;
}

int32_t spawnobject(int32_t parent, int32_t tile) {
    // With a negative parent the tile argument is already a sprite index and is returned without
    // touching that sprite.
    if (parent < 0) return tile;
    if (parent >= MAXSPRITES) return -1;
    const spriterecord& p = sprites[parent];
    // The new sprite starts with scale 0 and status 0, so the caller has to give it a size.
    return createsprite(p.sector, p.x, p.y, p.z, tile, 0, 0, 0, 0, 0, 0, parent, 0);
}

int32_t isenemysprite(const spriterecord& sprite) {
    static constexpr int16_t enemies[] = {675,  1267, 1550, 1680, 1681, 1682, 1715, 1725, 1741, 1742, 1744,
                                          1820, 1880, 1920, 1921, 1960, 2000, 2001, 2045, 2120, 2150, 2160,
                                          2165, 2360, 2370, 2371, 2372, 2373, 2374, 2375, 2376, 2377, 2420,
                                          2630, 2710, 2760, 4740};
    for (int16_t t : enemies)
        if (sprite.picnum == t) return 1;
    // The range test guards the actorkinds lookup; a tile outside the table and the fixed list is
    // no enemy.
    return sprite.picnum >= 0 && sprite.picnum < MAXSCRIPTTILES && actorkinds[sprite.picnum] != 0;
}

int32_t movespriteclipped(int32_t sprite, int32_t dx, int32_t dy, int32_t dz, uint32_t cliptype) {
    spriterecord& s = sprites[sprite];
    int16_t sector = s.sector;
    int32_t x = s.x, y = s.y, z = s.z;
    // Only x, y and the sector are taken from the clipped move; the changed z is ignored and the
    // vertical step starts from s.z.
    int32_t code = moveclipped(&x, &y, &z, &sector, dx * 8192, dy * 8192, s.clipdist * 4, 1024, 1024, cliptype);
    s.x = x, s.y = y;
    if (sector >= 0 && sector != s.sector) movespritesector(sprite, sector);
    int32_t nz = s.z + dz;
    const spritestate& st = spritestates[sprite];
    // With ceilingz -8000, floorz 0 and z -100, a dz of 256 would reach 156, so z stays at -100
    // and the sector code is returned unless a wall or sprite was hit.
    if (st.ceilingz < nz && nz <= st.floorz) {
        s.z = nz;
        return code;
    }
    return code ? code : HIT_SECTOR + (s.sector >= 0 ? s.sector : 0);
}

int32_t movespriteforward(int32_t sprite, uint32_t cliptype) {
    const spriterecord& s = sprites[sprite];
    // The table holds sines over 2048 angle steps, so adding a quarter turn of 512 gives the
    // cosine; the mask wraps the index.
    int32_t dx = (s.velx * sinetable[(s.ang + 512) & 2047]) >> 14;
    int32_t dy = (s.velx * sinetable[s.ang & 2047]) >> 14;
    return movespriteclipped(sprite, dx, dy, s.velz, cliptype) == 0;
}

// Distance |dx| + |dy| to what a level ray from height z along the sprite's angle hits.
static int32_t probealong(int32_t sprite, int32_t z, int16_t* hitsprite) {
    const spriterecord& s = sprites[sprite];
    int16_t hsector, hwall, hsprite;
    int32_t hx, hy, hz;
    // The ray's vertical part is 0, so it stays at height z, and the caller chooses that height by
    // subtracting from the sprite's z.
    traceray(s.x, s.y, z, s.sector, sinetable[(s.ang + 512) & 2047], sinetable[s.ang & 2047], 0, &hsector, &hwall,
             &hsprite, &hx, &hy, &hz, CLIPMASK_TRACE);
    if (hitsprite) *hitsprite = hsprite;
    return absvalue(hx - s.x) + absvalue(hy - s.y);
}

int32_t probeaheaddistance(int32_t sprite) { return probealong(sprite, sprites[sprite].z - 8192, nullptr); }

int32_t clearshotdistance(int32_t sprite, int16_t* hitsprite) {
    return probealong(sprite, sprites[sprite].z - 10752, hitsprite);
}

int32_t takependingdamage(int32_t sprite) {
    spriterecord& s = sprites[sprite];
    spritestate& st = spritestates[sprite];
    // A pendingdamage of 0 passes as a hit, while a sprite with negative usertag loses its pending
    // hit unapplied. Usertag 30 with 12 pending becomes 18.
    if (st.pendingdamage < 0 || s.usertag < 0) {
        st.pendingdamage = -1;
        return -1;
    }
    s.usertag = int16_t(s.usertag - st.pendingdamage);
    st.pendingdamage = -1;
    return st.hittile;
}

int32_t testcrushed() { return 0; }
void radiusdamage(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void spawngibs(int32_t, int32_t, int32_t, int32_t) {}
void scattermoney(int32_t, int32_t) {}
void scattermail(int32_t) {}
void scatterpaper(int32_t) {}
void scatterglass(int32_t) {}
