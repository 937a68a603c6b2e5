// Special sectors, the use key's latch, the talking wall, camera views and
// the camera screen's frame rate.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/tiles.h"
#include "tests/world/playertest.h"
#include "game/playerview.h"
#include "world/interactions.h"
#include "world/items.h"
#include "world/fixedobjects.h"

namespace worldtest {
namespace {

// Checks what a player sets off by standing in a tagged sector, pressing the use key or looking
// through a camera. Each test places a player in a small map, and most of them go through use(),
// which writes one tic's input and runs checkplayerinteractions at once. The results are read back
// from global tables and from the recorded soundcalls. Camera screen frames come from direct calls
// to updatecamerascreen. The fixture sequence also needs countdownplayeritems, since its timer
// stands still while only use() is called.
constexpr uint32_t OPEN = 1u << 29;

class InteractionsTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        loadrooms();
        resetcamerascreen();
        activecamerascreen = -1;
        renders = 0;
        setcamerarenderer(countrender);
    }
    void TearDown() override {
        setcamerarenderer(nullptr);
        resetcamerascreen();
        activecamerascreen = -1;
        usedtilevalue = 0;
        PlayerTest::TearDown();
    }
    // Replaces the player's whole input, so a key left out of bits counts as released. use(0, 0)
    // is therefore both an idle tic and the release of the use key.
    static void use(int32_t pi, uint32_t bits, int16_t movex = 0) {
        currentinput[pi] = playerticinput{0, 0, movex, 0, {0, 0}, bits};
        checkplayerinteractions(pi);
    }
    static void countrender(int32_t) { renders++; }
    // Static because countrender is handed over as a plain function pointer and has no fixture
    // object. The value outlives a test, which is why SetUp zeroes it.
    static inline int32_t renders = 0;
};

TEST_F(InteractionsTest, SecretsAndSoundSectorsActOnce) {
    gameplayer& p = addplayer(0, 1000, 1000, 0);
    sectors[0].lotag = 32767;
    // The first call counts the secret and clears the lotag; that cleared tag is what keeps the
    // second call from counting it again.
    use(0, 0);
    use(0, 0);
    EXPECT_EQ(p.secrets, 1);
    EXPECT_EQ(sectors[0].lotag, 0);
    EXPECT_EQ(p.quotenum, 9);

    // The lotag is itself the sound number, with nothing subtracted: 10005 plays sound 10005 on
    // the player's sprite.
    sectors[0].lotag = 10005;
    use(0, 0);
    use(0, 0);
    EXPECT_EQ(soundcalls, (std::vector<std::string>{"sprite 10005 " + std::to_string(p.playersprite)}));
    EXPECT_EQ(sectors[0].lotag, 0);

    sectors[0].lotag = -2;
    sectors[0].hitag = 7;
    use(0, 0);
    EXPECT_EQ(p.endleveltimer, 208);
    EXPECT_EQ(p.endlevelnext, 7);

    // With secretlevel 0, a lotag of -1 sets MODE_EOL on the same tic and takes the level from 5
    // to 0, not on to 6. The -2 sector above starts a timer of 208 instead and takes the next
    // level from its hitag.
    gamesettings.level = 5;
    gamesettings.secretlevel = 0;
    sectors[0].lotag = -1;
    use(0, 0);
    EXPECT_TRUE(p.modeflags & MODE_EOL);
    EXPECT_EQ(gamesettings.level, 0);
    EXPECT_EQ(gamesettings.startlevel, 0);
}

TEST_F(InteractionsTest, HoldingOpenUsesOnceUntilReleased) {
    gameplayer& p = addplayer(0, 1500, 1024, 0);  // faces the wall at x 4096 across the opening
    p.x = 3500;
    p.sector = 1;
    // The wall straight ahead speaks.
    for (int32_t w = sectors[1].firstwall; w < sectors[1].firstwall + sectors[1].wallsinsector; w++)
        walls[w].maskpicnum = 560, walls[w].lotag = 44;
    const std::string spoke = "sprite 44 " + std::to_string(p.playersprite);
    // Three tics with the key down are one press, so the wall speaks once. The latch needs a tic
    // without the key before the next press counts.
    for (int32_t t = 0; t < 3; t++) use(0, OPEN);
    EXPECT_EQ(soundcalls, std::vector<std::string>{spoke});
    use(0, 0);
    EXPECT_EQ(p.uselatch, 0);
    use(0, OPEN);
    EXPECT_EQ(soundcalls, (std::vector<std::string>{spoke, spoke}));
}

