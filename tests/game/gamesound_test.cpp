// The game's sound bookkeeping over an in-memory voice layer, over the
// mixer on the silent row and on SDL's dummy audio, and the music start.
#include "game/gamesound.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "platform/cache.h"
#include "platform/groupfile.h"
#include "platform/util.h"
#include "sound/audioout.h"
#include "sound/fx.h"
#include "sound/music.h"
#include "sound/oggstream.h"
#include "sound/sounddrivers.h"
#include "sound/synth.h"
#include "tests/support/enginetables.h"
#include "tests/support/fakevoices.h"
#include "tests/support/groupwriter.h"
#include "tests/support/mapwriter.h"
#include "tests/support/midiwriter.h"
#include "tests/support/soundwriter.h"
#include "tests/support/support.h"
#include "world/viewstate.h"

namespace {

using support::fakevoices;

// One long room, 60000 by 8192; the viewed player stands near its west end, facing east.
class GameSound : public ::testing::Test {
protected:
    // Each test starts from the same globals, with sounds, voice lines and music switched on and
    // voices recorded in memory. The working directory is the temporary one, so the relative file
    // names used by the tests resolve there.
    void SetUp() override {
        ASSERT_TRUE(support::loadenginetables());
        ASSERT_TRUE(getcwd(savedcwd, sizeof savedcwd));
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        resetfilesystem();
        savedsettings = gamesettings;
        saveddevices = {FXDevice, MusicDevice, SoundToggle, VoiceToggle, MusicToggle, NumVoices};
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, 60000, 8192), -32768, 0);
        ASSERT_EQ(b.load(), 0);
        resetspritelists();
        std::memset(gameplayers, 0, sizeof gameplayers);
        std::memset(spritestates, 0, sizeof spritestates);
        resetviewstate();
        resetscripttables();
        gameplayers[0].x = 4096;
        gameplayers[0].y = 4096;
        gameplayers[0].z = -8192;
        gameplayers[0].sector = 0;
        localplayer = 0;
        viewplayer = 0;
        gamesettings.playercount = 1;
        gamesettings.Messages = 1;
        gamesettings.Out = 0;
        gamesettings.democamerasprite = -1;
        FXDevice = MusicDevice = 0;
        SoundToggle = VoiceToggle = MusicToggle = 1;
        resetgamesounds();
        support::installfakevoices();
    }
    // Undoes whatever a test left behind. An ASSERT returns from the test early and skips its own
    // shutdown calls, so the mixer may still be running here.
    void TearDown() override {
        resetgamesounds();
        support::removefakevoices();
        if (FX_Running) FX_Shutdown();
        MUSIC_Teardown();
        CD_ResetState();
        SD_ResetSelection();
        gamesettings = savedsettings;
        // The order must match the tuple built in SetUp: all six values are int32_t, so a swapped
        // pair would compile and restore the wrong settings.
        std::tie(FXDevice, MusicDevice, SoundToggle, VoiceToggle, MusicToggle, NumVoices) = saveddevices;
        std::memset(gameplayers, 0, sizeof gameplayers);
        std::memset(spritestates, 0, sizeof spritestates);
        resetviewstate();
        usermapname[0] = 0;
        resetscripttables();
        resetspritelists();
        resetfilesystem();
        EXPECT_EQ(chdir(savedcwd), 0);
    }

    // Sprites are put at the listener's height, z -8192, so the distance between them depends on x
    // and y alone.
    int32_t spriteat(int32_t x, int32_t y, int16_t tile = 100) {
        int32_t s = allocsprite(0, 0);
        EXPECT_GE(s, 0);
        sprites[s].x = x;
        sprites[s].y = y;
        sprites[s].z = -8192;
        sprites[s].picnum = tile;
        return s;
    }
    // A sound-effect sprite (tile 5) of the given radius.
    int32_t soundspriteat(int32_t x, int32_t y, int16_t hitag = 10000) {
        int32_t s = spriteat(x, y, 5);
        sprites[s].lotag = 20;
        sprites[s].hitag = hitag;
        return s;
    }
    // Needed by tests that load real sound files. The buffer is a fixture member because the cache
    // hands out memory inside it, which has to last until the sounds are shut down.
    void usecache() {
        cachememory.assign(1 << 20, 0);
        initcache(cachememory.data(), int32_t(cachememory.size()));
    }
    // Sound n from a WAV file of `frames` 8-bit samples at 11025 Hz.
    void definewav(int32_t n, const char* name, size_t frames) {
        std::vector<uint8_t> samples(frames);
        // A square wave that switches between 128 and 168 every 8 samples, so one period is 16
        // samples.
        for (size_t i = 0; i < frames; i++) samples[i] = uint8_t(128 + 40 * ((i / 8) % 2));
        ASSERT_TRUE(support::writefile(dir.file(name), support::wavfile(1, 11025, 8, samples)));
        std::snprintf(soundfilenames[n], SOUNDNAMELENGTH, "%s", name);
    }

    support::TempDir dir;
    char savedcwd[4096];
    settingsrecord savedsettings;
    std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t> saveddevices;
    std::vector<uint8_t> cachememory;
};

