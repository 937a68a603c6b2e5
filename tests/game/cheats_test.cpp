// Cheat words typed after the prefix keys, the console's cheats, and the
// map zoom and screen size keys.
#include "game/cheats.h"
#include <cstdio>
#include "game/statusbar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/menurequests.h"
#include "game/overlay.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "platform/control.h"
#include "platform/events.h"

namespace {

// A finished word gives its row in the table, an unfinished one CHEAT_MORE, and one that fits no
// row CHEAT_NONE. Some rows end in digits: "wadreg" needs three, so "wadreg1" is still unfinished,
// and "trope" needs one.
TEST(CheatWords, MatchAsTheRowsSay) {
    struct Case {
        const char* typed;
        int32_t result;
    } cases[] = {
        {"v", CHEAT_MORE},           {"vembratu", CHEAT_MORE}, {"vembratul", 0},  {"vembratulx", CHEAT_NONE},
        {"vo", CHEAT_MORE},          {"vosk", 11},             {"fimb", 18},      {"wadreg1", CHEAT_MORE},
        {"wadreg103", CHEAT_WARP},   {"wadregx", CHEAT_NONE},  {"trope3", 10},    {"tropex", CHEAT_NONE},
        {"frazz", 24},               {"q", CHEAT_MORE},        {"quibbern", 13},  {"x", CHEAT_NONE},
        {"", CHEAT_NONE},
    };
    for (const Case& c : cases) EXPECT_EQ(matchcheatword(c.typed), c.result) << c.typed;
    // The rows the console alone reaches can't be typed.
    for (int32_t row : {14, 15, 25}) EXPECT_TRUE(cheatwords[row][0] == '<' || cheatwords[row][0] == 0);
}

// These tests change the game's globals directly. SetUp saves the settings, local player, player
// count and script version, then sets a state in which cheats may be typed: one player, no demo,
// no menu and a skill other than 4. A test that changes other globals has to put them back itself,
// unless TearDown resets them.
class Cheats : public ::testing::Test {
protected:
    void SetUp() override {
        savedsettings = gamesettings;
        std::memcpy(&savedplayer, &gameplayers[localplayer], sizeof savedplayer);
        savednetwork = networkplayers;
        savedversion = scriptversion;
        gamesettings.Messages = 1;
        gamesettings.skill = 1;
        gamesettings.demostate = 0;
        player().cheatstate = 0;
        player().quotetimer = 0;
        player().quotenum = -1;
        player().modeflags = MODE_GAME;
        player().playersprite = -1;
        networkplayers = 1;
        // -1 means that no console cheat is pending.
        consolecheat = -1;
        std::memset(keystate, 0, sizeof keystate);
        flushtypedchars();
    }
    void TearDown() override {
        gamesettings = savedsettings;
        std::memcpy(&gameplayers[localplayer], &savedplayer, sizeof savedplayer);
        networkplayers = savednetwork;
        scriptversion = savedversion;
        consolecheat = -1;
        std::memset(keystate, 0, sizeof keystate);
        flushtypedchars();
        // These two go back to fixed values, not saved ones; the cycle test below relies on
        // actorbehaviour starting at 1.
        actorbehaviour = 1;
        showcachelocks = 0;
    }
    static gameplayer& player() { return gameplayers[localplayer]; }
    // Runs checkcheatkeys after each character, so each is judged before the next one arrives.
    // Characters it doesn't take stay in the ring, and a test that goes on after a refused word
    // has to flush them first.
    static void type(const char* text) {
        for (const char* c = text; *c; c++) {
            charring[charringwrite] = *c;
            charringwrite = (charringwrite + 1) % kCharRingSize;
            checkcheatkeys();
        }
    }
    // Presses K then T and types the word.
    static void cheat(const char* word) {
        // Scancodes 37 and 20 are K and T. Each press gets its own check so that the prefix is
        // seen in order, and both keys are released before the word is typed.
        keystate[37] = 1;
        checkcheatkeys();
        keystate[20] = 1;
        checkcheatkeys();
        keystate[37] = keystate[20] = 0;
        type(word);
    }
    settingsrecord savedsettings;
    gameplayer savedplayer;
    int32_t savednetwork = 1;
    int32_t savedversion = 0;
};

TEST_F(Cheats, TypedWordRunsItsEffect) {
    cheat("frazz");
    EXPECT_EQ(showcachelocks, 1);
    EXPECT_EQ(player().cheatstate, 0);
    cheat("quibbern");
    cheat("quibbern");
    // From 1, two uses reach 3 and a third wraps back to 1.
    EXPECT_EQ(actorbehaviour, 3);
    cheat("quibbern");
    EXPECT_EQ(actorbehaviour, 1);
    cheat("drub");
    EXPECT_EQ(gamesettings.clipoff, 1);
    EXPECT_EQ(player().quotenum, 113);
}

// cheatstate is 1 while a word is unfinished and goes back to 0 when it is finished or cancelled.
// Without the "x" the later "zz" would have completed "frazz", so showcachelocks staying 0 proves
// the cancel.
TEST_F(Cheats, WrongCharacterCancelsAndNeverReachesTheGame) {
    cheat("fra");
    EXPECT_EQ(player().cheatstate, 1);
    type("x");
    EXPECT_EQ(player().cheatstate, 0);
    type("zz");  // no longer typing: the characters stay for the game
    EXPECT_EQ(showcachelocks, 0);
    EXPECT_TRUE(typedcharwaiting());
    // The leftover "zz" would otherwise be read ahead of the next word.
    flushtypedchars();
    cheat("wadreg1a");  // a letter where a digit belongs
    EXPECT_EQ(player().cheatstate, 0);
    cheat("fr!");
    EXPECT_EQ(player().cheatstate, 0);
}

// At skill 4 the prefix itself is refused with quote 22, so typing never begins and the word has
// no effect.
TEST_F(Cheats, SkillFourPrefixShowsQuoteAndBlocksTyping) {
    gamesettings.skill = 4;
    cheat("frazz");
    EXPECT_EQ(player().quotenum, 22);
    EXPECT_EQ(player().cheatstate, 0);
    EXPECT_EQ(showcachelocks, 0);
}

TEST_F(Cheats, OffInMultiplayerDuringDemosAndInMenus) {
    networkplayers = 2;
    cheat("frazz");
    EXPECT_EQ(showcachelocks, 0);
    networkplayers = 1;
    // The refused word's letters are still in the ring and must not mix with the next attempt.
    flushtypedchars();
    gamesettings.demostate = 2;
    cheat("frazz");
    EXPECT_EQ(showcachelocks, 0);
    gamesettings.demostate = 0;
    flushtypedchars();
    player().modeflags = MODE_GAME | MODE_MENU;
    cheat("frazz");
    EXPECT_EQ(showcachelocks, 0);
    player().modeflags = MODE_GAME;
    consolecheat = 24;  // the console's cheat waits for the menu to close
    // A demo doesn't make the request wait: it is dropped, consolecheat returns to -1 and nothing
    // runs.
    gamesettings.demostate = 2;
    checkcheatkeys();
    EXPECT_EQ(showcachelocks, 0);
    EXPECT_EQ(consolecheat, -1);
}

// The first digit is the episode and the next two the level, both counted from 1. In these rows
// episode 1 ends at level 6 and episode 2 at level 11, and skills run from 1 to 5. The results are
// the same for script versions 13 and 14.
TEST_F(Cheats, WarpAndSkillStayInsideTheTables) {
    struct Case {
        const char* word;
        bool restarts;
    } cases[] = {
        {"wadreg106", true},  {"wadreg107", false}, {"wadreg211", true}, {"wadreg212", false},
        {"wadreg000", false}, {"wadreg401", true},  {"wadreg501", false}, {"trope0", false},
        {"trope1", true},     {"trope5", true},     {"trope6", false},   {"trope9", false},
    };
    for (int32_t version : {13, 14}) {
        scriptversion = version;
        for (const Case& c : cases) {
            // Clears the MODE_RESTART an earlier case may have set, which would make a refused
            // word look accepted.
            player().modeflags = MODE_GAME;
            gamesettings.skill = 1;  // skill 4 would block typing
            flushtypedchars();
            cheat(c.word);
            EXPECT_EQ((player().modeflags & MODE_RESTART) != 0, c.restarts) << c.word << " v" << version;
            // Checked after refused words too, since those must not leave an out-of-range start
            // value behind.
            EXPECT_LT(gamesettings.startepisode, 4);
            EXPECT_GE(gamesettings.startskill, 0);
            EXPECT_LT(gamesettings.startskill, 5);
        }
    }
    scriptversion = 13;
    gamesettings.skill = 1;
    cheat("wadreg211");
    // Episode 2, level 11 as typed is stored counted from 0, as 1 and 10.
    EXPECT_EQ(gamesettings.startepisode, 1);
    EXPECT_EQ(gamesettings.startlevel, 10);
}

// The console's episode and level already count from 0 and are stored unchanged, while typed
// digits are lowered by one. Each checkcheatkeys call runs the one pending cheat. CHEAT_ENDLEVEL
// replaces the mode flags outright, which is why the last check compares the whole value.
TEST_F(Cheats, ConsoleCheatsCarryTheirLevel) {
    consolecheat = CHEAT_WARP;
    consolecheatepisode = 2;
    consolecheatlevel = 4;
    checkcheatkeys();
    EXPECT_EQ(gamesettings.startepisode, 2);
    EXPECT_EQ(gamesettings.startlevel, 4);
    EXPECT_TRUE(player().modeflags & MODE_RESTART);
    consolecheat = CHEAT_GOD;
    checkcheatkeys();
    EXPECT_EQ(gamesettings.godmode, 1);
    EXPECT_EQ(player().quotenum, 17);
    consolecheat = CHEAT_ENDLEVEL;
    checkcheatkeys();
    EXPECT_EQ(player().modeflags, MODE_EOL);
}

// The zoom changes by rate * time / 64, where the rate is the zoom itself but at least 256. From
// 768, 8 ticks add 768 * 8 / 64 = 96; from 100 they take off 256 * 8 / 64 = 32, giving 68. The
// result is then held between MAPZOOMMIN and MAPZOOMMAX, however long the time.
TEST(MapZoom, ClampsAndScalesWithTime) {
    EXPECT_EQ(zoommap(768, 1, 0), 768);
    EXPECT_EQ(zoommap(768, 1, 8), 768 + 96);
    EXPECT_EQ(zoommap(100, -1, 8), 68);  // the rate is at least 256
    EXPECT_EQ(zoommap(60, -1, 64), MAPZOOMMIN);
    EXPECT_EQ(zoommap(2000, 1, 64), MAPZOOMMAX);
    EXPECT_EQ(zoommap(2048, 1, 1000000), MAPZOOMMAX);
}

TEST_F(Cheats, SendMessageOpensAnEmptyLineForNoRecipientYet) {
    // What an earlier message left behind is gone when the key opens the prompt.
    networkplayers = 2;
    std::strcpy(typedmessage, "OLD TEXT");
    messagerecipient = 1;
    // The function bits are packed 32 to a word: the number shifted right by 5 picks the word, its
    // low 5 bits the bit. Setting the bit for one handleingamekeys call acts as a single key
    // press.
    polledfunctionbits[gamefunc_SendMessage >> 5] |= 1u << (gamefunc_SendMessage & 31);
    handleingamekeys();
    polledfunctionbits[gamefunc_SendMessage >> 5] &= ~(1u << (gamefunc_SendMessage & 31));
    EXPECT_NE(player().modeflags & MODE_TYPE, 0);
    EXPECT_STREQ(typedmessage, "");
    EXPECT_EQ(messagerecipient, -1);
    player().modeflags &= uint8_t(~MODE_TYPE);
}

// The fixture restores gamesettings but not ShowOpponentWeapons, hence the saved copy. Both start
// at 0 so that the first press turns them on together and the second off.
TEST_F(Cheats, ShowOpponentsWeaponTogglesTheGameAndItsSetting) {
    networkplayers = 2;
    const int32_t kept = ShowOpponentWeapons;
    ShowOpponentWeapons = 0;
    gamesettings.showopponentweapons = 0;
    for (int32_t on : {1, 0}) {
        polledfunctionbits[gamefunc_Show_Opponents_Weapon >> 5] |= 1u << (gamefunc_Show_Opponents_Weapon & 31);
        handleingamekeys();
        polledfunctionbits[gamefunc_Show_Opponents_Weapon >> 5] &= ~(1u << (gamefunc_Show_Opponents_Weapon & 31));
        EXPECT_EQ(gamesettings.showopponentweapons, on);
        EXPECT_EQ(ShowOpponentWeapons, on);  // kept in the settings file
        // Quote 81 announces on, quote 82 off.
        EXPECT_EQ(player().quotenum, 82 - on);
    }
    ShowOpponentWeapons = kept;
}

// Each press moves the size by 4: from 4 up to 8, where a further press changes nothing, then down
// through 4 to 0, where it stops as well.
TEST_F(Cheats, ScreenSizeKeysStayInBounds) {
    gamesettings.mapmode = 0;
    auto press = [](int32_t function) {
        polledfunctionbits[function >> 5] |= 1u << (function & 31);
        handleingamekeys();
        polledfunctionbits[function >> 5] &= ~(1u << (function & 31));
    };
    gamesettings.ScreenSize = 4;
    press(gamefunc_Enlarge_Screen);
    EXPECT_EQ(gamesettings.ScreenSize, 8);
    press(gamefunc_Enlarge_Screen);
    EXPECT_EQ(gamesettings.ScreenSize, 8);
    press(gamefunc_Shrink_Screen);
    press(gamefunc_Shrink_Screen);
    EXPECT_EQ(gamesettings.ScreenSize, 0);
    press(gamefunc_Shrink_Screen);
    EXPECT_EQ(gamesettings.ScreenSize, 0);
}

TEST_F(Cheats, ShiftF5WhileTheSongShowsPlaysTheNextSong) {
    // Without the song's name showing Shift+F5 says chat macro 5; with it the
    // next track plays as the next-track key plays it.
    constexpr int32_t F5 = 63;  // scancode
    const int32_t savedtrack = musictrack;
    // Index 4 is macro 5, since the macros count from 0.
    std::snprintf(gamesettings.chatmacros[4], sizeof gamesettings.chatmacros[4], "macro five");
    std::snprintf(levelmusicnames[4], sizeof levelmusicnames[4], "song4.mid");
    musictrack = 3;
    keystate[SCAN_LEFTSHIFT] = keystate[F5] = 1;
    handleingamekeys();
    EXPECT_EQ(musictrack, 3);
    EXPECT_STREQ(userquotes[0], "macro five");
    // Quote 26 with time left on its timer is how the game knows that the song's name is showing.
    player().quotenum = 26;
    player().quotetimer = 100;
    // Pressed again for the second call, whether or not the first one cleared the key.
    keystate[F5] = 1;
    handleingamekeys();
    EXPECT_EQ(musictrack, 4);
    EXPECT_STREQ(currentsongtext, "PLAYING song4.mid");
    // The handler takes the key, so holding it doesn't skip on through the songs.
    EXPECT_EQ(keystate[F5], 0);
    musictrack = savedtrack;
    levelmusicnames[4][0] = 0;
}

}  // namespace

