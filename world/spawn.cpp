// PLACEHOLDER until the world simulation is built: the smallest forms of
// object creation, deterministic and drawing no random numbers.
#include "world/spawn.h"

#include <cstring>

#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/scriptwords.h"
#include "platform/util.h"

int32_t createsprite(int16_t sector, int32_t x, int32_t y, int32_t z, int16_t tile, int8_t shade, uint8_t scalex,
                     uint8_t scaley, int16_t ang, int16_t velx, int16_t velz, int16_t parent, int8_t status) {
    int32_t i = allocsprite(sector, status);
    if (i < 0) {
        debuglogline("Too many sprites spawned");
        return -1;
    }
    spriterecord& s = sprites[i];
    int16_t keptsector = s.sector, keptstatus = s.status;
    s = spriterecord{};
    s.sector = keptsector;
    s.status = keptstatus;
    s.x = x, s.y = y, s.z = z;
    s.picnum = tile;
    s.shade = shade;
    s.scalex = scalex, s.scaley = scaley;
    s.ang = ang, s.velx = velx, s.velz = velz;
    s.parent = parent;
    spritestate& st = spritestates[i];
    st = spritestate{};
    bool hasparent = parent >= 0 && parent < MAXSPRITES;
    st.hittile = hasparent ? sprites[parent].picnum : tile;
    st.pendingdamage = -1;
    st.hitowner = parent;
    st.stayputsector = -1;
    if (hasparent) st.floorz = spritestates[parent].floorz, st.ceilingz = spritestates[parent].ceilingz;
    st.prevx = x, st.prevy = y, st.prevz = z;
    if (tile >= 0 && tile < MAXSCRIPTTILES && actorscripts[tile]) {
        int32_t h = scriptreferenceindex(actorscripts[tile]);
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
    if (parent < 0) return tile;
    if (parent >= MAXSPRITES) return -1;
    const spriterecord& p = sprites[parent];
    return createsprite(p.sector, p.x, p.y, p.z, int16_t(tile), 0, 0, 0, 0, 0, 0, int16_t(parent), 0);
}

bool isenemysprite(int32_t sprite) {
    static constexpr int16_t enemies[] = {675,  1267, 1550, 1680, 1681, 1682, 1715, 1725, 1741, 1742, 1744,
                                          1820, 1880, 1920, 1921, 1960, 2000, 2001, 2045, 2120, 2150, 2160,
                                          2165, 2360, 2370, 2371, 2372, 2373, 2374, 2375, 2376, 2377, 2420,
                                          2630, 2710, 2760, 4740};
    if (sprite < 0 || sprite >= MAXSPRITES) return false;
    int16_t tile = sprites[sprite].picnum;
    for (int16_t t : enemies)
        if (tile == t) return true;
    return tile >= 0 && tile < MAXSCRIPTTILES && actorkinds[tile] != 0;
}

void showplayerquote(int16_t quote, gameplayer* player) {
    if (!player) return;
    player->quotetimer = 100;
    player->quotenum = quote;
}
