// The sample level in motion, the state the savegame and snapshot tests save
// and restore: a door opening, an actor with script positions, spent sprites,
// a mirror and a cycling sector.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>

#include "tests/world/worldtest.h"
#include "tools/sampledata.h"

namespace worldtest {

// Sectors of the sample map.
constexpr int32_t ROOM = 0, CORRIDOR = 1, YARD = 3;

// Loads the sample map (changed first by edit) with the player and an actor
// in the room, the yard a closed door opened five steps ago, script code the
// actor's temps point into, one spent sprite of four, a mirror and a
// cycling sector. The player's sprite goes to *player.
inline void startrunninglevel(int32_t* player, const std::function<void(support::MapData&)>& edit = {}) {
    support::MapData map = support::samplemap();
    sectorrecord& yard = map.sectors[YARD];
    yard.ceilingheight = yard.floorheight;
    yard.lotag = 20;
    yard.usertag = 256;
    if (edit) edit(map);
    spriterecord s{};
    s.x = 1024, s.y = 2048, s.z = 0, s.picnum = 1405, s.sector = ROOM, s.status = STAT_PLAYER;
    s.scalex = s.scaley = 32;
    map.sprites.push_back(s);
    spriterecord actor = s;
    actor.picnum = 2000, actor.status = STAT_ACTOR, actor.x = 1500;
    map.sprites.push_back(actor);
    ASSERT_EQ(support::loadmapbytes(support::encodemap(map, 7)), 0);
    const int32_t at = int32_t(map.sprites.size()) - 2;
    *player = at;
    gameplayer& p = gameplayers[0];
    p.playersprite = int16_t(at);
    p.sector = ROOM;
    p.x = 1024, p.y = 2048, p.z = -6144;
    setactorheader(2000, 0, 30, scriptreference(40), scriptreference(44), 0);
    markscriptreference(2, true);
    markscriptreference(3, true);
    scriptcode[40] = 7;  // a plain number that looks like nothing
    scriptcode[41] = scriptreference(5);  // a number with a reference's value, not marked
    spritestates[at + 1].temp[1] = scriptreference(44);
    spritestates[at + 1].temp[4] = scriptreference(40);
    spritestates[at + 1].temp[5] = 12;  // no AI: a plain number stays a number
    // Every slot of the ring empty but the first.
    std::fill(std::begin(spentspritering), std::end(spentspritering), int16_t(-1));
    spentspritelimit = 4;
    spentspritepos = 1;
    spentspritering[0] = int16_t(at + 1);
    mirrorlistcount = 1;
    mirrorlistwalls[0] = 2;
    mirrorlistsectors[0] = ROOM;
    cyclingsectorcount = 1;
    cyclingsectors[0] = {CORRIDOR, 3, -5, 10, 0, 1};
    actuatesector(YARD, at);
    for (int32_t t = 0; t < 5; t++) stepsectoranimations();
    ASSERT_GT(sectoranimcount, 0);
    randomstate = 0x12345678;
    ticrandom = 99;
    worldclock = 400;
}

}  // namespace worldtest
