// Weapon firing: auto-aim choice, the kick's reach, bullet holes and wall
// switches, wall mines, homing projectiles, zero distances and trail puffs.
#include <gtest/gtest.h>

#include "engine/world.h"
#include "tests/world/playertest.h"
#include "world/players.h"
#include "world/spawn.h"

namespace worldtest {
namespace {

constexpr int16_t ENEMY = 1680;

// Tests here look up what a shot made by its tile number, so the helpers walk the whole sprite
// table. Each test loads its rooms before it adds players or targets.
class FiringTest : public PlayerTest {
protected:
    // Two rooms side by side, x 0..2048 and 2048..4096; joined unless split.
    void loadtworooms(bool joined) {
        // The rooms share the edge at x 2048. Left unjoined, that edge is a plain wall, which the
        // line of sight test relies on.
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, 2048, 2048), -16384, 0);
        b.addsector(support::MapBuilder::box(2048, 0, 4096, 2048), -16384, 0);
        if (joined) b.joinall();
        ASSERT_EQ(b.load(), 0);
    }
    // Makes a sprite that auto-aim accepts: cstat 0x101 and a usertag above zero. The aiming test
    // spoils these one at a time, so a change here changes what it proves.
    static int32_t target(int16_t sector, int32_t x, int32_t y, int16_t tile = ENEMY, int8_t status = STAT_ACTOR) {
        int32_t s = createsprite(sector, x, y, 0, tile, 0, 40, 40, 0, 0, 0, -1, status);
        EXPECT_GE(s, 0);
        sprites[s].cstat = 0x101;
        sprites[s].usertag = 10;
        return s;
    }
    // A slot counts only while it is in use, whatever tile number it holds.
    static int32_t count(int16_t tile) {
        int32_t n = 0;
        for (int32_t i = 0; i < MAXSPRITES; i++) n += spriteinuse(i) && sprites[i].picnum == tile;
        return n;
    }
    static int32_t inuse() {
        int32_t n = 0;
        for (int32_t i = 0; i < MAXSPRITES; i++) n += spriteinuse(i);
        return n;
    }
    // Gives the lowest index, or -1 when no sprite has the tile, so check the result before using
    // it as an index.
    static int32_t first(int16_t tile) {
        for (int32_t i = 0; i < MAXSPRITES; i++)
            if (spriteinuse(i) && sprites[i].picnum == tile) return i;
        return -1;
    }
};

TEST_F(FiringTest, AutoAimTakesTheNearestInTheConeWithSightAndListsInOrder) {
    loadtworooms(true);
    gameplayer& p = addplayer(0, 200, 1024, 0);
    const int32_t me = p.playersprite;
    const int32_t far = target(1, 2600, 1024);
    EXPECT_EQ(findaimtarget(me), -1) << "auto-aim off";
    p.autoaim = 1;
    EXPECT_EQ(findaimtarget(me), far);
    // It stands 1000 ahead and 100 to the side, against 2400 ahead for the far one. At 250 to the
    // side the same distance puts it outside the cone, and both sides are tried because the angle
    // changes sign.
    const int32_t nearer = target(0, 1200, 1124);  // about 6 angle units off the view
    EXPECT_EQ(findaimtarget(me), nearer);
    sprites[nearer].y = 1024 + 250;  // about 14 units: outside the cone
    EXPECT_EQ(findaimtarget(me), far);
    sprites[nearer].y = 1024 - 250;
    EXPECT_EQ(findaimtarget(me), far);
    // Straight ahead again, so that one thing at a time rules it out: first the cstat, then the
    // usertag, then the distance, 600 - 200 = 400. Each is put right before the next is spoilt.
    sprites[nearer].y = 1024;
    sprites[nearer].cstat = 0x100;  // not hittable
    EXPECT_EQ(findaimtarget(me), far);
    sprites[nearer].cstat = 0x101;
    sprites[nearer].usertag = -1;  // dead
    EXPECT_EQ(findaimtarget(me), far);
    sprites[nearer].usertag = 10;
    sprites[nearer].x = 600;  // closer than 513 along the view
    EXPECT_EQ(findaimtarget(me), far);
    sprites[nearer].x = 1200;

    // A player in list 10 beats a nearer enemy of list 1, except in a cooperative game.
    const int32_t other = target(1, 3000, 1024, 1405, STAT_PLAYER);
    // The list outranks the distance: this player is 2800 away and the enemy 1000. With gametype 1
    // players are passed over and the enemy wins again.
    EXPECT_EQ(findaimtarget(me), other);
    gamesettings.gametype = 1;
    EXPECT_EQ(findaimtarget(me), nearer);
}

