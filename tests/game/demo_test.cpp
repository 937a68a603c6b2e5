// Demos: scripted tics on the sample level recorded and played back give the
// same world tic by tic at any frame rate; blocks never split a tic; segment
// counts are patched where they stand; bad headers are refused.
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "game/demo.h"
#include "game/gamesound.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "platform/blockstream.h"
#include "platform/cache.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/groupfile.h"
#include "sound/audioout.h"
#include "sound/fx.h"
#include "tests/game/storedworld.h"
#include "tests/support/pictures.h"
#include "tests/support/soundwriter.h"
#include "tests/support/keyevents.h"
#include "tests/support/support.h"
#include "tests/world/worldtest.h"
#include "tools/sampledata.h"
#include "world/items.h"
#include "world/viewstate.h"

namespace {

using namespace worldtest;

constexpr int32_t ROOM = 0, YARD = 3;

class Demo : public StoredWorldTest {
protected:
    void TearDown() override {
        closedemos();
        StoredWorldTest::TearDown();
    }

    // The sample level with the player in the room and a door in the yard.
    void startlevel() {
        // Every table from fresh, as at the start of the recording.
        WorldTest::TearDown();
        WorldTest::SetUp();
        support::MapData map = support::samplemap();
        map.sectors[YARD].ceilingheight = map.sectors[YARD].floorheight;
        map.sectors[YARD].lotag = 20;
        map.sectors[YARD].usertag = 256;
        spriterecord s{};
        s.x = 1024, s.y = 2048, s.z = 0, s.picnum = 1405, s.sector = ROOM, s.status = STAT_PLAYER;
        s.scalex = s.scaley = 32;
        s.cstat = SPRITE_BLOCKING;
        s.usertag = 100;  // health
        s.clipdist = 64;
        map.sprites.push_back(s);
        ASSERT_EQ(support::loadmapbytes(support::encodemap(map, 7)), 0);
        const int32_t player = int32_t(map.sprites.size()) - 1;
        gameplayer& p = gameplayers[0];
        p.playersprite = int16_t(player);
        sprites[player].parent = int16_t(player);
        p.sector = ROOM;
        p.x = 1024, p.y = 2048, p.z = -6144;
        p.healthcopy = 100;
        randomstate = 4242;
        clearinputfifo();
        resetticstate();
        gameclock = 0;
        worldclock = 0;
        worldticcount = 0;
    }