TEST_F(InteractionsTest, MovingInACameraViewReturnsToTheSafePosition) {
    gameplayer& p = addplayer(0, 1000, 1000, 0);
    const int32_t camera = createsprite(1, 3000, 1000, -8192, 621, 0, 32, 32, 0, 0, 0, -1, STAT_ACTOR);
    sprites[camera].vely = 1;
    // Four values that all differ from the player's present ones, so the checks below show that x
    // and y come back from safex and safey, z from prevz and ang from prevang.
    p.safex = 500, p.safey = 600, p.prevz = -9000, p.prevang = 256;
    p.viewsprite = int16_t(camera);
    p.x = 3000, p.sector = 1;
    // A movex of 700 is too small to leave the view, while -769 is enough, so a negative value has
    // to be judged by its size.
    use(0, 0, 700);
    EXPECT_EQ(p.viewsprite, camera);
    use(0, 0, -769);
    EXPECT_EQ(p.viewsprite, -1);
    EXPECT_EQ(p.x, 500);
    EXPECT_EQ(p.y, 600);
    EXPECT_EQ(p.z, -9000);
    EXPECT_EQ(p.ang, 256);
    // The sector must follow the restored position: x 500, y 600 lies in sector 0, though the
    // player was in sector 1 while viewing.
    EXPECT_EQ(p.sector, 0);
    EXPECT_EQ(sprites[camera].vely, 0);
}

TEST_F(InteractionsTest, TheCameraScreenRendersEveryTwelfthFrameNearTheViewer) {
    gameplayer& p = addplayer(0, 1000, 1000, 0);
    definetilesize(499, 16, 16, 0);
    const int32_t camera = createsprite(1, 3000, 1000, -8192, 621, 0, 32, 32, 0, 0, 0, -1, STAT_ACTOR);
    const int32_t screen = createsprite(0, 1500, 1000, sprites[p.playersprite].z, 499, 0, 32, 32, 0, 0, 0, -1,
                                        STAT_STATIC);
    // The screen finds its camera through parent, and activecamerascreen names the one screen to
    // be redrawn.
    sprites[screen].parent = int16_t(camera);
    activecamerascreen = int16_t(screen);
    const int32_t parentbefore = sprites[screen].parent;
    const int32_t tempbefore = spritestates[screen].temp[0];
    // No world tic runs in this loop, so the rate has to come from the calls themselves: 36 calls
    // at one draw in 12 give 3.
    for (int32_t f = 0; f < 36; f++) updatecamerascreen();
    EXPECT_EQ(renders, 3);
    EXPECT_EQ(spritestates[screen].temp[0], tempbefore);  // drawing leaves the world alone
    // Far from the viewer: not drawn.
    sprites[screen].x = 3900;
    // In range these 24 calls would add two draws. At x 3900 the screen is 2900 from the player
    // instead of 500, so the count stays at 3.
    for (int32_t f = 0; f < 24; f++) updatecamerascreen();
    EXPECT_EQ(renders, 3);
    // Looking through a camera: nothing drawn, the screen's sprite unchanged.
    sprites[screen].x = 1500;
    p.viewsprite = int16_t(camera);
    for (int32_t f = 0; f < 24; f++) updatecamerascreen();
    EXPECT_EQ(renders, 3);
    EXPECT_EQ(sprites[screen].parent, parentbefore);
}

