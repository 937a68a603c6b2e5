#include "world/animwalls.h"

#include "engine/palette.h"
#include "tests/world/worldtest.h"

namespace {

using namespace worldtest;

class AnimWallsTest : public WorldTest {
protected:
    // Sixteen small rooms side by side: 64 walls, each listed as animated with the state.
    void loadwalls(int32_t count) {
        support::MapBuilder b;
        for (int32_t r = 0; r < 16; r++) b.addsector(support::MapBuilder::box(r * 256, 0, r * 256 + 256, 256), -4096, 0);
        b.joinall();
        ASSERT_EQ(b.load(), 0);
        animatedwallcount = int16_t(count);
        for (int32_t k = 0; k < count; k++) animatedwalls[k] = {int16_t(k), 0};
    }
    static int32_t draw(uint32_t& r) {
        r = r * 27584621u + 1u;
        return int32_t(r >> 16);
    }
};

TEST_F(AnimWallsTest, ScreensTurnToStaticOnADrawBelowSixteenOfTwoHundredFiftySix) {
    loadwalls(16);
    const int16_t screens[] = {263, 264, 265, 266, 267, 271, 272, 273, 274, 275, 4120, 4123, 4125, 4127, 4128, 4129};
    for (int32_t k = 0; k < 16; k++) walls[k].picnum = screens[k];
    uint32_t r = randomstate;
    int32_t turned = 0;
    for (int32_t update = 0; update < 20; update++) {
        int16_t before[16];
        for (int32_t k = 0; k < 16; k++) before[k] = walls[k].picnum;
        updateanimatedwalls();
        for (int32_t k = 0; k < 16; k++) {
            if (before[k] < 268 || before[k] > 270) {
                bool flicker = (draw(r) & 255) < 16;
                EXPECT_EQ(walls[k].picnum, flicker ? 268 : before[k]);
                if (flicker) {
                    EXPECT_EQ(animatedwalls[k].state, before[k]);
                    turned++;
                }
            } else {
                // Static brings the remembered screen back on the next update.
                EXPECT_EQ(walls[k].picnum, animatedwalls[k].state);
            }
        }
        EXPECT_EQ(randomstate, r);
    }
    EXPECT_GT(turned, 0);
}

TEST_F(AnimWallsTest, StaticCyclesWhenPermanentOrOfAScreenThatNeverReturns) {
    struct Case {
        int32_t state;
        int16_t usertag;
        int16_t pictures[4];  // after each of four updates, starting from 268
    };
    const Case cases[] = {
        {-1, 0, {269, 270, 268, 269}},
        {265, 1298, {269, 270, 268, 269}},
        {265, 1289, {269, 270, 268, 269}},
        {265, 0, {265, 265, 265, 265}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state * 10000 + c.usertag);
        loadwalls(1);
        walls[0].picnum = 268;
        walls[0].usertag = c.usertag;
        animatedwalls[0].state = c.state;
        randomstate = 5;  // 265 draws on its own row: none turns it back to static here
        for (int16_t expected : c.pictures) {
            updateanimatedwalls();
            if (c.usertag == 0 && c.state >= 0) {
                // A screen shown again may flicker on a later update; only the return is checked.
                EXPECT_TRUE(walls[0].picnum == 265 || walls[0].picnum == 268);
                break;
            }
            EXPECT_EQ(walls[0].picnum, expected);
        }
    }
}

TEST_F(AnimWallsTest, ForceFieldShimmersDriftsAndRestartsAfterAHit) {
    loadwalls(1);
    wallrecord& w = walls[0];
    w.cstat = 0x155;
    w.maskpicnum = 663;
    animatedwalls[0].state = 1024;
    w.panx = w.pany = 10;
    uint32_t before = randomstate;
    updateanimatedwalls();
    EXPECT_EQ(w.panx, 9);
    EXPECT_EQ(w.pany, 9);
    EXPECT_EQ(animatedwalls[0].state, 1152);
    EXPECT_EQ(w.maskpicnum, 663);  // bit 0x80 of the counter
    updateanimatedwalls();
    EXPECT_EQ(animatedwalls[0].state, 1280);
    EXPECT_EQ(w.maskpicnum, 664);
    EXPECT_EQ(randomstate, before);
    // A hit resets the counter on the next update.
    w.usertag = 1;
    updateanimatedwalls();
    EXPECT_EQ(w.usertag, 0);
    EXPECT_EQ(animatedwalls[0].state, 0);
    // At 2048 or more each update draws: 7 in 8 keep it rising at rest, 1 in 8 restart it.
    animatedwalls[0].state = 1920;
    uint32_t r = randomstate;
    for (int32_t update = 0; update < 60; update++) {
        int32_t s = animatedwalls[0].state;
        updateanimatedwalls();
        int32_t rising = s + 128;
        if (rising < 2048) {
            EXPECT_EQ(animatedwalls[0].state, rising);
            continue;
        }
        if ((draw(r) & 255) >= 32) {
            EXPECT_EQ(animatedwalls[0].state, rising);
            EXPECT_EQ(w.maskpicnum, 664);
        } else {
            EXPECT_EQ(animatedwalls[0].state, 128 << (draw(r) & 3));
        }
        EXPECT_EQ(randomstate, r);
    }
    // A field that is not masked does not shimmer.
    w.cstat = 0;
    int32_t s = animatedwalls[0].state;
    updateanimatedwalls();
    EXPECT_EQ(animatedwalls[0].state, s);
}

TEST_F(AnimWallsTest, FieldsSwitchByTagAndAKindThirtyEffectorTurnsThemOffForGood) {
    loadwalls(4);
    const int16_t masks[] = {663, 230, 665, 500};
    for (int32_t k = 0; k < 4; k++) {
        walls[k].maskpicnum = masks[k];
        walls[k].cstat = 0x155;
        walls[k].lotag = int16_t(k == 2 ? 8 : 7);
        animatedwalls[k].state = 900;
    }
    toggleforcefieldwalls(-1, 7);
    EXPECT_EQ(walls[0].cstat, 0);
    EXPECT_EQ(walls[1].cstat, 0);
    EXPECT_EQ(walls[2].cstat, 0x155);
    EXPECT_EQ(walls[3].cstat, 0x155);
    EXPECT_EQ(animatedwalls[0].state, 0);
    EXPECT_EQ(animatedwalls[3].state, 900);
    toggleforcefieldwalls(-1, -1);
    EXPECT_EQ(walls[0].cstat, 85);
    EXPECT_EQ(walls[1].cstat, 85);
    EXPECT_EQ(walls[2].cstat, 0);
    EXPECT_EQ(walls[3].cstat, 0x155);
    // A kind-30 effector switches a field off and clears its tag.
    int32_t e = createsprite(0, 100, 100, 0, 1, 0, 0, 0, 0, 0, 0, -1, STAT_EFFECTOR);
    sprites[e].lotag = 30;
    toggleforcefieldwalls(e, 7);
    EXPECT_EQ(walls[0].cstat, 0);
    EXPECT_EQ(walls[0].lotag, 0);
    toggleforcefieldwalls(e, 7);
    EXPECT_EQ(walls[0].cstat, 0);
    // Entries past the count are never visited.
    animatedwallcount = 1;
    walls[1].cstat = 0;
    toggleforcefieldwalls(-1, -1);
    EXPECT_EQ(walls[1].cstat, 0);
}

TEST_F(AnimWallsTest, PressingAnActiveFieldHurtsAtMostEverySixteenContactsAndPushesBack) {
    loadwalls(2);
    // Wall 1 is the portal into the next room.
    walls[1].maskpicnum = 663;
    walls[1].cstat = 0x155;
    int32_t me = createsprite(0, 128, 128, 0, 1405, 0, 0, 0, 0, 0, 0, -1, STAT_PLAYER);
    sprites[me].usertag = 100;
    gameplayer& p = gameplayers[0];
    p.playersprite = int16_t(me);
    p.x = 128, p.y = 128, p.z = -1000, p.ang = 512;
    int32_t hurts = 0;
    for (int32_t contact = 0; contact < 34; contact++) {
        int32_t health = sprites[me].usertag;
        playertouchhazard(0, 0x8000 | 1);
        if (sprites[me].usertag < health) {
            hurts++;
            EXPECT_EQ(sprites[me].usertag, health - 5);
            EXPECT_EQ(p.hurtdelay, 16);
            EXPECT_EQ(p.tintcount, 32);
            EXPECT_EQ(p.tintred, 32);
            EXPECT_EQ(p.velx, -(sinetable[(512 + 512) & 2047] * 256));
            EXPECT_EQ(p.vely, -(sinetable[512] * 256));
            EXPECT_EQ(contact % 17, 0);
        }
    }
    EXPECT_EQ(hurts, 2);
    EXPECT_EQ(walls[1].usertag, 1);  // the touch reached the wall's hit reaction
    // A field that is off, and an electrified object while the delay is 8 or more, do nothing.
    walls[1].cstat = 0;
    p.hurtdelay = 0;
    playertouchhazard(0, 0x8000 | 1);
    EXPECT_EQ(sprites[me].usertag, 90);
    int32_t box = createsprite(0, 150, 150, 0, 911, 0, 0, 0, 0, 0, 0, -1, STAT_DEFAULT);
    p.hurtdelay = 8;
    playertouchhazard(0, 0xc000 | box);
    EXPECT_EQ(sprites[me].usertag, 90);
    p.hurtdelay = 7;
    playertouchhazard(0, 0xc000 | box);
    EXPECT_EQ(sprites[me].usertag, 85);
    EXPECT_EQ(p.hurtdelay, 16);
    // The second kind of field only sets a longer delay.
    walls[1].maskpicnum = 230;
    walls[1].cstat = 85;
    p.hurtdelay = 0;
    playertouchhazard(0, 0x8000 | 1);
    EXPECT_EQ(p.hurtdelay, 26);
    EXPECT_EQ(sprites[me].usertag, 85);
}

}  // namespace
