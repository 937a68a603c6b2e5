// The level-end screens run as the main loop runs them: what the opening
// clears, the black screen between an episode's ending and what follows, and
// the achievement report of a call that shows no screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/palette.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/levelend.h"
#include "game/settings.h"
#include "online/playertable.h"
#include "online/session.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "sound/mixer.h"
#include "tests/game/levelendtest.h"
#include "tests/support/keyevents.h"

namespace {

using namespace levelendtest;

void nopalette() {}
constexpr palettedisplay recorder = {nogamma, nopalette, noprogram, noinvalidate};

// A millisecond a read; every 400 reads a key is typed, so every wait ends.
// The reads also note whether the fading byte was held while the screens
// waited.
int32_t reads = 0;
bool sawfading = false;
uint64_t steppedcounter() {
    static uint64_t now = 0;
    sawfading |= fading != 0;
    if (++reads % 400 == 0) support::presskey(SDLK_x);
    return now++;
}

class LevelEndPath : public LevelEndTest {
protected:
    void SetUp() override {
        static const clocksource_t source = {steppedcounter, milliseconds, nosleep};
        ASSERT_NO_FATAL_FAILURE(start(&recorder, &source));
        gamesettings.Out = 1;  // the parental lock skips the animations
        gamesettings.lastlevel = 1;
        sawfading = false;
        reads = 0;
    }
    void TearDown() override {
        MV_SetReverbVolume(0);
        clearscreentilequeue();
        LevelEndTest::TearDown();
    }
};

TEST_F(LevelEndPath, TheOpeningEmptiesTheScreenTileQueueAndTurnsTheEchoOff) {
    screentilequeuehead = 3, screentilequeuetail = 9;
    MV_SetReverbVolume(200);
    ASSERT_NE(MV_ReverbLevel.load(), 0);
    showlevelendscreens(1);
    EXPECT_EQ(screentilequeuehead, 0);
    EXPECT_EQ(screentilequeuetail, 0);
    EXPECT_EQ(MV_ReverbLevel.load(), 0);
}

TEST_F(LevelEndPath, AfterAnEndingTheScreenGoesBlackWithTheFadingByteSet) {
    // The second episode's ending, then the bonus screen; in the software
    // modes the screen goes black and the fading byte is held over a short
    // wait, then cleared again.
    const int32_t savedmode = rendermode;
    rendermode = 0;
    gamesettings.episode = 1;
    gamesettings.episodeended = 1;
    showlevelendscreens(0);
    EXPECT_TRUE(sawfading);
    EXPECT_EQ(fading, 0);
    rendermode = savedmode;
}

TEST_F(LevelEndPath, ACallWithoutScreensStillReportsTheLevelEnd) {
    // Alone, argument 1: only the opening runs, but the level end is reported
    // (a first level inside three minutes unlocks an achievement); a demo
    // being played reports nothing.
    gameplayers[localplayer].ticcounter = 1560;
    for (int32_t demostate : {0, 2}) {
        gamesettings.demostate = demostate;
        testing::internal::CaptureStdout();
        showlevelendscreens(1);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("UnlockAchievement") != std::string::npos, demostate == 0) << out;
    }
}

}  // namespace