namespace {

// Calls runcheat directly, with no typing involved. This test doesn't use the Cheats fixture, so
// it saves and restores the sectors, their count and the settings itself.
TEST(CheatUnlock, LockedSectorsLoseTheirLock) {
    sectorrecord saved[2] = {sectors[0], sectors[1]};
    int16_t savedcount = sectorcount;
    settingsrecord savedsettings = gamesettings;
    sectors[0] = {};
    sectors[1] = {};
    sectors[0].lotag = 0x4000;
    sectors[1].lotag = 0x0005;
    // Limits the map to the two sectors prepared here. The tag 0x4000 marks the locked one; the
    // plain tag 5 must come through unchanged.
    sectorcount = 2;
    runcheat(6);
    EXPECT_EQ(sectors[0].lotag, 0);
    EXPECT_EQ(sectors[1].lotag, 5);
    sectors[0] = saved[0];
    sectors[1] = saved[1];
    sectorcount = savedcount;
    gamesettings = savedsettings;
}

}  // namespace

namespace {

// Switching the third-person view on pulls the chase camera in to start over;
// switching it off leaves the camera's limit alone.
TEST_F(Cheats, ThirdPersonViewOnRestartsTheChaseCamera) {
    // The fixture doesn't save this limit, so the test does.
    const int32_t savedlimit = chasecameralimit;
    player().thirdpersonview = 0;
    chasecameralimit = 65536;
    runcheat(4);
    EXPECT_EQ(player().thirdpersonview, 1);
    EXPECT_EQ(chasecameralimit, 0);
    EXPECT_EQ(player().quotenum, 22);
    // A value other than 0 and the earlier 65536, so that any write to the limit on switching off
    // would show.
    chasecameralimit = 40000;
    runcheat(4);
    EXPECT_EQ(player().thirdpersonview, 0);
    EXPECT_EQ(chasecameralimit, 40000);
    chasecameralimit = savedlimit;
}

}  // namespace
