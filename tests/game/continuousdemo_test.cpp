// Continuous demos ("/rc"): a game recorded through a new game, a level left
// by the exit button, a second new game and the player's quit is one file
// of segments that plays back tic for tic as it was recorded, each segment
// header holding the level it began with and whether a new game began there.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/commandline.h"
#include "game/demo.h"
#include "game/gamemain.h"
#include "game/levelsetup.h"
#include "game/settings.h"
#include "platform/blockstream.h"
#include "platform/groupfile.h"
#include "tests/game/samplegroup.h"
#include "tests/support/support.h"
#include "tests/support/worldhash.h"
#include "tools/sampledemo.h"

namespace {

using namespace worldtest;

constexpr int32_t BUTTONTIC = 120;    // the first level's tic on which its exit button is pressed
constexpr int32_t SECONDTICS = 90;    // tics on the level after it
constexpr int32_t THIRDTICS = 70;     // tics of the second new game before the quit
constexpr int32_t PREFERENCES = 12;   // aim mode, auto-aim, weapon switch of the one player

// A level start on the stepped clock (the main loop's level end, the
// attract loop's next segment).
int32_t levelstart(int32_t flags) {
    const int32_t r = onsteppedclock([&] { return startlevel(flags); });
    gameclock = worldclock;
    return r;
}

// The exit button's press as the world makes it: its countdown starts.
void pressexitbutton() { gameplayers[localplayer].effectlock = 1; }

// One tic of the game from the player's input; its world goes to the file.
void gametic(const playerticinput& in, FILE* hashes) {
    inputfifo[inputfifoslot(inputfifoend[0])][0] = in;
    inputfifoend[0]++;
    gameclock += 4;
    runpendingtics();
    const uint64_t h = demoworldhash();
    std::fwrite(&h, sizeof h, 1, hashes);
    std::fflush(hashes);
}

// The recorded game; ends the process through the player's quit.
void recordgame() {
    char name[] = "kovo3d", option[] = "/rc";
    char* argv[] = {name, option, nullptr};
    parsecommandline(2, argv);
    if (gamesettings.recordmode != 3) std::exit(20);
    FILE* hashes = std::fopen("hashes.bin", "wb");
    if (!hashes) std::exit(21);
    // A new game on the first level.
    if (support::startsamplelevel(0, MODE_GAME) != 0 || gamesettings.demostate != 3) std::exit(22);
    for (int32_t t = 0; !(gameplayers[localplayer].modeflags & MODE_EOL); t++) {
        if (t > BUTTONTIC + 60) std::exit(23);
        if (t == BUTTONTIC) pressexitbutton();
        gametic(support::sampledemoinput(t), hashes);
    }
    // The button's countdown ended the level: the next one starts as the
    // main loop starts it after a level end.
    if (gamesettings.level != 1 || levelstart(gameplayers[localplayer].modeflags) != 0) std::exit(24);
    for (int32_t t = 0; t < SECONDTICS; t++) gametic(support::sampledemoinput(t + 40), hashes);
    // A new game on the third level, as the menus start one.
    if (support::startsamplelevel(2, MODE_GAME) != 0) std::exit(25);
    for (int32_t t = 0; t < THIRDTICS; t++) gametic(support::sampledemoinput(t * 3), hashes);
    std::fclose(hashes);
    // The player quits: the world tic takes the quit bit, and the exit
    // closes the recording.
    playerticinput quit{};
    quit.actionbits = INPUT_QUIT;
    inputfifo[inputfifoslot(inputfifoend[0])][0] = quit;
    inputfifoend[0]++;
    runpendingtics();
    std::exit(26);
}

int32_t get16(const uint8_t* p) { return int16_t(p[0] | p[1] << 8); }
int32_t get32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

class ContinuousDemo : public SampleDemoTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SampleDemoTest::SetUp());
        ASSERT_TRUE(support::loadsamplegameheadless());
    }
};