// Follows one voice through its whole life and checks the instance count, the voice count and the
// cache lock after each change.
TEST_F(GameSound, SoundIsStartedPlacedMovedAndStopped) {
    int32_t s = spriteat(6000, 4096);
    int32_t v = playspritesound(10, s);
    ASSERT_GT(v, 0);
    EXPECT_EQ(getsoundstat(10, 1), 1);
    EXPECT_EQ(getsoundstat(10, 2), 1);
    // The lock reads 199 while a sound is idle and rises by one per voice, so one voice gives 200
    // and its end must bring back 199.
    EXPECT_EQ(soundcache[10].lock, 200);
    EXPECT_TRUE(isspritesoundplaying(s, 10));
    EXPECT_TRUE(isspritesoundplaying(s, -1));
    EXPECT_FALSE(isspritesoundplaying(s, 11));
    // East of a listener facing east: near, so at the nearest distance step.
    ASSERT_EQ(fakevoices().size(), 1u);
    // The sprite is 6000 - 4096 = 1904 away, which is raised to the minimum of 6720; shifted right
    // by 6, that gives 105.
    EXPECT_EQ(fakevoices()[0].distance, 6720 >> 6);
    // Moved away, the voice follows; past the farthest distance it is retired.
    sprites[s].x = 4096 + 20000;
    updatesoundpositions();
    EXPECT_EQ(fakevoices()[0].distance, ApproxDistance3D(-20000, 0, 0) >> 6);
    // x becomes 44096, still inside the 60000-long room, so it is the distance that ends the voice
    // and not a position outside the map.
    sprites[s].x = 4096 + 40000;
    updatesoundpositions();
    EXPECT_TRUE(fakevoices().empty());
    EXPECT_EQ(getsoundstat(10, 1), 0);
    EXPECT_EQ(getsoundstat(10, 2), 0);
    EXPECT_EQ(soundcache[10].lock, 199);
    // Stopped on its sprite and by number.
    sprites[s].x = 6000;
    ASSERT_GT(playspritesound(10, s), 0);
    stopsoundonsprite(10, s);
    EXPECT_FALSE(isspritesoundplaying(s, 10));
    ASSERT_GT(playspritesound(10, s), 0);
    // The result tells whether anything was stopped: 0 for the playing sound, -1 once no instance
    // is left.
    EXPECT_EQ(stopsoundnumber(10), 0);
    EXPECT_EQ(stopsoundnumber(10), -1);
    EXPECT_TRUE(fakevoices().empty());
    EXPECT_EQ(soundcache[10].lock, 199);
}

