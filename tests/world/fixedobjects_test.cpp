// Fixed objects over a few tics: pressure plates used up by their tag, the
// trip mine's arming near a player, guarded tile spawns.
#include "world/fixedobjects.h"

#include "tests/world/worldtest.h"
#include "world/effectors.h"
#include "world/switches.h"

namespace {

using namespace worldtest;

class FixedObjectTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        activecamerascreen = -1;
        quaketimer = 0;
    }
    void TearDown() override {
        activecamerascreen = -1;
        quaketimer = 0;
        WorldTest::TearDown();
    }
    // Player 0's body at the point, on the ground.
    int32_t placeplayer(int32_t sector, int32_t x, int32_t y) {
        int32_t body = allocsprite(sector, STAT_PLAYER);
        sprites[body].picnum = 1405;
        sprites[body].parent = 0;
        sprites[body].usertag = 100;
        placesprite(body, x, y, 0);
        gameplayer& p = gameplayers[0];
        p.playersprite = int16_t(body);
        p.x = p.safex = x, p.y = p.safey = y, p.z = -6144;
        p.sector = int16_t(sector);
        p.onground = 1;
        return body;
    }
    void tics(int32_t n) {
        for (int32_t k = 0; k < n; k++) updatestaticobjects();
    }
};

TEST_F(FixedObjectTest, PlateWithHitagTwoWorksTwiceThenNever) {
    int32_t plate = 0;
    loadrooms([&](support::MapBuilder& b) {
        b.sector(1).usertag = 256;
        plate = b.addsprite(1, 3072, 1024, -1024, 3);
        b.sprite(plate).lotag = 7;
        b.sprite(plate).hitag = 2;
    });
    scanlevel();
    ASSERT_EQ(sectors[1].floorheight, -1024);
    int32_t body = placeplayer(1, 3072, 1024);
    const int32_t floors[] = {0, -1024, -1024};  // down, up, and no more
    for (int32_t press = 0; press < 3; press++) {
        SCOPED_TRACE(press);
        placesprite(body, 3072, 1024, 0);
        tics(12);
        EXPECT_EQ(sectors[1].floorheight, floors[press]);
        placesprite(body, 1024, 1024, 0);  // steps off
        tics(2);
    }
    EXPECT_EQ(sprites[plate].hitag, 0);
    EXPECT_EQ(spritestates[plate].temp[5], 1);
}

TEST_F(FixedObjectTest, TripMineWaitsWhileAPlayerIsNearInItsFirstSixteenTics) {
    int32_t mine = 0;
    loadrooms([&](support::MapBuilder& b) { mine = b.addsprite(0, 1024, 1024, -2048, 2566); });
    scanlevel();
    // A mine a player has just placed: in list 6 with its count at 0.
    movespritestatus(mine, STAT_STATIC);
    const int32_t x0 = sprites[mine].x, y0 = sprites[mine].y;
    // Beside the mine, out of its beam's way, at its height.
    placeplayer(0, 1024, 1024 + 500);
    gameplayers[0].prevz = -2048 - 7168;
    spritestate& st = spritestates[mine];
    st.temp[0] = 0;
    tics(40);
    EXPECT_EQ(st.temp[0], 0);
    gameplayers[0].safey = 1024 + 1500;
    tics(17);
    EXPECT_EQ(st.temp[0], 17);
    // Past 16 the count goes on even with the player beside it, and the beam
    // is laid at 32.
    gameplayers[0].safey = 1024 + 500;
    tics(15);
    EXPECT_EQ(st.temp[0], 33);
    EXPECT_TRUE(spriteinuse(mine));
    // Back on its spot after laying the beam, which reaches the far wall.
    EXPECT_EQ(sprites[mine].x, x0);
    EXPECT_EQ(sprites[mine].y, y0);
    EXPECT_GT(spritestates[mine].lastseenx, 1024);
    EXPECT_EQ(spritestates[mine].temp[2], 0);  // nothing in the beam: no fuse
}

