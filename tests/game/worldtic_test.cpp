// The world tic: the clocks and the seed, pause, the sync byte, the exit
// countdowns and the removal of players who quit.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine/geometry.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/settings.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "online/playertable.h"

namespace {

class WorldTic : public ::testing::Test {
protected:
    settingsrecord savedsettings;
    gameplayer savedplayers[MAXPLAYERS];
    std::array<int32_t, 3> savednetwork;
    void SetUp() override {
        clearinputfifo();
        resetticstate();
        resetplayerlist();
        savedsettings = gamesettings;
        std::memcpy(savedplayers, gameplayers, sizeof gameplayers);
        savednetwork = {networkmode, networkplayers, inputsperpacket};
        gamesettings = settingsrecord{};
        gamesettings.playercount = 1;
        std::memset(gameplayers, 0, sizeof gameplayers);
        for (gameplayer& p : gameplayers) p.playersprite = -1;
        ktPlayerCount = 0;
        std::memset(ktPlayerIDs, 0, sizeof ktPlayerIDs);
        std::memset(playingflags, 0, sizeof playingflags);
        randomstate = 17;
        worldclock = 0;
        worldticcount = 0;
    }
    void TearDown() override {
        ktPlayerCount = 0;
        // What the next test finds is what this one found.
        gamesettings = savedsettings;
        std::memcpy(gameplayers, savedplayers, sizeof gameplayers);
        networkmode = savednetwork[0], networkplayers = savednetwork[1], inputsperpacket = savednetwork[2];
        std::memset(ktPlayerIDs, 0, sizeof ktPlayerIDs);
        resetplayerlist();
    }
    void session(int32_t count) {
        ktPlayerCount = count;
        for (int32_t p = 0; p < count; p++) ktPlayerIDs[p] = uint64_t(1 + p);
        ktCountPlayers();
        networkplayers = count;
        gamesettings.playercount = count;
        for (int32_t p = 0; p < count; p++) nextplayer[p] = p + 1 < count ? p + 1 : -1;
    }
    // Stores n idle inputs for every player in order.
    static void storeinputs(int32_t n) {
        for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p)) inputfifoend[p] += n;
    }
};

TEST_F(WorldTic, AloneEveryStoredTicRunsAndTheSeedSteps) {
    jitterallowance = 5;
    storeinputs(3);
    EXPECT_EQ(runpendingtics(), 0);
    EXPECT_EQ(inputfifopos, 3);
    EXPECT_EQ(jitterallowance, 0);
    EXPECT_EQ(worldclock, 12);
    uint32_t seed = 17;
    for (int k = 0; k < 3; k++) seed = seed * 27584621u + 1u;
    EXPECT_EQ(randomstate, seed);
    EXPECT_EQ(ticrandom, int16_t(seed >> 16));
}

TEST_F(WorldTic, TheQuakeCountsDownOncePerTicPausedOrNot) {
    quaketimer = 3;
    storeinputs(2);
    runpendingtics();
    EXPECT_EQ(quaketimer, 1);
    gamesettings.pause = 1;
    storeinputs(3);
    runpendingtics();
    EXPECT_EQ(quaketimer, 0);  // and stays there
    gamesettings.pause = 0;
}

TEST_F(WorldTic, PausedTheClocksRunButTheSeedDoesNot) {
    gamesettings.pause = 1;
    storeinputs(4);
    runpendingtics();
    EXPECT_EQ(worldclock, 16);
    EXPECT_EQ(inputfifopos, 4);
    EXPECT_EQ(randomstate, 17u);
    EXPECT_EQ(gamesettings.leveltics, 0);
}

TEST_F(WorldTic, AMissingInputOfAPlayingPlayerHoldsTheTic) {
    session(2);
    jitterallowance = 0;
    playingflags[0] = playingflags[1] = 1;
    inputfifoend[0] = 3;
    inputfifoend[1] = 1;
    networkplayers = 1;  // no jitter allowance: every tic the local player has is due
    runpendingtics();
    EXPECT_EQ(inputfifopos, 1);
}

TEST_F(WorldTic, TheSyncByteComesEveryEighthTicInMultiplayerOnly) {
    for (int32_t players : {1, 2}) {
        SetUp();
        if (players > 1) session(players);
        for (int32_t k = 0; k < 24; k++) {
            storeinputs(1);
            runworldtic();
        }
        EXPECT_EQ(syncend[localplayer], players > 1 ? 3 : 0) << players;
    }
    // Its value: the seed's low byte plus the low bytes of every player's position and view.
    SetUp();
    session(2);
    gameplayers[0].x = 0x101;
    gameplayers[1].ang = 0x2FF;
    for (int32_t k = 0; k < 6; k++) {
        storeinputs(1);
        runworldtic();
    }
    uint32_t seed = randomstate;  // the byte is made before the tic's random step
    storeinputs(1);
    runworldtic();
    EXPECT_EQ(syncring[0][0], uint8_t((seed & 255) + 1 + 0xFF));
}