// Two voices of one sound end in either order. The record of the ended voice has to go, and the
// one that is left must close up into slot 0, with sprite -1 marking slot 1 as free.
TEST_F(GameSound, EndedVoiceFreesItsOwnRecord) {
    struct Case {
        const char* name;
        bool samesprite;
        bool firstends;
    } cases[] = {
        {"two sprites, the first ends", false, true},
        {"two sprites, the second ends", false, false},
        {"one sound sprite, the first ends", true, true},
        {"one sound sprite, the second ends", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetgamesounds();
        support::installfakevoices();
        // The single-sprite cases need a sound sprite: on a plain sprite the second play would
        // replace the first voice and leave one instance instead of two.
        int32_t a = c.samesprite ? soundspriteat(5000, 4096) : spriteat(5000, 4096);
        int32_t b = c.samesprite ? a : spriteat(3000, 4096);
        int32_t va = playspritesound(10, a), vb = playspritesound(10, b);
        ASSERT_GT(va, 0);
        ASSERT_GT(vb, 0);
        ASSERT_EQ(getsoundstat(10, 1), 2);
        support::endfakevoice(c.firstends ? va : vb);
        ASSERT_EQ(getsoundstat(10, 1), 1);
        // If va ends first, the record of vb moves down from slot 1 to slot 0; if vb ends first,
        // va stays where it is.
        EXPECT_EQ(soundinstances[10][0].voice, c.firstends ? vb : va);
        EXPECT_EQ(soundinstances[10][0].sprite, c.firstends ? b : a);
        EXPECT_EQ(soundinstances[10][1].sprite, -1);
        EXPECT_EQ(getsoundstat(10, 2), 1);
        support::endfakevoice(c.firstends ? vb : va);
        EXPECT_EQ(getsoundstat(10, 1), 0);
        EXPECT_EQ(soundcache[10].lock, 199);
        resetspritelists();
    }
}

// Two sound sprites play the same sound and both are marked as playing. Ending the voice of b must
// clear only the mark of b, so the ended voice has to be matched to its sprite by handle and not
// by sound number.
TEST_F(GameSound, EndedVoiceClearsThePlayingMarkOfItsOwnSoundSprite) {
    int32_t a = soundspriteat(5000, 4096), b = soundspriteat(3000, 4096);
    soundspriteviews[a].playing = soundspriteviews[b].playing = 1;
    playspritesound(10, a);
    int32_t vb = playspritesound(10, b);
    support::endfakevoice(vb);
    EXPECT_EQ(soundspriteviews[a].playing, 1);
    EXPECT_EQ(soundspriteviews[b].playing, 0);
    // A sound without fall-off leaves the mark alone.
    soundflags[11] = SOUND_NOFALLOFF;
    support::endfakevoice(playspritesound(11, a));
    EXPECT_EQ(soundspriteviews[a].playing, 1);
}

// onsounddone gets a sound number and not a voice, so it must find out for itself which voices
// have ended. Calling it too early or twice may not lower a count or release a lock again.
TEST_F(GameSound, RepeatedReportOfAnEndedVoiceChangesNothing) {
    int32_t s = spriteat(5000, 4096);
    int32_t v = playspritesound(10, s);
    onsounddone(10);  // still playing: nothing ended
    EXPECT_EQ(getsoundstat(10, 1), 1);
    support::endfakevoice(v);
    onsounddone(10);  // as the world code does after stopping a voice itself
    EXPECT_EQ(getsoundstat(10, 1), 0);
    EXPECT_EQ(getsoundstat(10, 2), 0);
    EXPECT_EQ(soundcache[10].lock, 199);
    // An unpositioned voice counts as a voice only.
    int32_t g = playglobalsound(12);
    ASSERT_GT(g, 0);
    // A global sound has no place in the world and plays at 105, the same nearest step as 6720 >>
    // 6.
    EXPECT_EQ(fakevoices().back().distance, 105);
    EXPECT_EQ(getsoundstat(12, 0), 1);
    EXPECT_EQ(getsoundstat(12, 1), 0);
    onsounddone(12);
    EXPECT_EQ(getsoundstat(12, 2), 1);
    support::endfakevoice(g);
    onsounddone(12);
    EXPECT_EQ(getsoundstat(12, 2), 0);
    EXPECT_EQ(soundcache[12].lock, 199);
}

// Four positioned instances of a sound may play at once, but a looped sound gets just one. A play
// over the limit returns -1 and must leave the counts and the lock untouched.
TEST_F(GameSound, InstanceLimitsOfPositionedAndLoopedSounds) {
    for (int32_t i = 0; i < 4; i++) EXPECT_GT(playspritesound(10, soundspriteat(1000 + 500 * i, 2000)), 0);
    EXPECT_EQ(playspritesound(10, soundspriteat(4000, 2000)), -1);
    EXPECT_EQ(getsoundstat(10, 1), 4);
    // 199 plus four voices; the refused fifth play has not kept a lock.
    EXPECT_EQ(soundcache[10].lock, 203);
    soundflags[20] = SOUND_LOOP;
    EXPECT_GT(playspritesound(20, soundspriteat(1000, 3000)), 0);
    EXPECT_EQ(playspritesound(20, soundspriteat(2000, 3000)), -1);
    EXPECT_EQ(getsoundstat(20, 1), 1);
    EXPECT_EQ(soundcache[20].lock, 200);
    // A plain sprite's new voice replaces its own older one.
    int32_t s = spriteat(5000, 5000);
    int32_t first = playspritesound(30, s);
    int32_t second = playspritesound(30, s);
    // Handles grow with each play, so a larger one proves that a new voice was started and the old
    // one was not simply kept.
    EXPECT_GT(second, first);
    EXPECT_EQ(getsoundstat(30, 1), 1);
    EXPECT_EQ(soundinstances[30][0].voice, second);
}

// Sounds flagged SOUND_VOICE block each other even when their numbers differ: 41 is refused while
// 40 plays and accepted once 40 has been stopped.
TEST_F(GameSound, VoiceLinesPlayOneAtATime) {
    soundflags[40] = soundflags[41] = SOUND_VOICE;
    int32_t s = spriteat(5000, 4096);
    EXPECT_GT(playspritesound(40, s), 0);
    EXPECT_EQ(playspritesound(41, s), -1);
    stopsoundnumber(40);
    EXPECT_GT(playspritesound(41, s), 0);
    stopsoundnumber(41);
    VoiceToggle = 0;
    EXPECT_EQ(playspritesound(41, s), -1);
    // With voice lines switched off, the global play returns the sound number, not -1, although no
    // voice starts. A positive result here is therefore no proof of a voice handle.
    EXPECT_EQ(playglobalsound(41), 41);
    EXPECT_TRUE(fakevoices().empty());
}

// Sector lotag 2 puts the listener under water. Start and end pitch are equal in the first three
// sounds, which takes the random part out and leaves exact values to compare.
TEST_F(GameSound, UnderWaterLowersThePitch) {
    sectors[0].lotag = 2;
    soundpitchstart[10] = soundpitchend[10] = 300;
    soundpitchstart[9] = soundpitchend[9] = 100;
    soundflags[42] = SOUND_VOICE;
    soundpitchstart[42] = soundpitchend[42] = 50;
    int32_t s = spriteat(5000, 4096);
    ASSERT_GT(playspritesound(10, s), 0);
    // Sound 10 gets a flat -768 whatever its own pitch, since 300 - 1024 would be -724. Sound 9 is
    // lowered by 1024 from its own 100, and the voice line keeps its 50.
    EXPECT_EQ(fakevoices().back().pitch, -768);
    ASSERT_GT(playspritesound(9, s), 0);
    EXPECT_EQ(fakevoices().back().pitch, 100 - 1024);
    ASSERT_GT(playspritesound(42, s), 0);
    EXPECT_EQ(fakevoices().back().pitch, 50);
    sectors[0].lotag = 0;
    soundpitchstart[11] = 200;
    soundpitchend[11] = 100;
    // The range is given backwards, from 200 down to 100, and must still yield pitches from 100 up
    // to but not including 200. Repeated plays give the random choice a chance to leave that
    // range.
    for (int i = 0; i < 20; i++) {
        int32_t v = playspritesound(11, s);
        ASSERT_GT(v, 0);
        EXPECT_GE(fakevoices().back().pitch, 100);
        EXPECT_LT(fakevoices().back().pitch, 200);
    }
}

// Each case changes one condition, and both ways of playing a positioned sound must then return -1
// and start no voice. Sound 50 carries the parental flag, so the lock is tried on a sound it
// applies to.
TEST_F(GameSound, RefusedPlaysStartNothing) {
    int32_t s = spriteat(5000, 4096);
    soundflags[50] = SOUND_PARENTAL;
    struct Case {
        const char* name;
        int32_t sound;
        void (*set)();
    } cases[] = {
        {"negative sound", -1, [] {}},
        {"sound 450", 450, [] {}},
        {"sound device off", 10, [] { FXDevice = -1; }},
        {"sounds off", 10, [] { SoundToggle = 0; }},
        {"menu open", 10, [] { gameplayers[0].modeflags = MODE_MENU; }},
        {"level ending", 10, [] { gameplayers[0].endleveltimer = 40; }},
        {"parental lock", 50, [] { gamesettings.Out = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_EQ(playspritesound(c.sound, s), -1);
        EXPECT_EQ(playsoundat(c.sound, s, 0, 0, 0), -1);
        EXPECT_TRUE(fakevoices().empty());
        // Puts back every value a case may have changed; otherwise a later case could be refused
        // for the reason of an earlier one.
        FXDevice = 0;
        SoundToggle = 1;
        gameplayers[0].modeflags = 0;
        gameplayers[0].endleveltimer = 0;
        gamesettings.Out = 0;
    }
    EXPECT_EQ(playglobalsound(-1), -1);
    EXPECT_EQ(playglobalsound(450), -1);
    // Sprite numbers are checked too: -1 and MAXSPRITES lie just outside the range of valid
    // indexes.
    EXPECT_EQ(playspritesound(10, -1), -1);
    EXPECT_EQ(playspritesound(10, MAXSPRITES), -1);
    EXPECT_EQ(stopsoundnumber(-5), -1);
    EXPECT_EQ(getsoundstat(-5, 2), 0);
    onsounddone(450);
    EXPECT_TRUE(fakevoices().empty());
}

// A playing record may refer to a sprite that has since been freed, so the position update has to
// cope with it. The loop flag decides the outcome.
TEST_F(GameSound, SoundOfADeletedSpriteStaysOrEnds) {
    soundflags[21] = SOUND_LOOP;
    int32_t once = spriteat(5000, 4096), loop = spriteat(3000, 4096);
    int32_t v = playspritesound(10, once);
    ASSERT_GT(playspritesound(21, loop), 0);
    freesprite(once);
    freesprite(loop);
    updatesoundpositions();
    // The single sound finishes where it was; the loop would never end.
    EXPECT_EQ(getsoundstat(10, 1), 1);
    EXPECT_EQ(getsoundstat(21, 1), 0);
    ASSERT_EQ(fakevoices().size(), 1u);
    EXPECT_EQ(fakevoices()[0].handle, v);
}

// A hitag of -1 must not be taken for a radius that nothing can be inside: after an update the
// voice still plays and is counted as active.
TEST_F(GameSound, SoundSpriteOfRadiusMinusOneIsHeard) {
    int32_t s = soundspriteat(5000, 4096, -1);
    int32_t v = playspritesound(10, s);
    ASSERT_GT(v, 0);
    updatesoundpositions();
    EXPECT_EQ(activesoundcount, 1);
    EXPECT_EQ(getsoundstat(10, 1), 1);
    // A sound sprite is never dropped for distance.
    sprites[s].hitag = 0;
    sprites[s].x = 4096 + 40000;
    // The same 40000 units end the voice of a plain sprite, and here even a radius of 0 doesn't.
    updatesoundpositions();
    EXPECT_EQ(getsoundstat(10, 1), 1);
}

// The in-memory voices are removed first so that fetchsound goes to the file system. The failure
// must be reported to the player through quote 113, with the file name and sound number filled in.
TEST_F(GameSound, MissingSoundFileShowsAQuote) {
    support::removefakevoices();
    std::snprintf(soundfilenames[12], SOUNDNAMELENGTH, "nothere.voc");
    EXPECT_FALSE(fetchsound(12));
    EXPECT_STREQ(quotes[113], "Sound nothere.voc(#12) not found.");
    EXPECT_EQ(gameplayers[0].quotenum, 113);
    EXPECT_FALSE(fetchsound(-1));
    EXPECT_FALSE(fetchsound(450));
}

TEST_F(GameSound, MenuOpenSoundsCycle) {
    // Seventeen sounds in fixed order, then the first again, which shows the wrap. The callback
    // value of the newest voice carries the sound number.
    const int32_t expected[] = {17, 38, 200, 6, 69, 0, 1, 2, 3, 109, 156, 9, 13, 14, 213, 7, 219, 17};
    for (int32_t n : expected) {
        playmenuopensound();
        EXPECT_EQ(fakevoices().back().callbackvalue, n);
    }
}

// The setting is not the driver row itself: 1 selects row 0, the silent one, and the variable
// reads 0 once the mixer runs. With -1 the mixer stays off and the setting is kept.
TEST_F(GameSound, StartupFollowsTheDeviceSetting) {
    support::removefakevoices();
    FXDevice = 1;
    startupsound();
    EXPECT_EQ(FXDevice, 0);
    EXPECT_EQ(FX_Running, 1);
    EXPECT_EQ(SoundDriver_PCMIndex, 0);
    shutdownsound();
    EXPECT_EQ(FX_Running, 0);
    FXDevice = -1;
    startupsound();
    EXPECT_EQ(FX_Running, 0);
    EXPECT_EQ(FXDevice, -1);
    FXDevice = 100;
    // An unusable device ends the program with status 1. EXPECT_EXIT runs the call in a child
    // process, so the test's own state survives.
    EXPECT_EXIT(startupsound(), testing::ExitedWithCode(1), "Sound startup error: ");
}

// The mixer on the silent row: voices end only when the test mixes.
TEST_F(GameSound, SilentRowVoiceEndsAndFreesItsRecord) {
    support::removefakevoices();
    usecache();
    FXDevice = 1;
    startupsound();
    ASSERT_EQ(FX_Running, 1);
    definewav(10, "beep.wav", 600);
    int32_t s = spriteat(5000, 4096);
    int32_t v = playspritesound(10, s);
    ASSERT_GT(v, 0);
    EXPECT_EQ(MV_VoiceCount(), 1);
    // The 600 samples last about 54 ms. The limit of 200 rounds turns a voice that never ends into
    // a failed check instead of a hang.
    for (int i = 0; i < 200 && MV_VoiceCount() > 0; i++) MV_ServiceMix();
    EXPECT_EQ(MV_VoiceCount(), 0);
    EXPECT_EQ(getsoundstat(10, 1), 0);
    EXPECT_EQ(getsoundstat(10, 2), 0);
    EXPECT_EQ(soundcache[10].lock, 199);
    // Cached now: the next play reads no file.
    ASSERT_EQ(unlink(dir.file("beep.wav").c_str()), 0);
    ASSERT_GT(playspritesound(10, s), 0);
    EXPECT_GT(playglobalsound(10), 0);
    EXPECT_EQ(getsoundstat(10, 2), 2);
    // One voice on the sprite and one global voice hold two locks, 199 + 2. The shutdown has to
    // release both, although neither sound has played to its end.
    EXPECT_EQ(soundcache[10].lock, 201);
    shutdownsound();
    EXPECT_EQ(getsoundstat(10, 2), 0);
    EXPECT_EQ(soundcache[10].lock, 199);
}

// The mixer on the DirectSound layer over SDL's dummy audio, rendered by the
// test; the fill thread reports the ended voices.
TEST_F(GameSound, MixerOnDummyAudioReportsEndsFromTheFillThread) {
    support::removefakevoices();
    usecache();
    // Manual mode is set before startupsound, so the device is opened with the test, not an audio
    // callback, pulling the output.
    audiooutsetmanual(true, 44100, 2, 16);
    FXDevice = 0;
    startupsound();
    ASSERT_EQ(FX_Running, 1);
    EXPECT_EQ(SoundDriver_PCMIndex, 3);
    definewav(10, "long.wav", 40000);
    definewav(11, "short.wav", 400);
    int32_t s = soundspriteat(5000, 4096);
    int32_t longvoice = playspritesound(10, s);
    ASSERT_GT(longvoice, 0);
    ASSERT_GT(playspritesound(11, s), 0);
    std::vector<uint8_t> out(4096);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Each call takes 4096 bytes, which is 1024 stereo 16-bit frames. The short sound lasts about
    // 36 ms and the long one about 3.6 seconds, so only the short one should end. The yield lets
    // the fill thread run, and the deadline keeps a lost report from hanging the test.
    while (getsoundstat(11, 1) > 0 && std::chrono::steady_clock::now() < until) {
        audiooutrender(out.data(), int32_t(out.size()));
        std::this_thread::yield();
    }
    EXPECT_EQ(getsoundstat(11, 1), 0);
    EXPECT_EQ(getsoundstat(10, 1), 1);
    EXPECT_EQ(soundinstances[10][0].voice, longvoice);
    EXPECT_EQ(MV_IsVoiceActive(longvoice), 1);
    shutdownsound();
    EXPECT_EQ(getsoundstat(10, 1), 0);
    audiooutsetmanual(false);
}

std::vector<uint8_t> smallsong() {
    support::MidiTrack t;
    // With 480 ticks and 500000 microseconds to a quarter note, the single note sounds for half a
    // second.
    t.tempo(0, 500000).program(0, 0, 1).noteon(0, 0, 60).noteoff(480, 0, 60).end(480);
    return support::midifile(0, 480, {t});
}

// The song must start, pause and stop in both setups. A font path that doesn't exist forces the
// first round to do without a synthesizer; the second is skipped where none is available.
TEST_F(GameSound, MidiSongPlaysWithAndWithoutASynthesizer) {
    support::removefakevoices();
    audiooutsetmanual(true, 44100, 2, 16);
    ASSERT_TRUE(support::writefile(dir.file("song.mid"), smallsong()));
    static const char* const nofonts[] = {"/nonexistent/none.sf2"};
    for (bool synth : {false, true}) {
        SCOPED_TRACE(synth ? "with a synthesizer" : "without a synthesizer");
        if (synth && !synthavailable()) continue;
        synthsetsoundfonts(synth ? nullptr : nofonts, synth ? 0 : 1);
        startupmusic();
        EXPECT_GE(SoundDriver_MIDIIndex, 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(playmusicfile("song.mid"), 0);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Playing song: song.mid\n"), std::string::npos);
        EXPECT_EQ(MUSIC_IsSongPlaying(), 1);
        setmusicpaused(1);
        setmusicpaused(0);
        stopmusic();
        EXPECT_EQ(MUSIC_IsSongPlaying(), 0);
        shutdownmusic();
        // Tears the music down completely, so the next round picks its driver again with the other
        // font setting.
        MUSIC_Teardown();
    }
    synthsetsoundfonts(nullptr, 0);
    MusicToggle = 0;
    EXPECT_EQ(playmusicfile("song.mid"), -1);
    audiooutsetmanual(false);
}

// startupmusic returns no error to its caller: a driver that can't be started ends the program
// with status 255.
TEST_F(GameSound, FailedMusicStartEndsTheProgram) {
    MusicDevice = 2;  // an empty driver row
    EXPECT_EXIT(startupmusic(), testing::ExitedWithCode(255), "");
}

// A request for song.mid is met by an Ogg file of the same base name in an open group. It plays as
// a mixer voice, so the mixer has to be running before the music starts.
TEST_F(GameSound, OggInAGroupPlaysAsALoopThatOutlivesRetireAll) {
    support::removefakevoices();
    FXDevice = 1;
    startupsound();
    std::vector<int16_t> frames(22050 * 2);
    // One second of stereo sawtooth between -10000 and 9800.
    for (size_t i = 0; i < frames.size(); i++) frames[i] = int16_t((i % 100) * 200 - 10000);
    std::vector<uint8_t> ogg = support::oggvorbis(2, 22050, frames, 7);
    ASSERT_FALSE(ogg.empty());
    ASSERT_TRUE(support::writegroupfile(dir.file("music.grp"), {{"SONG.OGG", ogg}}));
    ASSERT_GE(opengroupfile("music.grp"), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(playmusicfile("song.mid"), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("OGG found: song.ogg\n"), std::string::npos);
    EXPECT_EQ(MV_VoiceCount(), 1);
    // Retiring the sound voices must spare the music voice, and so must pausing; only stopmusic
    // ends it.
    MV_RetireAllVoices();
    EXPECT_EQ(MV_VoiceCount(), 1);
    setmusicpaused(1);
    EXPECT_EQ(MV_VoiceCount(), 1);
    setmusicpaused(0);
    stopmusic();
    EXPECT_EQ(MV_VoiceCount(), 0);
    shutdownsound();
}

// An Ogg file in the music folder on disk takes another path than one in a group: it plays through
// the CD layer, so the mixer holds no voice. The request in capitals still finds the lower-case
// file.
TEST_F(GameSound, OggBesideTheSongOnDiskStreamsAsACdTrack) {
    support::removefakevoices();
    audiooutsetmanual(true, 44100, 2, 16);
    FXDevice = 0;
    startupsound();
    ASSERT_EQ(CDAudio_Init(), 0);
    ASSERT_EQ(mkdir(dir.file("music").c_str(), 0755), 0);
    std::vector<int16_t> frames(22050 * 2);
    for (size_t i = 0; i < frames.size(); i++) frames[i] = int16_t((i % 50) * 300 - 7000);
    ASSERT_TRUE(support::writefile(dir.file("music/song.ogg"), support::oggvorbis(2, 22050, frames, 3)));
    EXPECT_EQ(playmusicfile("SONG.MID"), 0);
    EXPECT_EQ(CD_IsPlaying(), 1);
    EXPECT_EQ(MV_VoiceCount(), 0);
    stopmusic();
    // The CD layer is closed before the sound system and manual mode is left last, the reverse of
    // the order in which they were set up.
    CDAudio_Shutdown();
    shutdownsound();
    audiooutsetmanual(false);
}

// While a user map is loaded, its base name in lower case is looked up under music/usermaps:
// maps/Mine.map leads to mine.ogg. Where no such file exists, the level's own song is used.
TEST_F(GameSound, UserMapMusicComesFromItsOwnFolder) {
    support::removefakevoices();
    ASSERT_EQ(mkdir(dir.file("music").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("music/usermaps").c_str(), 0755), 0);
    ASSERT_TRUE(support::writefile(dir.file("music/usermaps/mine.ogg"), std::string("not really ogg")));
    std::snprintf(usermapname, sizeof usermapname, "maps/Mine.map");
    testing::internal::CaptureStdout();
    playmusicfile("level1.mid");
    // The file is not real Ogg data, so only the name that was chosen is checked and not the
    // result of the play.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Playing song: mine.mid\n"), std::string::npos);
    std::snprintf(usermapname, sizeof usermapname, "maps/other.map");
    testing::internal::CaptureStdout();
    playmusicfile("level1.mid");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Playing song: level1.mid\n"), std::string::npos);
}

}  // namespace