    // The input of tic t: walk, turn, use the door now and then.
    static playerticinput scripted(int32_t t) {
        playerticinput in{};
        in.movex = int16_t((t % 40) < 20 ? 600 : -300);
        in.movey = int16_t((t % 30) - 15) * 20;
        in.turnspeed = int8_t((t % 17) - 8);
        in.lookspeed = int8_t((t % 9) - 4);
        in.actionbits = (t % 50 == 5 ? 1u << 29 : 0u) | (t % 7 == 0 ? 1u : 0u);
        return in;
    }
};

TEST_F(Demo, PlaybackRepeatsTheRecordedWorldTicByTicAtAnyFrameRate) {
    constexpr int32_t TICS = 300;
    startlevel();
    gamesettings.demostate = 1;
    opendemorecording();
    std::vector<uint64_t> recorded;
    for (int32_t t = 0; t < TICS; t++) {
        inputfifo[inputfifoslot(inputfifoend[0])][0] = scripted(t);
        inputfifoend[0]++;
        runpendingtics();
        recorded.push_back(support::worldhash());
    }
    ASSERT_EQ(worldclock, 4 * TICS);
    // The inputs moved the player.
    EXPECT_NE(std::make_pair(gameplayers[0].x, gameplayers[0].y), std::make_pair(1024, 2048));
    closedemorecording();
    EXPECT_EQ(gamesettings.demostate, 0);
    EXPECT_NE(recorded.front(), recorded.back());
    for (int32_t frames : {1, 3}) {
        startlevel();
        ASSERT_TRUE(opendemofile("demo1.dmo"));
        std::vector<uint64_t> played;
        int32_t frame = 0, r = 1;
        while (r == 1 && frame < TICS * frames + 10) {
            // The clock of frame n: 4 ticks per tic, spread over the frames.
            frame++;
            gameclock = 4 * frame / frames;
            const int32_t before = worldclock;
            r = playdemoframe();
            ASSERT_LE(worldclock - before, 4);
            if (worldclock != before) played.push_back(support::worldhash());
        }
        EXPECT_EQ(r, 0);
        EXPECT_EQ(played, recorded) << frames << " frames per tic";
    }
}

// A demo recorded with the mixer running (rendered by the test, its voices
// ending by its own clock as the fill thread reports them) plays back on the
// silent sound row, where voices never end, to the same world tic by tic: a
// sound sprite's playing mark is this machine's, not the world's.
TEST_F(Demo, ARecordingWithRealMixingPlaysBackOnTheSilentRowToTheSameWorld) {
    constexpr int32_t TICS = 240;
    const auto saved = std::make_tuple(FXDevice, SoundToggle, AmbienceToggle, NumVoices);
    std::vector<uint8_t> samples(600);  // a blip of 54 ms at 11025 Hz
    for (size_t i = 0; i < samples.size(); i++) samples[i] = uint8_t(128 + 40 * ((i / 8) % 2));
    ASSERT_TRUE(support::writefile(dir.file("blip.wav"), support::wavfile(1, 11025, 8, samples)));
    SoundToggle = AmbienceToggle = 1;
    NumVoices = 8;
    auto level = [&] {
        startlevel();
        setgamesoundhooks(nullptr);
        std::snprintf(soundfilenames[10], SOUNDNAMELENGTH, "%s", "blip.wav");
        soundflags[10] = 2;  // an ambient sound of a sound sprite
        const int32_t s = allocsprite(ROOM, STAT_AMBIENT);
        sprites[s] = spriterecord{};
        sprites[s].x = 1200, sprites[s].y = 2048, sprites[s].z = -4096;
        sprites[s].picnum = 5, sprites[s].sector = ROOM, sprites[s].status = STAT_AMBIENT;
        sprites[s].lotag = 10, sprites[s].hitag = 30000;
        resetspriteview(s);
    };

    audiooutsetmanual(true, 44100, 2, 16);
    FXDevice = 0;  // the mixer over SDL's audio, pulled by the test
    startupsound();
    ASSERT_EQ(FX_Running, 1);
    level();
    gamesettings.demostate = 1;
    opendemorecording();
    std::vector<uint64_t> recorded;
    std::vector<uint8_t> out(5880);  // a tic of 44.1 kHz stereo
    int32_t restarts = 0;
    for (int32_t t = 0; t < TICS; t++) {
        inputfifo[inputfifoslot(inputfifoend[0])][0] = scripted(t);
        inputfifoend[0]++;
        // The bookkeeping is read as it stands: asking for it would take in
        // the ended voices at the test's moment, not the game's.
        const int32_t voices = soundcache[10].voices;
        runpendingtics();
        restarts += soundcache[10].voices > voices;
        audiooutrender(out.data(), int32_t(out.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        recorded.push_back(support::worldhash());
    }
    closedemorecording();
    shutdownsound();
    audiooutsetmanual(false);
    EXPECT_GT(restarts, 1) << "the blip ended and played again";

    FXDevice = 1;  // the silent row
    startupsound();
    level();
    ASSERT_TRUE(opendemofile("demo1.dmo"));
    std::vector<uint64_t> played;
    int32_t frame = 0, r = 1;
    while (r == 1 && frame < TICS + 10) {
        frame++;
        gameclock = 4 * frame;
        const int32_t before = worldclock;
        r = playdemoframe();
        if (worldclock != before) played.push_back(support::worldhash());
    }
    shutdownsound();
    std::tie(FXDevice, SoundToggle, AmbienceToggle, NumVoices) = saved;
    soundflags[10] = 0;
    soundfilenames[10][0] = 0;
    EXPECT_EQ(played, recorded);
}

// Reads the demo's header and its blocks; the tic count of each block.
std::vector<int32_t> blocktics(int32_t players, int32_t tics) {
    std::vector<int32_t> out;
    const int32_t handle = grpopen("demo1.dmo", 0);
    EXPECT_GE(handle, 0);
    demoheader h{};
    EXPECT_EQ(readdemoheader(handle, &h, true, nullptr, 0), 0);
    EXPECT_EQ(h.players, players);
    EXPECT_EQ(h.recordcount, players * tics);
    std::vector<uint8_t> buffer(size_t(DEMOBUFFERRECORDS) * 12);
    for (int32_t left = tics; left > 0;) {
        const int32_t n = left < DEMOBUFFERRECORDS / players ? left : DEMOBUFFERRECORDS / players;
        EXPECT_EQ(readcompressedgroup(buffer.data(), 12 * players, n, handle), n);
        out.push_back(n);
        left -= n;
    }
    grpclose(handle);
    return out;
}

TEST_F(Demo, BlocksHoldWholeTicsOfEveryPlayerAndNeverOverrun) {
    struct Case {
        int32_t players, tics;
        std::vector<int32_t> blocks;
    } cases[] = {{3, 1000, {840, 160}}, {11, 300, {229, 71}}, {16, 200, {157, 43}}, {1, 2520, {2520}}};
    for (const Case& c : cases) {
        gamesettings.playercount = c.players;
        gamesettings.demostate = 1;
        opendemorecording();
        for (int32_t t = 0; t < c.tics; t++) {
            for (int32_t p = 0; p < c.players; p++) currentinput[p] = scripted(t + p);
            recorddemotic();
            ASSERT_LE(demobufferedrecords(), DEMOBUFFERRECORDS);
        }
        closedemorecording();
        EXPECT_EQ(blocktics(c.players, c.tics), c.blocks) << c.players << " players";
    }
    gamesettings.playercount = 1;
}

TEST_F(Demo, EachSegmentsCountIsPatchedAtItsOwnCountField) {
    gamesettings.playercount = 2;
    gamesettings.demostate = 3;
    opendemorecording();
    for (int32_t t = 0; t < 10; t++) recorddemotic();
    gamesettings.segmentnewgame = 1;
    writedemosegmentheader();
    for (int32_t t = 0; t < 5; t++) recorddemotic();
    closedemorecording();
    EXPECT_NE(access("demo1.dmo.new", F_OK), 0);
    const std::vector<uint8_t> file = support::readfile("demo1.dmo");
    ASSERT_GT(file.size(), size_t(DEMOHEADERBYTES + 24));
    auto get32 = [&](size_t at) { return int32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24); };
    EXPECT_EQ(get32(0), 20);
    // The second segment's header follows the first segment's block.
    const int32_t handle = grpopen("demo1.dmo", 0);
    demoheader h{};
    ASSERT_EQ(readdemoheader(handle, &h, true, nullptr, 0), 0);
    std::vector<uint8_t> buffer(24 * 10);
    ASSERT_EQ(readcompressedgroup(buffer.data(), 24, 10, handle), 10);
    ASSERT_EQ(readdemoheader(handle, &h, false, nullptr, 0), 0);
    EXPECT_EQ(h.recordcount, 10);
    EXPECT_EQ(h.version, 1);  // the "new game" byte
    ASSERT_EQ(readcompressedgroup(buffer.data(), 24, 5, handle), 5);
    uint8_t extra;
    EXPECT_EQ(grpread(handle, &extra, 1), 0);
    grpclose(handle);
    gamesettings.playercount = 1;
}

TEST_F(Demo, BadHeadersAreRefused) {
    gamesettings.demostate = 1;
    opendemorecording();
    closedemorecording();
    const std::vector<uint8_t> good = support::readfile("demo1.dmo");
    ASSERT_EQ(good.size(), size_t(DEMOHEADERBYTES + 12));
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
        size_t cut;
    } cases[] = {
        {"other edition", 4, {130}, 0},
        {"unknown version", 4, {7}, 0},
        {"no players", 10, {0, 0}, 0},
        {"17 players", 10, {17, 0}, 0},
        {"episode", 5, {4}, 0},
        {"level", 6, {11}, 0},
        {"skill", 7, {5}, 0},
        {"negative count", 0, {0, 0, 0, 0x80}, 0},
        {"map outside", 546, {'.', '.', '/', 'x', 0}, 0},
        {"short header", 0, {}, 400},
        {"short preferences", 0, {}, DEMOHEADERBYTES + 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + long(c.at));
        if (c.cut) bytes.resize(c.cut);
        support::writefile("demo1.dmo", bytes);
        EXPECT_FALSE(opendemofile("demo1.dmo")) << c.what;
    }
    support::writefile("demo1.dmo", good);
    EXPECT_TRUE(opendemofile("demo1.dmo"));
    // A count that promises a block the file does not hold abandons the demo.
    std::vector<uint8_t> promise = good;
    promise[0] = 12;
    support::writefile("demo1.dmo", promise);
    ASSERT_TRUE(opendemofile("demo1.dmo"));
    gameclock = 400;
    EXPECT_EQ(playdemoframe(), -1);
    EXPECT_EQ(playdemoframe(), 0);
}

TEST_F(Demo, AFailedCreateRecordsNothing) {
    ASSERT_EQ(mkdir("demo1.dmo.new", 0700), 0);
    gamesettings.demostate = 1;
    opendemorecording();
    for (int32_t t = 0; t < 3000; t++) recorddemotic();
    EXPECT_EQ(demobufferedrecords(), 0);
    closedemorecording();
    EXPECT_EQ(gamesettings.demostate, 0);
    EXPECT_NE(access("demo1.dmo", F_OK), 0);
    rmdir("demo1.dmo.new");
}

// Seeds of the demo reader's fuzz target (run by tests/fuzz/make_seeds.py
// with --gtest_filter='*WritesFuzzSeeds').
std::vector<int32_t> fadelevels;
int32_t menuopens = 0;

TEST_F(Demo, WithoutDemosTheTitleFadesInAndTheMenusAreAskedToOpen) {
    fadelevels.clear();
    menuopens = 0;
    setpalettefadestep([](int32_t level) { fadelevels.push_back(level); });
    attractmenuopen = [] {
        // The third request: the player starts a game from the menu.
        if (++menuopens == 3) gameplayers[localplayer].modeflags = MODE_GAME;
    };
    tickready = 0;
    gamesettings.demostate = 0;
    gamesettings.levelratingbits = 0x0b;  // the categories of the game just played
    demonumber = 0;
    const uint8_t keptlock = soundcache[10].lock;
    soundcache[10].lock = 200;  // a sound pinned while it plays
    EXPECT_EQ(playdemoloop(), 0);
    EXPECT_EQ(soundcache[10].lock, 199);  // all sounds stopped for the menus
    soundcache[10].lock = keptlock;
    EXPECT_EQ(gamesettings.levelratingbits, 0xb0);  // kept aside for the next game
    attractmenuopen = nullptr;
    setpalettefadestep(nullptr);
    std::vector<int32_t> expected;
    for (int32_t level = 0; level < 64; level += 7) expected.push_back(level);
    for (int32_t level = 63; level >= 0; level -= 7) expected.push_back(level);
    EXPECT_EQ(fadelevels, expected);
    EXPECT_EQ(menuopens, 3);
    EXPECT_EQ(gamesettings.demostate, 0);
}

// The size of the fade record when the menus are first asked to open.
size_t fadesatfirstopen = 0;

TEST_F(Demo, TheTitlePauseRunsOnItsOwnUntilAKeyIsTyped) {
    setpalettefadestep([](int32_t level) { fadelevels.push_back(level); });
    attractmenuopen = [] {
        if (fadesatfirstopen == 0) fadesatfirstopen = fadelevels.size();
        gameplayers[localplayer].modeflags = MODE_GAME;
    };
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    initscancodemap();
    // A title pass fades out and in (10 levels each), then its pause of
    // 100 ticks runs down 4 a pass. Left alone, the menus open only on the
    // next title, after its fade out; a typed key opens them at once.
    for (bool typed : {false, true}) {
        fadelevels.clear();
        fadesatfirstopen = 0;
        KEYBOARD_FlushTyped();
        if (typed) {
            ASSERT_TRUE(support::pushkey(SDLK_x, true, 'x'));
            pumpevents();
            ASSERT_TRUE(KEYBOARD_CharWaiting());
        }
        tickready = 0;
        gamesettings.demostate = 4;
        gameplayers[localplayer].modeflags = 0;
        demonumber = 0;
        setpausebudget(100);
        EXPECT_EQ(playdemoloop(), 0);
        EXPECT_EQ(fadesatfirstopen, typed ? 20u : 30u) << (typed ? "typed" : "left alone");
    }
    SDL_Quit();
    attractmenuopen = nullptr;
    setpalettefadestep(nullptr);
    setpausebudget(0);
}

TEST_F(Demo, DISABLED_WritesFuzzSeeds) {
    const std::string root = KOVO_SOURCE_DIR;
    struct Seed {
        const char* name;
        int32_t players, state, tics;
    } seeds[] = {{"alone", 1, 1, 60}, {"three", 3, 1, 900}, {"segments", 2, 3, 20}};
    for (const Seed& s : seeds) {
        gamesettings.playercount = s.players;
        gamesettings.demostate = s.state;
        opendemorecording();
        for (int32_t t = 0; t < s.tics; t++) {
            for (int32_t p = 0; p < s.players; p++) currentinput[p] = scripted(t + p);
            recorddemotic();
            if (s.state == 3 && t == s.tics / 2) writedemosegmentheader();
        }
        closedemorecording();
        support::writefuzzseed(root, "demofile", s.name, support::readfile("demo1.dmo"));
    }
    gamesettings.playercount = 1;
}

}  // namespace
