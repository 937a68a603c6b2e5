// The fixture of the sector effector tests.
#pragma once
#include <cstdint>

#include "game/worldtic.h"
#include "tests/world/worldtest.h"
#include "world/effectors.h"
#include "world/effectorkinds.h"

namespace worldtest {

// A world test without a quake or a conveyor push, whose tic random number
// goes back afterwards; tics() runs the effectors alone.
// A player carried by a moving floor: the rider's body is at riderindex,
// a player standing elsewhere (who must not move) at otherindex. The sprite
// index and the player number differ, so a mover that finds a passenger's
// player by the index moves the wrong one.
struct RiderCase {
    const char* name;
    int32_t rider, riderindex, other, otherindex;
};
inline constexpr RiderCase ridercases[] = {
    {"body past the player numbers", 0, 20, 1, 3},
    {"body at another player's number", 1, 0, 0, 1},
};

class EffectorTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        quaketimer = 0;
        conveyorpushx = conveyorpushy = 0;
        savedticrandom = ticrandom;
    }
    void TearDown() override {
        quaketimer = 0;
        conveyorpushx = conveyorpushy = 0;
        ticrandom = savedticrandom;
        WorldTest::TearDown();
    }
    void tics(int32_t n) {
        for (int32_t k = 0; k < n; k++) updatesectoreffectors();
    }
    // Turns the sprite at the index into player p's living body standing on
    // the floor at (x, y) of the sector, the player's eye 9728 above it.
    static void makebody(int32_t index, int32_t p, int32_t sector, int32_t x, int32_t y) {
        spriterecord& s = sprites[index];
        s.picnum = 1405;
        s.parent = int16_t(index);
        s.vely = int16_t(p);
        s.usertag = 100;
        movespritestatus(index, STAT_PLAYER);
        placesprite(index, x, y, sectors[sector].floorheight);
        gameplayer& pl = gameplayers[p];
        pl.playersprite = int16_t(index);
        pl.x = pl.lastx = pl.safex = x;
        pl.y = pl.lasty = pl.safey = y;
        pl.z = pl.prevz = s.z - 9728;
        pl.sector = int16_t(sector);
        pl.floorheight = sectors[sector].floorheight;
        pl.ceilingheight = sectors[sector].ceilingheight;
        pl.onground = 1;
        pl.bobcounter = 5;
    }
    int16_t savedticrandom = 0;
};

}  // namespace worldtest
