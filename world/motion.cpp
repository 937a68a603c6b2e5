// PLACEHOLDER until the world simulation is built: the smallest forms of
// sprite motion and damage, deterministic and drawing no random numbers.
#include "world/motion.h"

#include "engine/clipmove.h"
#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/world.h"
#include "game/gamerecords.h"

int32_t movespriteclipped(int32_t sprite, int32_t dx, int32_t dy, int32_t dz, uint32_t cliptype) {
    if (sprite < 0 || sprite >= MAXSPRITES) return 0;
    spriterecord& s = sprites[sprite];
    int16_t sector = s.sector;
    int32_t x = s.x, y = s.y, z = s.z;
    int32_t code = moveclipped(&x, &y, &z, &sector, dx * 8192, dy * 8192, s.clipdist * 4, 1024, 1024, cliptype);
    s.x = x, s.y = y;
    if (sector >= 0 && sector != s.sector) movespritesector(sprite, sector);
    int32_t nz = s.z + dz;
    const spritestate& st = spritestates[sprite];
    if (st.ceilingz < nz && nz <= st.floorz) {
        s.z = nz;
        return code;
    }
    return code ? code : HIT_SECTOR + (s.sector >= 0 ? s.sector : 0);
}

int32_t movespriteforward(int32_t sprite, uint32_t cliptype) {
    if (sprite < 0 || sprite >= MAXSPRITES) return 0;
    const spriterecord& s = sprites[sprite];
    int32_t dx = (s.velx * sinetable[(s.ang + 512) & 2047]) >> 14;
    int32_t dy = (s.velx * sinetable[s.ang & 2047]) >> 14;
    return movespriteclipped(sprite, dx, dy, s.velz, cliptype) == 0;
}

void radiusdamage(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

int32_t takependingdamage(int32_t sprite) {
    if (sprite < 0 || sprite >= MAXSPRITES) return -1;
    spriterecord& s = sprites[sprite];
    spritestate& st = spritestates[sprite];
    if (st.pendingdamage < 0 || s.usertag < 0) {
        st.pendingdamage = -1;
        return -1;
    }
    s.usertag = int16_t(s.usertag - st.pendingdamage);
    st.pendingdamage = -1;
    return st.hittile;
}

int32_t testcrushed() { return 0; }

static bool isspaceplane(uint16_t flags, uint8_t pal, int16_t pic) {
    return (flags & PLANE_PARALLAX) && pal == 0 && (pic == 80 || pic == 84);
}

bool floorisspace(int32_t sector) {
    if (sector < 0 || sector >= MAXSECTORS) return false;
    const sectorrecord& s = sectors[sector];
    return isspaceplane(s.floorflags, s.floorpal, s.floorpic);
}

bool ceilingisspace(int32_t sector) {
    if (sector < 0 || sector >= MAXSECTORS) return false;
    const sectorrecord& s = sectors[sector];
    return isspaceplane(s.ceilingflags, s.ceilingpal, s.ceilingpic);
}