TEST_F(FixedObjectTest, MasterSwitchOperatesItsSectorThirtyTicsAfterArming) {
    int32_t sw = 0, light = 0;
    loadrooms([&](support::MapBuilder& b) {
        sw = b.addsprite(1, 3072, 1024, 0, 8);
        b.sprite(sw).lotag = 7;
        b.sprite(sw).hitag = 30;
        light = b.addsprite(1, 3000, 1000, 0, 1);
        b.sprite(light).lotag = 3;
    });
    scanlevel();
    tics(5);  // unarmed: nothing counts
    EXPECT_EQ(sprites[sw].hitag, 30);
    armmasterswitches(7);
    tics(29);
    ASSERT_TRUE(spriteinuse(sw));
    EXPECT_EQ(spritestates[light].temp[4], 0);
    tics(1);
    EXPECT_FALSE(spriteinuse(sw));
    EXPECT_EQ(spritestates[light].temp[4], 1);  // the light is shot out
}

TEST_F(FixedObjectTest, CameraScreenIsActiveOnlyNearAndSwitchedOn) {
    int32_t screen = 0;
    loadrooms([&](support::MapBuilder& b) { screen = b.addsprite(0, 1024, 1024, 0, 499); });
    scanlevel();
    movespritestatus(screen, STAT_STATIC);
    sprites[screen].scalex = 32;
    placeplayer(0, 1024, 1024);
    gameplayers[0].prevz = sprites[screen].z - 7168;
    struct Case {
        int32_t distance, vely;
        int16_t active;
    } cases[] = {{1000, 1, int16_t(screen)}, {1000, 0, -1}, {2047, 1, int16_t(screen)}, {2048, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance * 10 + c.vely);
        activecamerascreen = -1;
        spritestates[screen].temp[0] = 0;
        sprites[screen].vely = int16_t(c.vely);
        gameplayers[0].safex = 1024 + c.distance;
        tics(1);
        EXPECT_EQ(activecamerascreen, c.active);
    }
    // Walking away from a screen the view draws lets it go.
    gameplayers[0].safex = 1024;
    tics(1);
    spritestates[screen].temp[0] = 1;
    gameplayers[0].safex = 1024 + 4000;
    tics(1);
    EXPECT_EQ(activecamerascreen, -1);
    EXPECT_EQ(spritestates[screen].temp[0], 0);
}

TEST_F(FixedObjectTest, CraneWithAStalePoleSlotTouchesNoSprite) {
    int32_t crane = 0;
    loadrooms([&](support::MapBuilder& b) { crane = b.addsprite(0, 1024, 1024, 0, 1222); });
    scanlevel();
    ASSERT_EQ(sprites[crane].status, STAT_STATIC);
    int32_t c = spritestates[crane].temp[4];
    ASSERT_EQ(movingsectorpointy[c + 2], -1);
    // A slot naming a free sprite, then one naming a sprite that is no pole.
    int32_t other = allocsprite(1, STAT_DEFAULT);
    placesprite(other, 3000, 1000, 0);
    for (int32_t stale : {MAXSPRITES - 2, other}) {
        movingsectorpointy[c + 2] = stale;
        spriterecord before = sprites[stale];
        tics(20);
        EXPECT_EQ(sprites[stale].x, before.x);
        EXPECT_EQ(sprites[stale].y, before.y);
        EXPECT_EQ(sprites[stale].z, before.z);
        EXPECT_EQ(sprites[stale].status, before.status);
    }
}

TEST_F(FixedObjectTest, BreakableFixtureSpawnsOnlyRealTiles) {
    for (int32_t tag : {9600, -5}) {
        SCOPED_TRACE(tag);
        TearDown();
        SetUp();
        int32_t f = 0;
        loadrooms([&](support::MapBuilder& b) { f = b.addsprite(0, 1024, 1024, 0, 1232); });
        scanlevel();
        sprites[f].lotag = int16_t(tag);
        movespritestatus(f, STAT_STATIC);
        spritestates[f].pendingdamage = 10;
        spritestates[f].hittile = 2605;
        int32_t before = listlength(STAT_DEFAULT) + listlength(STAT_ACTOR);
        tics(1);
        EXPECT_FALSE(spriteinuse(f));
        EXPECT_EQ(listlength(STAT_DEFAULT) + listlength(STAT_ACTOR), before);
    }
}

}  // namespace
