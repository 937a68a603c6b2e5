// Level-end screens: the categories, the minute width, the key that shows
// everything then starts the leaving phase, the user-map title, and which
// screens a call shows.
#include "game/levelend.h"

#include <gtest/gtest.h>

#include <string>

#include "game/gamerecords.h"
#include "game/settings.h"
#include "online/playertable.h"

namespace {

TEST(LevelEnd, EarlierLevelsCategories) {
    struct Case {
        uint8_t bits;
        const char* text;
    } cases[] = {
        {0, "Any%"}, {1, "100S"}, {2, "100%"}, {3, "Max%"}, {4, "Any%(NoDMG)"}, {7, "Max%(NoDMG)"},
    };
    char out[32];
    for (const Case& c : cases) {
        earliercategories(c.bits, out, sizeof out);
        EXPECT_STREQ(out, c.text) << int(c.bits);
    }
}

TEST(LevelEnd, ThisLevelsCategories) {
    struct Case {
        int32_t secrets, maxsecrets, kills, maxkills, maxpercent;
        bool nodamage;
        const char* text;
    } cases[] = {
        {3, 3, 10, 20, 25, false, "100S"},  // all secrets, not all enemies
        {0, 3, 25, 20, 25, false, "Any%"},  // no secrets found
        {3, 3, 20, 20, 25, false, "100%"},
        {3, 3, 25, 20, 25, true, "Max%(NoDMG)"},
        {0, 0, 0, 0, 0, false, "Max%"},  // a level without secrets or enemies
    };
    char out[32];
    for (const Case& c : cases) {
        levelcategories(c.secrets, c.maxsecrets, c.kills, c.maxkills, c.maxpercent, c.nodamage, out, sizeof out);
        EXPECT_STREQ(out, c.text);
    }
}

TEST(LevelEnd, MinuteWidth) {
    EXPECT_EQ(minutewidth(0, 0, 0, -1), 2);
    EXPECT_EQ(minutewidth(1560 * 99, 0, 0, -1), 2);
    EXPECT_EQ(minutewidth(1560 * 100, 0, 0, -1), 3);
    EXPECT_EQ(minutewidth(0, 1560 * 1000, 0, -1), 4);
    EXPECT_EQ(minutewidth(0, 0, 1560 * 250, -1), 3);
    EXPECT_EQ(minutewidth(0, 0, 0, 1560 * 12345), 5);
}

TEST(LevelEnd, KeyBefore780ShowsEverythingThenLeaves) {
    EXPECT_EQ(bonusclockafterkey(121), 780);
    EXPECT_EQ(bonusclockafterkey(779), 780);
    EXPECT_EQ(bonusclockafterkey(780), BONUSLEAVING);
    EXPECT_EQ(bonusclockafterkey(5000), BONUSLEAVING);
    EXPECT_EQ(bonusclockafterkey(BONUSLEAVING + 100), BONUSLEAVING + 100);  // already leaving
}

TEST(LevelEnd, UserMapTitleDropsTheFolders) {
    EXPECT_STREQ(usermaptitle("maps\\mine\\castle.map"), "castle.map");
    EXPECT_STREQ(usermaptitle("maps/castle.map"), "castle.map");
    EXPECT_STREQ(usermaptitle("castle.map"), "castle.map");
}

TEST(LevelEnd, TotalsOnlyInSinglePlayerShowsNoScreen) {
    settingsrecord saved = gamesettings;
    int32_t savedplayers = networkplayers, savedcount = ktPlayerCount;
    networkplayers = 1;
    ktPlayerCount = 0;
    gamesettings.episodeended = 1;
    gamesettings.returnlevel = -1;
    gamesettings.episode = 1;
    levelendplan plan = planlevelend(1);
    EXPECT_FALSE(plan.ending);
    EXPECT_FALSE(plan.totals);
    EXPECT_FALSE(plan.bonus);
    plan = planlevelend(0);
    EXPECT_TRUE(plan.ending);
    EXPECT_TRUE(plan.bonus);
    networkplayers = 2;
    gamesettings.gametype = 0;
    plan = planlevelend(0);
    EXPECT_FALSE(plan.ending);
    EXPECT_TRUE(plan.totals);
    EXPECT_FALSE(plan.bonus);
    gamesettings.gametype = 1;  // cooperative games have no totals
    EXPECT_FALSE(planlevelend(0).totals);
    gamesettings = saved;
    networkplayers = savedplayers;
    ktPlayerCount = savedcount;
}

}  // namespace

namespace {

TEST(FirstEnding, TimelineTilesAndSoundsInStepOrder) {
    int32_t step = 0;
    endingtile tiles[4];
    int32_t sounds[2], count = 0;
    // Before 391 only the blinking of table B, against t mod 120.
    EXPECT_EQ(firstendingframe(10, &step, tiles, sounds, &count), 1);
    EXPECT_EQ(tiles[0].tile, 3261);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(firstendingframe(40, &step, tiles, sounds, &count), 1);
    EXPECT_EQ(tiles[0].tile, 3262);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(sounds[0], 230);
    EXPECT_EQ(step, 1);
    EXPECT_EQ(firstendingframe(100, &step, tiles, sounds, &count), 0);  // the dark quarter
    // 391 + 260 < t: the third entry of table A plays its pair once.
    firstendingframe(390 + 270, &step, tiles, sounds, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(sounds[0], 109);
    EXPECT_EQ(sounds[1], 69);
    EXPECT_EQ(step, 2);
    firstendingframe(390 + 271, &step, tiles, sounds, &count);
    EXPECT_EQ(count, 0);
    // From 750 tile 3268 stays and the last sound plays.
    int32_t n = firstendingframe(900, &step, tiles, sounds, &count);
    EXPECT_EQ(tiles[n - 1].tile, 3268);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(sounds[0], 56);
    EXPECT_EQ(step, 3);
    // Entries of table A overlap: both the face and the blink at t mod 390 = 20.
    step = 3;
    EXPECT_EQ(firstendingframe(410, &step, tiles, sounds, &count), 3);
}

}  // namespace