TEST_F(WorldTic, TheExitButtonEndsTheLevelAndWrapsAfterTheLastOne) {
    struct Case {
        int32_t level, secretexit, secretlevel, returnlevel;
        int32_t next, returnafter;
    } cases[] = {
        {3, 0, 0, 0, 4, 0},   // the next level
        {10, 0, 0, 0, 0, 0},  // the last level wraps
        {2, 1, 6, 0, 5, 3},   // the secret exit remembers where to come back
        {5, 1, 6, 3, 3, 0},   // and the secret level's exit goes back there
        {5, 0, 0, 8, 8, 0},   // a pending return level wins
        {2, 1, 12, 0, 2, 3},  // a secret level outside the table leaves the level
    };
    for (const Case& c : cases) {
        SetUp();
        gamesettings.level = c.level;
        gamesettings.returnlevel = int16_t(c.returnlevel);
        gamesettings.secretlevel = int16_t(c.secretlevel);
        gameplayers[0].secretexit = uint8_t(c.secretexit);
        gameplayers[0].effectlock = 42;
        runlevelexitcountdowns();
        EXPECT_EQ(gamesettings.level, c.next) << "level " << c.level;
        EXPECT_EQ(gamesettings.startlevel, c.next);
        EXPECT_EQ(gamesettings.returnlevel, c.returnafter) << "level " << c.level;
        EXPECT_EQ(gameplayers[0].modeflags, MODE_EOL);
        EXPECT_EQ(gameplayers[0].effectlock, 0);
    }
}

TEST_F(WorldTic, TheEndOfLevelTimerEndsTheLevelAtTwo) {
    gameplayers[0].healthcopy = 100;
    gameplayers[0].endleveltimer = 133;
    gameplayers[0].endlevelnext = -1;
    gamesettings.level = 10;
    for (int32_t k = 0; k < 130; k++) runlevelexitcountdowns();
    EXPECT_EQ(gameplayers[0].quotenum, 102);
    EXPECT_EQ(gameplayers[0].modeflags, 0);
    runlevelexitcountdowns();
    EXPECT_EQ(gameplayers[0].endleveltimer, 2);
    EXPECT_EQ(gameplayers[0].modeflags, MODE_EOL);
    EXPECT_EQ(gamesettings.level, 0);
}

TEST_F(WorldTic, AQuitRelinksTheViewedAndTheMasterPlayer) {
    // Alone with computer players: player 0 (the master, viewed) quits.
    gamesettings.playercount = 3;
    localplayer = 2;
    nextplayer[0] = 1, nextplayer[1] = 2, nextplayer[2] = -1;
    storeinputs(1);
    inputfifo[0][0].actionbits = INPUT_QUIT;
    runworldtic();
    EXPECT_EQ(masterplayer, 1);
    EXPECT_EQ(viewplayer, 1);
    EXPECT_EQ(gamesettings.playercount, 2);

    // In a session, a client who quits leaves the connection list.
    SetUp();
    session(3);
    viewplayer = 1;
    storeinputs(1);
    inputfifo[0][1].actionbits = INPUT_QUIT;
    runworldtic();
    EXPECT_EQ(viewplayer, 2);
    EXPECT_EQ(nextplayer[0], 2);
    EXPECT_EQ(ktPlayerIDs[1], 0u);
    EXPECT_EQ(ktPresentCount, 2);
    EXPECT_EQ(networkplayers, 2);
}

TEST_F(WorldTic, OnlyALevelDemoEndsAtTheExitButtonOrAnotherPlayersQuit) {
    // A level demo (state 1) is closed; a continuous one (state 3) records on.
    for (int32_t state : {1, 3}) {
        SetUp();
        gamesettings.demostate = state;
        gameplayers[0].effectlock = 27;
        runlevelexitcountdowns();
        EXPECT_EQ(gameplayers[0].tintcount, 48);
        EXPECT_EQ(gamesettings.demostate, state == 1 ? 0 : 3) << "exit button, state " << state;

        SetUp();
        gamesettings.demostate = state;
        gamesettings.playercount = 2;
        nextplayer[0] = 1, nextplayer[1] = -1;
        storeinputs(1);
        inputfifo[0][1].actionbits = INPUT_QUIT;
        runworldtic();
        EXPECT_EQ(gamesettings.playercount, 1);
        EXPECT_EQ(gamesettings.demostate, state == 1 ? 0 : 3) << "quit, state " << state;
    }
}

TEST(WorldTicDeath, TheLocalPlayersQuitEndsTheProgramAndTheTic) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        resetplayerlist();
        gamesettings.playercount = 1;
        inputfifoend[0] = 1;
        inputfifo[0][0].actionbits = INPUT_QUIT;
        runworldtic();
        std::fprintf(stderr, "the tic went on\n");
        std::exit(3);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

TEST_F(WorldTic, APredictionThatMissesIsRunAgainFromTheConfirmedState) {
    session(2);
    gameplayers[0].x = 1000;
    gameplayers[0].ang = 100;
    gameplayers[0].sector = -1;  // no map: only turns are predicted
    resetprediction();
    inputfifoend[0] = 3;
    for (int32_t k = 0; k < 3; k++) inputfifo[k][0].turnspeed = 10;
    while (predictpos < inputfifoend[0]) predictionstep();
    EXPECT_EQ(predictedangs[2], 130);
    // The confirmed tic 0 turned the player elsewhere: prediction restarts there.
    inputfifopos = 1;
    gameplayers[0].ang = 500;
    checkprediction();
    EXPECT_EQ(predictpos, 3);
    EXPECT_EQ(prediction.ang, 520);
    EXPECT_EQ(predictedangs[2], 520);
    // A prediction that holds is left alone.
    gameplayers[0].ang = 510;  // what tic 0 predicted from 500
    inputfifopos = 1;
    predictedangs[0] = 510;
    checkprediction();
    EXPECT_EQ(prediction.ang, 520);
}

}  // namespace