TEST_F(ContinuousDemo, AGameOfSeveralLevelsPlaysBackTicForTicFromItsSegments) {
    // The recording runs in a child, whose quit ends it as the program's does.
    EXPECT_EXIT(recordgame(), ::testing::ExitedWithCode(0), "");
    std::vector<uint64_t> recorded;
    {
        const std::vector<uint8_t> bytes = support::readfile("hashes.bin");
        recorded.resize(bytes.size() / sizeof(uint64_t));
        std::memcpy(recorded.data(), bytes.data(), recorded.size() * sizeof(uint64_t));
    }
    ASSERT_GT(recorded.size(), size_t(BUTTONTIC + SECONDTICS + THIRDTICS));

    // The segments, read against the header's layout: count, version or
    // "new game" byte, episode, level, skill, game type, friendly fire,
    // players, monsters off, the three respawns, computer players, 512 bytes
    // of names, auto run, 260 bytes of user map, then each player's three
    // preferences; the level's blocks follow.
    struct Segment {
        int32_t count, newgame, level;
    };
    std::vector<Segment> segments;
    const int32_t handle = grpopen("demo1.dmo", 0);
    ASSERT_GE(handle, 0);
    const int32_t length = grplength(handle);
    std::vector<uint8_t> block(size_t(DEMOBUFFERRECORDS) * 12);
    while (grptell(handle) < length) {
        uint8_t h[806 + PREFERENCES];
        ASSERT_EQ(grpread(handle, h, sizeof h), int32_t(sizeof h)) << "segment " << segments.size();
        EXPECT_EQ(h[5], 0);                         // episode
        EXPECT_EQ(h[7], support::SAMPLEDEMOSKILL);  // skill
        EXPECT_EQ(h[8], 0);                         // game type
        EXPECT_EQ(get16(h + 10), 1);                // players
        EXPECT_EQ(get16(h + 12), 0);                // monsters off
        EXPECT_EQ(get32(h + 26), 0);                // computer players
        EXPECT_STREQ(reinterpret_cast<const char*>(h + 30), gamesettings.playernames[0]);
        EXPECT_EQ(h[546], 0);  // no user map
        EXPECT_EQ(get32(h + 806), gameplayers[0].aimmode);
        segments.push_back({get32(h), h[4], h[6]});
        for (int32_t left = get32(h); left > 0;) {
            const int32_t n = left < DEMOBUFFERRECORDS ? left : DEMOBUFFERRECORDS;
            ASSERT_EQ(readcompressedgroup(block.data(), 12, n, handle), n);
            left -= n;
        }
    }
    grpclose(handle);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].newgame, demoversion());  // the file's header carries the version
    EXPECT_EQ(segments[0].level, 0);
    EXPECT_EQ(segments[1].newgame, 0);  // entered from the level before
    EXPECT_EQ(segments[1].level, 1);
    EXPECT_EQ(segments[1].count, SECONDTICS);
    EXPECT_EQ(segments[2].newgame, 1);  // entered through a new game
    EXPECT_EQ(segments[2].level, 2);
    EXPECT_EQ(segments[2].count, THIRDTICS);
    EXPECT_EQ(size_t(segments[0].count + segments[1].count + segments[2].count), recorded.size());

    // Playback as the attract loop runs it: demo 1 and its level, then each
    // segment's level as the one before runs out of records.
    demonumber = 1;
    ASSERT_TRUE(opendemoplayback());
    gamesettings.demostate = 2;
    ASSERT_EQ(levelstart(MODE_DEMO | (gameplayers[localplayer].modeflags & MODE_EOL)), 0);
    std::vector<uint64_t> played;
    std::vector<int32_t> levels = {gamesettings.level};
    int32_t segment = 0, tic = 0;
    for (int32_t frame = 0; frame < 2 * int32_t(recorded.size()); frame++) {
        if (segment == 0 && tic == BUTTONTIC) pressexitbutton();
        gameclock += 4;
        const int32_t before = worldclock;
        const int32_t r = playdemoframe();
        if (worldclock != before) played.push_back(demoworldhash()), tic++;
        if (r != 0) continue;
        if (!readdemosegmentheader()) break;
        segment++, tic = 0;
        gamesettings.demostate = 2;
        ASSERT_EQ(levelstart(MODE_DEMO | (gameplayers[localplayer].modeflags & MODE_EOL)), 0);
        levels.push_back(gamesettings.level);
    }
    EXPECT_EQ(levels, (std::vector<int32_t>{0, 1, 2}));
    ASSERT_EQ(played.size(), recorded.size());
    for (size_t t = 0; t < played.size(); t++) ASSERT_EQ(played[t], recorded[t]) << "tic " << t;
}

}  // namespace