TEST_F(FiringTest, AutoAimNeedsLineOfSight) {
    // The target stands where the test above found its far one. The wall between the rooms is what
    // hides it here.
    loadtworooms(false);
    gameplayer& p = addplayer(0, 200, 1024, 0);
    p.autoaim = 1;
    target(1, 2600, 1024);
    EXPECT_EQ(findaimtarget(p.playersprite), -1);
}

TEST_F(FiringTest, AKickReachesOnly1023) {
    loadtworooms(true);
    gameplayer& p = addplayer(0, 1000, 1024, 0);  // the far wall is 3096 away
    const int32_t before = inuse();
    fireweapon(p.playersprite, 2521);
    EXPECT_EQ(inuse(), before);
    // A kick that falls short is silent as well. This has to be checked before the second kick,
    // which does make a sound.
    EXPECT_TRUE(soundcalls.empty());

    gameplayer& q = addplayer(1, 3500, 1024, 1);  // 596 from the wall
    fireweapon(q.playersprite, 2521);
    const int32_t k = first(2521);
    ASSERT_GE(k, 0);
    EXPECT_EQ(sprites[k].status, STAT_PROJECTILE);
    EXPECT_EQ(sprites[k].velx, 32);
    EXPECT_TRUE(played(0, k));
}

TEST_F(FiringTest, BulletHolesKeepTheirSpacingAndWallSwitchesTakeNone) {
    loadtworooms(true);
    gameplayer& p = addplayer(0, 3500, 1024, 1);
    // The shot's spread comes from randomstate, so putting this value back before a shot repeats
    // it exactly.
    const uint32_t seed = randomstate;
    fireweapon(p.playersprite, 2595);
    ASSERT_EQ(count(952), 1);
    EXPECT_EQ(count(2595), 1);
    // The same shot again lands on the same spot: no second hole.
    randomstate = seed;
    fireweapon(p.playersprite, 2595);
    EXPECT_EQ(count(952), 1);
    // With the first hole moved 40 away the same shot leaves another.
    sprites[first(952)].y += 40;
    randomstate = seed;
    fireweapon(p.playersprite, 2595);
    EXPECT_EQ(count(952), 2);

    // The whole room gets the switch tile, so it does not matter which wall the shot strikes.
    for (int32_t w = sectors[1].firstwall; w < sectors[1].firstwall + sectors[1].wallsinsector; w++)
        walls[w].picnum = 162;
    sprites[first(952)].y += 400;
    randomstate = seed;
    fireweapon(p.playersprite, 2595);
    EXPECT_EQ(count(952), 2);
}

