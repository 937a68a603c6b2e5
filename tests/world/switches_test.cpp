/*
 * Presses wall and sprite switches on small maps of rooms and checks what they leave behind:
 * pictures, sounds, counters and sector animations. Most tests build their map through
 * loadwithplayer, which also resets the shared globals, then call pressswitch and read the globals
 * back. Light effectors serve as detectors, since a firing of their tag changes temp0. The later
 * tests call triggeractivators directly, passing -1 where no player is behind the trigger. Sprites
 * are numbered in the order they are added, so the literal indices in the expectations depend on
 * the order of the addsprite calls.
 */
#include "world/switches.h"

#include "world/sectors.h"
#include "tests/world/worldtest.h"

namespace {

using namespace worldtest;

// Sprite 0 is player 0's sprite, in room 0; wall 0 is room 0's first wall.
class SwitchesTest : public WorldTest {
protected:
    // The callback runs after the player's sprite is added, so the first sprite it adds gets index
    // 1. Several tests call this once per table row inside one fixture, which is why the sprite
    // states, player 0 and the sector animations are reset here and not only at the start of a
    // test.
    template <class F>
    void loadwithplayer(F&& add) {
        loadrooms([&](support::MapBuilder& b) {
            b.addsprite(0, 1000, 1000, 0, 1405, STAT_PLAYER);
            add(b);
        });
        std::memset(spritestates, 0, sizeof(spritestates));
        std::memset(&gameplayers[0], 0, sizeof(gameplayer));
        resetsectoranimations();
        // The memset leaves 0, which is a real sprite index and here the player's own, so the
        // field needs an explicit -1.
        gameplayers[0].viewsprite = -1;
        gameplayers[0].playersprite = 0;
        gameplayers[0].z = -6000;
        sprites[0].parent = 0;
    }
    // A kind-12 light effector in room 1 bound to the tag; its temp0 counts what fired.
    static int32_t light(support::MapBuilder& b, int16_t tag) {
        int32_t e = b.addsprite(1, 3000, 1000, 0, 1, STAT_EFFECTOR);
        b.sprite(e).lotag = 12;
        b.sprite(e).hitag = tag;
        return e;
    }
};

// The same picture can act differently on a wall and on a sprite: 140 stays 140 on a wall but
// turns into 141 as a sprite. The four-position pictures run 146 to 149 and wrap, so 149 gives
// 146.
TEST_F(SwitchesTest, FlipTablePerTile) {
    struct Case {
        int16_t tile;
        bool wall;
        int16_t after;
        // The value pressswitch returns, which is independent of the picture. Tiles 150 and 1144
        // are accepted yet keep their picture, while the last four rows are refused.
        bool acted;
    };
    const Case cases[] = {
        {132, true, 133, true},    {133, true, 132, true},    {134, false, 135, true},  {139, true, 138, true},
        {140, true, 140, true},    {141, true, 141, true},    {140, false, 141, true},  {141, false, 140, true},
        {164, true, 165, true},    {169, false, 168, true},   {712, true, 713, true},   {861, true, 860, true},
        {1111, true, 1112, true},  {1123, false, 1122, true}, {146, true, 147, true},   {149, false, 146, true},
        {162, true, 163, true},    {1143, false, 1142, true}, {150, true, 150, true},   {1144, false, 1144, true},
        {131, true, 131, false},   {142, false, 142, false},  {171, true, 171, false},  {500, true, 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        int32_t sw = -1;
        loadwithplayer([&](support::MapBuilder& b) {
            if (c.wall) {
                b.wall(0, 0).picnum = c.tile;
                b.wall(0, 0).lotag = 30;
            } else {
                sw = b.addsprite(0, 100, 100, -4096, c.tile, STAT_DEFAULT);
                b.sprite(sw).lotag = 30;
            }
        });
        int32_t index = c.wall ? sectors[0].firstwall : sw;
        EXPECT_EQ(pressswitch(index, 0, c.wall ? SWITCH_WALL : SWITCH_SPRITE), c.acted);
        EXPECT_EQ(c.wall ? walls[index].picnum : sprites[index].picnum, c.after);
    }
}

// Two walls and one sprite share tag 5, while a third wall with tag 6 must stay as it is. The
// second press goes through the other wall, showing that any wall of the group can turn it back.
TEST_F(SwitchesTest, EverySwitchOfTheTagFlipsTogether) {
    loadwithplayer([](support::MapBuilder& b) {
        b.wall(0, 0).picnum = 134, b.wall(0, 0).lotag = 5;
        b.wall(1, 2).picnum = 134, b.wall(1, 2).lotag = 5;
        b.wall(1, 3).picnum = 134, b.wall(1, 3).lotag = 6;
        int32_t s = b.addsprite(1, 3000, 100, -4096, 146, STAT_DEFAULT);
        b.sprite(s).lotag = 5;
    });
    int32_t a = sectors[0].firstwall, c = sectors[1].firstwall + 2, other = sectors[1].firstwall + 3;
    ASSERT_TRUE(pressswitch(a, 0, SWITCH_WALL));
    EXPECT_EQ(walls[a].picnum, 135);
    EXPECT_EQ(walls[c].picnum, 135);
    EXPECT_EQ(walls[other].picnum, 134);
    // The sprite is a four-position switch, so being flipped along with the group moves it one
    // step, from 146 to 147.
    EXPECT_EQ(sprites[1].picnum, 147);
    ASSERT_TRUE(pressswitch(c, 0, SWITCH_WALL));
    EXPECT_EQ(walls[a].picnum, 134);
    EXPECT_EQ(walls[c].picnum, 134);
    // Two presses give two entries: the group sounds once per press, not once per switch that
    // flips.
    EXPECT_EQ(soundcalls, (std::vector<std::string>{"at 76 0", "at 76 0"}));
}

// The tag fired is the lotag plus the position shown before the flip, counted from picture 146.
// Picture 148 is position 2, so lotag 20 fires 22; the next press starts from 149 and fires 23.
// The switch is sprite 1 and the lights are sprites 2 and 3.
TEST_F(SwitchesTest, FourPositionSwitchFiresTheTagOfItsPosition) {
    int32_t sw = -1;
    loadwithplayer([&](support::MapBuilder& b) {
        sw = b.addsprite(0, 100, 100, -4096, 148, STAT_DEFAULT);
        b.sprite(sw).lotag = 20;
        light(b, 22);
        light(b, 23);
    });
    ASSERT_TRUE(pressswitch(sw, 0, SWITCH_SPRITE));
    EXPECT_EQ(sprites[sw].picnum, 149);
    EXPECT_EQ(spritestates[2].temp[0], 1);
    EXPECT_EQ(spritestates[3].temp[0], 0);
    ASSERT_TRUE(pressswitch(sw, 0, SWITCH_SPRITE));
    EXPECT_EQ(sprites[sw].picnum, 146);
    EXPECT_EQ(spritestates[2].temp[0], 1);
    EXPECT_EQ(spritestates[3].temp[0], 1);
    // A second firing of a light takes its count from 1 past 2 to 3.
    spritestates[2].temp[0] = 1;
    // Without putting the picture back to 148 the press would start from 146 and not reach the
    // light of tag 22.
    sprites[sw].picnum = 148;
    pressswitch(sw, 0, SWITCH_SPRITE);
    EXPECT_EQ(spritestates[2].temp[0], 3);
}

// A member with hitag 1 must show 163 and one with hitag 0 must show 162. The second row fails on
// the first of the two others, the third row on the second, and the last row on both. The pressed
// member's own picture does not decide the result.
TEST_F(SwitchesTest, ThreeMemberCombinationFiresOnlyWithTheOthersInTheirWantedState) {
    struct Case {
        int16_t second, third;  // pictures of the members of hitag 1 and 0 that are not pressed
        bool fires;
    };
    for (const Case& c : {Case{163, 162, true}, Case{162, 162, false}, Case{163, 163, false}, Case{162, 163, false}}) {
        SCOPED_TRACE(c.second * 1000 + c.third);
        loadwithplayer([&](support::MapBuilder& b) {
            const int16_t tiles[3] = {163, c.second, c.third};
            const int16_t hitags[3] = {0, 1, 0};
            for (int32_t k = 0; k < 3; k++) {
                // The members become sprites 1 to 3 and the light sprite 4, the indices used
                // below.
                int32_t s = b.addsprite(0, 100 + 100 * k, 100, -4096, tiles[k], STAT_DEFAULT);
                b.sprite(s).lotag = 40;
                b.sprite(s).hitag = hitags[k];
            }
            light(b, 40);
        });
        soundcalls.clear();
        EXPECT_EQ(pressswitch(1, 0, SWITCH_SPRITE), c.fires);
        EXPECT_EQ(sprites[1].picnum, 162);  // the pressed one flips, whatever it shows
        EXPECT_EQ(sprites[2].picnum, c.second);
        EXPECT_EQ(sprites[3].picnum, c.third);
        EXPECT_EQ(spritestates[4].temp[0], c.fires ? 1 : 0);
        // The press sounds at the switch itself, sprite 1, whether or not the combination is
        // complete. Completion adds sound 83 at sprite 0, the player's.
        std::vector<std::string> sounds{"at 76 1"};
        if (c.fires) sounds.push_back("at 83 0");
        EXPECT_EQ(soundcalls, sounds);
    }
}

// Without a secret level the next level is the current one plus one, wrapping to 0 after level 5
// in episode 0 and after level 10 in episode 2. A nonzero secret level wins over that, so level 2
// goes to 7, and it is cleared once used.
TEST_F(SwitchesTest, LevelExitAdvancesTheLevelWithoutFiringAnything) {
    struct Case {
        int32_t episode, level, secret, next;
    };
    for (const Case& c : {Case{0, 4, 0, 5}, Case{0, 5, 0, 0}, Case{1, 9, 0, 10}, Case{2, 10, 0, 0}, Case{0, 2, 7, 7}}) {
        SCOPED_TRACE(c.episode * 100 + c.level);
        loadwithplayer([](support::MapBuilder& b) {
            b.wall(0, 0).picnum = 132;
            b.wall(0, 0).lotag = -1;  // 65535
            // The light carries the same tag as the exit, so its temp0 staying 0 shows that the
            // exit returns without firing the tag.
            light(b, -1);
        });
        gamesettings.episode = c.episode;
        gamesettings.level = c.level;
        gamesettings.secretlevel = int16_t(c.secret);
        gameplayers[0].modeflags = MODE_GAME | MODE_MENU;
        soundcalls.clear();
        EXPECT_TRUE(pressswitch(sectors[0].firstwall, 0, SWITCH_WALL));
        // The mode is replaced, not added to: both flags set before the press must be gone.
        EXPECT_EQ(gameplayers[0].modeflags, MODE_EOL);
        EXPECT_EQ(gamesettings.level, c.next);
        EXPECT_EQ(gamesettings.startlevel, c.next);
        EXPECT_EQ(gamesettings.secretlevel, 0);
        EXPECT_EQ(spritestates[1].temp[0], 0);
        EXPECT_TRUE(soundcalls.empty());
        EXPECT_EQ(walls[sectors[0].firstwall].picnum, 133);
    }
}

// The palette of the slot picks the card bit: 0 wants 1, 21 wants 2 and 23 wants 4. With the card,
// the first press only sets switchhand and remembers the wall, and still returns false; the next
// one does the work.
TEST_F(SwitchesTest, CardSlotNeedsItsCardThenActsOnTheSecondPress) {
    struct Case {
        uint8_t pal;
        int16_t card, quote;
    };
    for (const Case& c : {Case{0, 1, 70}, Case{21, 2, 71}, Case{23, 4, 72}}) {
        SCOPED_TRACE(c.pal);
        loadwithplayer([&](support::MapBuilder& b) {
            b.wall(0, 0).picnum = 130;
            b.wall(0, 0).lotag = 3;
            b.wall(0, 0).pal = c.pal;
            light(b, 3);
        });
        gameplayer& p = gameplayers[0];
        int32_t w = sectors[0].firstwall;
        // Holds the two other cards and not the wanted one: for card 2 this is 7 & ~2 = 5. A
        // refusal must therefore come from the exact bit, not from an empty hand.
        p.keycards = int16_t(7 & ~c.card);
        EXPECT_FALSE(pressswitch(w, 0, SWITCH_WALL));
        EXPECT_EQ(p.quotenum, c.quote);
        EXPECT_EQ(p.switchhand, 0);
        EXPECT_EQ(walls[w].picnum, 130);
        p.keycards = c.card;
        p.quotenum = p.quotetimer = 0;
        EXPECT_FALSE(pressswitch(w, 0, SWITCH_WALL));
        EXPECT_EQ(p.switchhand, 1);
        EXPECT_EQ(p.switchwall, w);
        EXPECT_EQ(walls[w].picnum, 130);
        EXPECT_EQ(spritestates[1].temp[0], 0);
        // The hand animation's second press flips the slot for good and fires.
        EXPECT_TRUE(pressswitch(w, 0, SWITCH_WALL));
        EXPECT_EQ(walls[w].picnum, 131);
        EXPECT_EQ(spritestates[1].temp[0], 1);
        EXPECT_FALSE(pressswitch(w, 0, SWITCH_WALL));
    }
    // Another palette does nothing at all.
    walls[sectors[0].firstwall].picnum = 130;
    // The loop ends with picture 131, which accepts no press, and with switchhand possibly set.
    // Both are put back so that the palette alone decides, and equal hashes then show that the
    // refusal wrote nothing the hash covers.
    walls[sectors[0].firstwall].pal = 5;
    gameplayers[0].switchhand = 0;
    uint64_t hash = support::worldhash();
    EXPECT_FALSE(pressswitch(sectors[0].firstwall, 0, SWITCH_WALL));
    EXPECT_EQ(support::worldhash(), hash);
}

// A nonzero hitag replaces the default sound 76. A wall switch plays it on the player's sprite 0
// and a sprite switch at its own index 1, unless flag 4 of the sound moves it to the player. Tile
// 150 is silent without a hitag.
TEST_F(SwitchesTest, SwitchSoundsByHitagKindAndTile) {
    struct Case {
        int16_t tile;
        bool wall;
        int16_t hitag;
        uint8_t flags;  // of sound 300
        const char* call;
    };
    const Case cases[] = {
        {132, true, 300, 0, "sprite 300 0"}, {132, false, 300, 0, "at 300 1"}, {132, false, 300, 4, "sprite 300 0"},
        {132, true, 0, 0, "at 76 0"},        {132, false, 0, 0, "at 76 1"},    {150, true, 0, 0, ""},
        {150, false, 300, 0, "at 300 1"},    {132, false, 900, 0, "at 900 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tile) + (c.wall ? " wall " : " sprite ") + std::to_string(c.hitag));
        loadwithplayer([&](support::MapBuilder& b) {
            if (c.wall) {
                b.wall(0, 0).picnum = c.tile, b.wall(0, 0).lotag = 3, b.wall(0, 0).hitag = c.hitag;
            } else {
                int32_t s = b.addsprite(0, 100, 100, -4096, c.tile, STAT_DEFAULT);
                b.sprite(s).lotag = 3, b.sprite(s).hitag = c.hitag;
            }
        });
        // Written for every row, so the 4 of the third row does not carry over into later ones.
        soundflags[300] = c.flags;
        soundcalls.clear();
        EXPECT_TRUE(pressswitch(c.wall ? sectors[0].firstwall : 1, 0, c.wall ? SWITCH_WALL : SWITCH_SPRITE));
        // An empty string in the table stands for no sound call at all.
        EXPECT_EQ(soundcalls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

// Nothing advances the animation between the two presses, so the one started by the first is still
// running at the second. The refused press must also leave the picture at 133 instead of flipping
// it back to 132.
TEST_F(SwitchesTest, PressIsRefusedWhileTheTagsDoorsStillMove) {
    loadwithplayer([](support::MapBuilder& b) {
        b.wall(0, 0).picnum = 132, b.wall(0, 0).lotag = 8;
        int32_t a = b.addsprite(1, 3000, 1000, 0, 2, STAT_ACTIVATOR);
        b.sprite(a).lotag = 8;
        b.sector(1).lotag = 16;
        b.sector(1).usertag = 8;
        b.sector(0).floorheight = 2048;
    });
    int32_t w = sectors[0].firstwall;
    ASSERT_TRUE(pressswitch(w, 0, SWITCH_WALL));
    ASSERT_EQ(sectoranimcount, 1);
    EXPECT_FALSE(pressswitch(w, 0, SWITCH_WALL));
    EXPECT_EQ(walls[w].picnum, 133);
}

// Hitag 1 lets the activator work only on a closed door and hitag 2 only on an open one; the rows
// with 0 and 5 operate in the state they test. A ceiling at 0 makes the door closed, and -8192
// makes it open.
TEST_F(SwitchesTest, ActivatorConditionOnTheDoorBeingClosedOrOpen) {
    struct Case {
        int16_t hitag;
        bool closed, operated;
    };
    const Case cases[] = {{1, true, true},  {1, false, false}, {2, true, false},
                          {2, false, true}, {0, true, true},   {5, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hitag * 10 + c.closed);
        loadrooms([&](support::MapBuilder& b) {
            b.sector(1).lotag = 20;
            b.sector(1).usertag = 8;
            b.sector(1).ceilingheight = c.closed ? 0 : -8192;
            b.sector(0).ceilingheight = -16384;
            int32_t a = b.addsprite(1, 3000, 1000, 0, 2, STAT_ACTIVATOR);
            b.sprite(a).lotag = 12;
            b.sprite(a).hitag = c.hitag;
        });
        // This test loads without loadwithplayer, so the animations of the previous row have to be
        // dropped here or the count would include them.
        resetsectoranimations();
        triggeractivators(12, -1);
        EXPECT_EQ(sectoranimcount, c.operated ? 1 : 0);
    }
}

// The lock is bit 0x4000 of the sector's lotag. Each trigger inverts it, with quote 4 on locking
// and quote 8 on unlocking.
TEST_F(SwitchesTest, LockingActivatorTogglesTheLockWithItsQuotes) {
    loadwithplayer([](support::MapBuilder& b) {
        int32_t a = b.addsprite(1, 3000, 1000, 0, 4, STAT_ACTIVATOR);
        b.sprite(a).lotag = 6;
    });
    triggeractivators(6, 0);
    EXPECT_EQ(sectors[1].lotag & 0x4000, 0x4000);
    EXPECT_EQ(gameplayers[0].quotenum, 4);
    triggeractivators(6, 0);
    EXPECT_EQ(sectors[1].lotag & 0x4000, 0);
    EXPECT_EQ(gameplayers[0].quotenum, 8);
    // Zeroed first so that the trigger without a player, -1, can be seen to write no quote.
    gameplayers[0].quotenum = 0;
    triggeractivators(6, -1);
    EXPECT_EQ(gameplayers[0].quotenum, 0);
}

TEST_F(SwitchesTest, CyclingSectorsMasterSwitchesAndRespawnersOfTheTag) {
    loadrooms([](support::MapBuilder& b) {
        int32_t m = b.addsprite(0, 500, 500, 0, 8, STAT_STATIC);
        b.sprite(m).lotag = 9;
        // The hitag of a respawner holds the tile it brings back: 1680 is an enemy and 3000 is
        // not. They become sprites 1 and 2.
        for (int16_t tile : {int16_t(1680), int16_t(3000)}) {
            int32_t r = b.addsprite(1, 3000, 1000, -1000, 9, STAT_AMBIENT);
            b.sprite(r).lotag = 9;
            b.sprite(r).hitag = tile;
        }
    });
    cyclingsectorcount = 1;
    cyclingsectors[0] = {1, 0, -5, 20, 9, 1};
    gamesettings.monstersoff = 1;
    triggeractivators(9, -1);
    armmasterswitches(9);
    EXPECT_EQ(cyclingsectors[0].enabled, 0);
    EXPECT_EQ(sectors[1].floorshade, 20);
    EXPECT_EQ(walls[sectors[1].firstwall + 3].shade, 20);
    EXPECT_EQ(sprites[0].vely, 1);
    // The enemy respawner waits while monsters are off; the other flashes.
    EXPECT_EQ(sprites[1].usertag, 0);
    EXPECT_EQ(sprites[2].usertag, 54);
    int32_t flash = -1;
    // The index of the flash is not known in advance, so it is found by its picture. It must hang
    // 8192 above its respawner, at -9192.
    for (int32_t i = 0; i < MAXSPRITES; i++)
        if (spriteinuse(i) && sprites[i].picnum == 1630) flash = i;
    ASSERT_GE(flash, 0);
    EXPECT_EQ(sprites[flash].z, -1000 - 8192);
    gamesettings.monstersoff = 0;
    // The waiting respawner was not used up: triggered again with monsters allowed, it reaches the
    // same 54 as the other.
    triggerrespawners(9);
    EXPECT_EQ(sprites[1].usertag, 54);
}

}  // namespace