TEST_F(InteractionsTest, TheFixtureSequenceRunsFromTheUseKey) {
    // The fixture's own TearDown does not put this global back, so the test restores it on its
    // last line. An early return in between would leave 100 behind.
    const int32_t keptmax = maxplayerhealth;
    maxplayerhealth = 100;
    definetilesize(569, 32, 32, 0);
    gameplayer& p = addplayer(0, 1000, 1000, 0);
    const int32_t fixture = createsprite(0, 1500, 1000, 0, 569, 0, 64, 64, 0, 0, 0, -1, STAT_DEFAULT);
    sprites[fixture].lotag = 1;
    // A tenth of 100 on top of 95 would make 105, so this start shows the cap at 100.
    health(p) = 95;
    const std::string atfixture = std::to_string(fixture), atplayer = std::to_string(p.playersprite);

    use(0, OPEN);
    EXPECT_EQ(soundcalls, std::vector<std::string>{"sprite 28 " + atfixture});
    EXPECT_EQ(p.fixturetimer, 5720);
    EXPECT_EQ(p.teleportdelay, 58);
    EXPECT_EQ(p.holstered, 1);
    EXPECT_EQ(p.weaponraise, -1);
    EXPECT_EQ(health(p), 100);  // a tenth of the maximum, up to the maximum
    // applyplayerdamage measures a loss from healthcopy. Left at 95, a later hit from 100 to 97
    // would pass for a gain.
    EXPECT_EQ(p.healthcopy, 100);

    // Used again while it runs: only its sound, and the sequence goes on.
    soundcalls.clear();
    use(0, 0);
    use(0, OPEN);
    EXPECT_EQ(soundcalls, std::vector<std::string>{"sprite 79 " + atfixture});
    EXPECT_EQ(p.fixturetimer, 5720);

    soundcalls.clear();
    // Each call takes one off the timer: at 5694, after 26 calls, the two sounds play, and at
    // 5668, after 52, the weapon comes up. Tics 25 and 51 check that neither happens early.
    for (int32_t tic = 1; tic <= 52; tic++) {
        countdownplayeritems(&p);
        if (tic == 25) {
            EXPECT_TRUE(soundcalls.empty());
        } else if (tic == 26) {
            EXPECT_EQ(soundcalls, (std::vector<std::string>{"at 79 " + atplayer, "sprite 218 " + atplayer}));
        } else if (tic == 51) {
            EXPECT_EQ(p.holstered, 1);
            EXPECT_EQ(p.weaponraise, -1);
        }
    }
    EXPECT_EQ(p.fixturetimer, 5668);
    EXPECT_EQ(p.holstered, 0);
    EXPECT_EQ(p.weaponraise, 10);

    // With the parental lock on the first use is silent.
    gamesettings.Out = 1;
    // A timer still running would make the next press a repeat use, so it is cleared to start the
    // sequence afresh.
    p.fixturetimer = 0;
    soundcalls.clear();
    use(0, 0);
    use(0, OPEN);
    EXPECT_TRUE(soundcalls.empty());
    EXPECT_EQ(p.fixturetimer, 5720);
    maxplayerhealth = keptmax;
}

}  // namespace
}  // namespace worldtest

namespace worldtest {
namespace {

class UseProbeTest : public InteractionsTest {};

// A switch on the face of a step below the eye is found by the lower probes.
TEST_F(UseProbeTest, ASwitchBelowTheEyeIsFoundByTheLowerProbes) {
    // Smaller z is higher, so this lifts the floor of sector 1 and leaves a step face on the wall
    // between the two rooms.
    sectors[1].floorheight = -7000;
    int32_t step = -1;
    for (int32_t w = sectors[0].firstwall; w < sectors[0].firstwall + sectors[0].wallsinsector; w++)
        if (walls[w].othersector == 1) step = w;
    // Stops here if no wall leads to sector 1, because step would still be -1 and index outside
    // the table.
    ASSERT_GE(step, 0);
    walls[step].picnum = 132;
    walls[step].lotag = 7;
    addplayer(0, 1400, 1024, 0);
    use(0, OPEN);
    // A pressed switch changes its picture, so any number other than 132 proves that the press
    // reached it.
    EXPECT_NE(walls[step].picnum, 132);
}

}  // namespace
}  // namespace worldtest