TEST_F(FiringTest, MinesGoOnlyOnNearWallsOutsideSpecialSectors) {
    loadtworooms(true);
    gameplayer& far = addplayer(0, 3500, 1024, 1);
    far.ammo[8] = 5;
    fireweapon(far.playersprite, 2563);
    EXPECT_EQ(count(2566), 0);
    // A refused mine costs no ammo. This player is 4096 - 3500 = 596 from the wall, the next one
    // 196, which is near enough.
    EXPECT_EQ(far.ammo[8], 5);

    gameplayer& p = addplayer(1, 3900, 1024, 1);
    p.ammo[8] = 5;
    // Same spot and same wall for both shots, so the lotag alone decides: 3 refuses the mine and 2
    // lets it through.
    sectors[1].lotag = 3;
    fireweapon(p.playersprite, 2563);
    EXPECT_EQ(count(2566), 0);
    sectors[1].lotag = 2;
    fireweapon(p.playersprite, 2563);
    const int32_t m = first(2566);
    ASSERT_GE(m, 0);
    EXPECT_EQ(sprites[m].status, STAT_STATIC);
    // The mine carries its own sprite index as its hitag, and temp[5] keeps the angle it was
    // placed at.
    EXPECT_EQ(sprites[m].hitag, m);
    EXPECT_EQ(sprites[m].cstat, 16);
    EXPECT_EQ(spritestates[m].temp[5], sprites[m].ang);
    EXPECT_EQ(p.ammo[8], 4);
    EXPECT_TRUE(played(15, m));
}

TEST_F(FiringTest, AHomingShotRemembersThePlayersTarget) {
    loadtworooms(true);
    gameplayer& p = addplayer(0, 200, 1024, 0);
    fireweapon(p.playersprite, 2605);
    int32_t k = first(2605);
    ASSERT_GE(k, 0);
    // vely holds the index of the sprite to follow, and -1 when there is none, as here with
    // auto-aim off.
    EXPECT_EQ(sprites[k].vely, -1);
    EXPECT_EQ(sprites[k].clipdist, 4);
    EXPECT_EQ(sprites[k].cstat, 128);
    // Without this the next lookup by tile could return the old shot.
    freesprite(k);
    p.autoaim = 1;
    const int32_t t = target(1, 2600, 1024);
    fireweapon(p.playersprite, 2605);
    k = first(2605);
    ASSERT_GE(k, 0);
    EXPECT_EQ(sprites[k].vely, t);
    EXPECT_TRUE(played(7, p.playersprite));
}

// An enemy standing on the player shoots every kind: no division by a zero distance.
TEST_F(FiringTest, EveryShotFromAnEnemyOnThePlayersSpot) {
    loadtworooms(true);
    gameplayer& p = addplayer(0, 1000, 1024, 0);
    const int32_t e = target(0, 1000, 1024, 2710);
    // Now x, y and z all agree with the player's body, so every distance a shot could divide by is
    // zero.
    sprites[e].z = sprites[p.playersprite].z;
    p.prevz = p.z;
    for (int16_t tile : {2521, 2595, 2536, 2613, 2448, 2563, 2296, 2556, 2605, 1641, 1360, 1625, 1636, 940, 1650}) {
        SCOPED_TRACE(tile);
        fireweapon(e, tile);
    }
    EXPECT_EQ(sprites[e].shade, -96);
    const int32_t before = inuse();
    // Tile 1 is no kind of shot, and firing it must add no sprite.
    fireweapon(e, 1);
    EXPECT_EQ(inuse(), before);
}

TEST_F(FiringTest, TrailPuffsOnlyOnLongPathsAndBubblesUnderWater) {
    loadtworooms(true);
    addplayer(0, 100, 100, 0);
    const int32_t before = inuse();
    spawntrailpuffs(100, 1000, -4096, 3100, 1083, -4096, 4);  // |dx| + |dy| = 3083
    EXPECT_EQ(inuse(), before);
    sectors[1].lotag = 2;
    // Four puffs cut the path into five equal steps: 3500 / 5 = 700, so the first is at 100 + 700
    // = 800. Two points fall on each side of x 2048, and only the right-hand room has the
    // underwater lotag 2.
    spawntrailpuffs(100, 1000, -4096, 3600, 1000, -4096, 4);  // points at 800, 1500, 2200, 2900
    EXPECT_EQ(count(2329), 2);
    EXPECT_EQ(count(661), 2);
    EXPECT_EQ(listlength(STAT_EFFECT), 4);
}

}  // namespace
}  // namespace worldtest
