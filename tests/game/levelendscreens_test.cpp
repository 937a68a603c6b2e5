// The level-end screens as the main loop shows them: the first episode's
// ending in its own palette at the brightness setting, and the bonus screen
// that a mouse button moves on as a key does.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/palette.h"
#include "game/gamerecords.h"
#include "game/levelend.h"
#include "game/levelsetup.h"
#include "game/settings.h"
#include "online/playertable.h"
#include "online/session.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "tests/support/keyevents.h"

namespace {

// What the screens give the display: the brightness and the first colour of
// the palette behind each hand-over.
struct sent {
    int32_t brightness;
    uint8_t red;
};
std::vector<sent> sentpalettes;
int nogamma(float, float, float) { return 0; }
void recordpalette() { sentpalettes.push_back({brightness, currentpalette[1][0]}); }
int noprogram() { return 0; }
void noinvalidate() {}
constexpr palettedisplay recorder = {nogamma, recordpalette, noprogram, noinvalidate};

// The clock moves a millisecond a read; every so many reads the player
// presses a mouse button or a key, whichever the case uses.
bool clickmouse = false;
int32_t reads = 0;
uint64_t steppedcounter() {
    static uint64_t now = 0;
    if (++reads % 400 == 0) {
        // Past the bound keys end any screen that waits on.
        if (clickmouse && reads <= 40000) {
            SDL_Event e{};
            e.type = SDL_MOUSEBUTTONDOWN;
            e.button.type = SDL_MOUSEBUTTONDOWN;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = SDL_PRESSED;
            SDL_PushEvent(&e);
            e.type = e.button.type = SDL_MOUSEBUTTONUP;
            e.button.state = SDL_RELEASED;
            SDL_PushEvent(&e);
        } else {
            support::presskey(SDLK_x);
        }
    }
    return now++;
}
uint64_t milliseconds() { return 1000; }
void nosleep(uint32_t) {}

class LevelEndScreens : public ::testing::Test {
protected:
    void SetUp() override {
        saved = gamesettings;
        std::memcpy(&savedplayer, &gameplayers[localplayer], sizeof savedplayer);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        initscancodemap();
        setpalettedisplay(&recorder);
        static const clocksource_t source = {steppedcounter, milliseconds, nosleep};
        before = setclocksource(&source);
        resetclock();
        starttimer();
        networkplayers = 1;
        ktPlayerCount = 0;
        gamesettings.playercount = 1;
        gamesettings.Out = 0;
        gamesettings.returnlevel = 0;
        gamesettings.demostate = 0;
        gamesettings.episode = 0;
        gamesettings.lastlevel = 2;
        gameplayers[localplayer].modeflags = MODE_EOL;
        sentpalettes.clear();
        reads = 0;
        flushtypedchars();
        MOUSE_ClearButtons();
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

TEST_F(LevelEndScreens, TheFirstEpisodesEndingShowsTheEndScreenPaletteAtTheBrightnessSetting) {
    clickmouse = false;
    gamesettings.episodeended = 1;
    gamesettings.ScreenGamma = 24;  // brightness 6
    std::memset(endscreenpalette, 0x21, sizeof endscreenpalette);
    showlevelendscreens(0);
    bool shown = false;
    for (const sent& s : sentpalettes) shown |= s.red == 0x21 * 4 && s.brightness == 6;
    EXPECT_TRUE(shown);
}

TEST_F(LevelEndScreens, AMouseButtonMovesTheBonusScreenOnAsAKeyDoes) {
    // The first click shows every value at once, the second starts the
    // leaving phase; nothing is typed.
    clickmouse = true;
    gamesettings.episodeended = 0;
    showlevelendscreens(0);
    EXPECT_LT(reads, 40000);
    EXPECT_EQ(MOUSE_GetButtons(), 0u);
}

}  // namespace
