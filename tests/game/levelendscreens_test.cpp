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
#include "tests/game/levelendtest.h"
#include "tests/support/keyevents.h"

namespace {

using namespace levelendtest;

// What the screens give the display: the brightness and the first colour of
// the palette behind each hand-over.
struct sent {
    int32_t brightness;
    uint8_t red;
};
std::vector<sent> sentpalettes;
void recordpalette() { sentpalettes.push_back({brightness, currentpalette[1][0]}); }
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

class LevelEndScreens : public LevelEndTest {
protected:
    void SetUp() override {
        static const clocksource_t source = {steppedcounter, milliseconds, nosleep};
        ASSERT_NO_FATAL_FAILURE(start(&recorder, &source));
        gamesettings.Out = 0;
        gamesettings.lastlevel = 2;
        sentpalettes.clear();
        reads = 0;
        MOUSE_ClearButtons();
    }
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
