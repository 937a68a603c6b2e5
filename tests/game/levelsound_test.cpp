// The sounds of a level start: the precache loads the short sounds (on the
// first level only its five) and notes every length; a new game from the
// menus lets the skill's sound play out before the level start.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/menuentry.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "platform/groupfile.h"
#include "tests/game/samplegroup.h"
#include "tests/support/fakevoices.h"
#include "tests/support/groupwriter.h"
#include "tests/support/support.h"
#include "tools/sampledemo.h"

namespace {

using namespace worldtest;

constexpr int32_t SHORT = 440, LONG = 441;  // sounds the sample script leaves free
constexpr int32_t FIRSTLEVELSOUND = 17;     // one of the five the first level loads

class LevelSound : public SampleGroupTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SampleGroupTest::SetUp());
        ASSERT_TRUE(support::loadsamplegameheadless());
        savedtoggle = SoundToggle, saveddevice = FXDevice;
        std::memcpy(savednames, soundfilenames, sizeof savednames);
        resetgamesounds();
    }
    void TearDown() override {
        resetgamesounds();
        SoundToggle = savedtoggle, FXDevice = saveddevice;
        std::memcpy(soundfilenames, savednames, sizeof savednames);
        pendingskillsound = -1;
        SampleGroupTest::TearDown();
    }
    int32_t savedtoggle = 1, saveddevice = 0;
    char savednames[MAXSOUNDS][sizeof soundfilenames[0]];
};

TEST_F(LevelSound, ThePrecacheLoadsShortSoundsAndOnTheFirstLevelOnlyItsFive) {
    // Sounds of 12,287 and 12,288 bytes in a second group.
    ASSERT_TRUE(support::writegroupfile("extra.grp", {{"short.voc", std::vector<uint8_t>(12287, 0x80)},
                                                      {"long.voc", std::vector<uint8_t>(12288, 0x80)}}));
    ASSERT_GE(opengroupfile("extra.grp"), 0);
    ASSERT_EQ(soundfilenames[SHORT][0], 0);
    ASSERT_EQ(soundfilenames[LONG][0], 0);
    std::snprintf(soundfilenames[SHORT], sizeof soundfilenames[SHORT], "short.voc");
    std::snprintf(soundfilenames[LONG], sizeof soundfilenames[LONG], "long.voc");
    std::snprintf(soundfilenames[FIRSTLEVELSOUND], sizeof soundfilenames[FIRSTLEVELSOUND], "long.voc");
    struct Case {
        int32_t toggle, level;
        bool shortloaded, longloaded, firstlevelsoundloaded, lengths;
    } cases[] = {
        {1, 1, true, false, false, true},   // a later level: up to 12,287 bytes
        {1, 0, false, false, true, true},   // the first level: its five, whatever their size
        {0, 1, false, false, false, false}, // sound off: nothing
    };
    for (const Case& c : cases) {
        resetgamesounds();
        SoundToggle = c.toggle, FXDevice = 0;
        ASSERT_EQ(support::startsamplelevel(c.level, MODE_GAME), 0);
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", sound " << (c.toggle ? "on" : "off"));
        EXPECT_EQ(soundcache[SHORT].data != nullptr, c.shortloaded);
        EXPECT_EQ(soundcache[LONG].data != nullptr, c.longloaded);
        EXPECT_EQ(soundcache[FIRSTLEVELSOUND].data != nullptr, c.firstlevelsoundloaded);
        if (c.shortloaded) {
            EXPECT_EQ(soundcache[SHORT].lock, 199);  // evictable
            EXPECT_EQ(static_cast<const uint8_t*>(soundcache[SHORT].data)[12286], 0x80);
        }
        EXPECT_EQ(soundlengths[SHORT], c.lengths ? 12287 : 0);
        EXPECT_EQ(soundlengths[LONG], c.lengths ? 12288 : 0);
    }
    // Without a sound device nothing is loaded either.
    resetgamesounds();
    SoundToggle = 1, FXDevice = -1;
    ASSERT_EQ(support::startsamplelevel(1, MODE_GAME), 0);
    EXPECT_EQ(soundcache[SHORT].data, nullptr);
    EXPECT_EQ(soundlengths[SHORT], 0);
}

// The voice of the skill's sound ends after the clock has been read a few
// times; whether the new game had begun by then.
int32_t clockreads = 0;
bool endedbeforenewgame = false;
uint64_t skillsoundclock() {
    static uint64_t now = 0;
    if (++clockreads == 30 && !support::fakevoices().empty()) {
        endedbeforenewgame = gameplayers[0].mapzoom != 768;
        support::endfakevoice(support::fakevoices().front().handle);
    }
    return now++;
}

TEST_F(LevelSound, ANewGameFromTheMenusLetsTheSkillSoundPlayOut) {
    SoundToggle = 1, FXDevice = 0;
    // The sounds go to the voice layer, not to the world test's recorder.
    const gamesoundhooks* hooks = setgamesoundhooks(nullptr);
    support::installfakevoices();
    static const clocksource_t source = {skillsoundclock, support::sampledemofrequency, support::sampledemosleep};
    const clocksource_t* before = setclocksource(&source);
    resetclock();
    starttimer();
    clockreads = 0;
    endedbeforenewgame = false;
    gameplayers[0].mapzoom = 100;
    newgamerecord record{};
    record.level = 1;
    record.skill = 2;  // its sound is 195
    EXPECT_EQ(menustartgame(&record), 0);
    resetclock();
    setclocksource(before);
    for (const support::FakeVoice& v : support::fakevoices()) EXPECT_NE(v.callbackvalue, 195);
    EXPECT_GE(clockreads, 30);
    EXPECT_TRUE(endedbeforenewgame);
    EXPECT_EQ(pendingskillsound, -1);
    support::removefakevoices();
    setgamesoundhooks(hooks);
}

}  // namespace
