// The fixture of the level-end screen tests: one player at the end of a
// level of the first episode, the screens' palette hand-overs going to the
// test's display and their waits to the test's clock.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/palette.h"
#include "game/gamerecords.h"
#include "game/settings.h"
#include "online/playertable.h"
#include "online/session.h"
#include "platform/clock.h"
#include "platform/events.h"

namespace levelendtest {

inline int nogamma(float, float, float) { return 0; }
inline int noprogram() { return 0; }
inline void noinvalidate() {}
inline uint64_t milliseconds() { return 1000; }
inline void nosleep(uint32_t) {}

// The settings, the local player and the display and clock go back after
// each test.
class LevelEndTest : public ::testing::Test {
protected:
    // Call from SetUp under ASSERT_NO_FATAL_FAILURE.
    void start(const palettedisplay* display, const clocksource_t* source) {
        saved = gamesettings;
        std::memcpy(&savedplayer, &gameplayers[localplayer], sizeof savedplayer);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        initscancodemap();
        setpalettedisplay(display);
        before = setclocksource(source);
        resetclock();
        starttimer();
        networkplayers = 1;
        ktPlayerCount = 0;
        gamesettings.playercount = 1;
        gamesettings.returnlevel = 0;
        gamesettings.demostate = 0;
        gamesettings.episode = 0;
        gameplayers[localplayer].modeflags = MODE_EOL;
        flushtypedchars();
    }
    void TearDown() override {
        resetclock();
        setclocksource(before);
        setpalettedisplay(nullptr);
        flushtypedchars();
        SDL_Quit();
        gamesettings = saved;
        std::memcpy(&gameplayers[localplayer], &savedplayer, sizeof savedplayer);
    }
    settingsrecord saved;
    gameplayer savedplayer;
    const clocksource_t* before = nullptr;
};

}  // namespace levelendtest
