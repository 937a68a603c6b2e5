// Two machines given the same inputs step the same world whatever is their
// own: the local and the viewed player, the Messages setting, the parental
// lock, whether the demo is recorded or played, and when the sound device
// ends its voices. Each machine runs in a process of its own (the world
// tables are global) and hands its per-tic world hashes back through a pipe.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/scriptcompiler.h"
#include "game/settings.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "tests/support/fakevoices.h"
#include "tests/support/soundwriter.h"
#include "tests/support/support.h"
#include "tests/world/playertest.h"
#include "world/bots.h"
#include "world/switches.h"
#include "world/transporters.h"

namespace worldtest {
namespace {

// What is each machine's own.
struct machine {
    int32_t local, view;
    int32_t messages, out;
    int32_t demostate;   // 2 plays the demo back, 1 records it
    uint32_t voiceseed;  // 0: voices never end (the silent row); else the seed of the tics they end at
};

// What the scenario did on a machine, for the checks that it ran at all.
struct facts {
    int32_t lightbroken = 0, explosiontriggered = 0, floordropped = 0;
    int32_t glass = 0;  // pieces owned by the rocket's shooter, summed over the tics
    int32_t cameraheld = 0, flashed = 0, ambientplayed = 0, voicesended = 0, quotes = 0, botsmoved = 0;
    int32_t voicesstarted = 0;
};

constexpr int32_t TICS = 1200;
constexpr int16_t HALL = 0, BOSS = 1, DROP = 2;
constexpr int16_t EXPLOSIONTAG = 7, DROPTAG = 9, BOLTTAG = 5;
constexpr int32_t SWITCHWALL = 1, SCREENWALL = 0;

class MachineLocalTest : public PlayerTest {
protected:
    static spriterecord& effector(support::MapBuilder& b, int16_t sector, int32_t x, int32_t y, int32_t z,
                                  int16_t kind, int16_t hitag) {
        spriterecord& s = b.sprite(b.addsprite(sector, x, y, z, 1, 0));
        s.lotag = kind;
        s.hitag = hitag;
        return s;
    }

    // The scenario on this machine: a hall under a ceiling light with a
    // screen wall, a switch, a demo camera, a lightning storm, an explosion
    // trigger and two sound sprites; a boss sector with its neighbour and a
    // dropping floor apart. Player 0 walks a fixed round, a rocket of his
    // flies into the light, the boss takes five hits and player 0 presses
    // the switch; players 1 and 2 are computer players. Returns the hash
    // after each tic.
    std::vector<uint64_t> run(const machine& m, facts* out) {
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, 8192, 8192), -16384, 0);
        b.addsector(support::MapBuilder::box(20000, 0, 22048, 2048), -16384, 0);
        b.addsector(support::MapBuilder::box(30000, 0, 32048, 2048), -16384, 0);
        b.addsector(support::MapBuilder::box(22048, 0, 24096, 2048), -16384, 0);  // beside the boss
        b.joinall();
        b.sector(HALL).ceilingpic = 122;  // a light
        b.wall(HALL, SCREENWALL).picnum = 1289;
        b.wall(HALL, SWITCHWALL).picnum = 132;
        b.wall(HALL, SWITCHWALL).lotag = DROPTAG;
        effector(b, HALL, 7000, 7000, -8192, 27, 10000);
        effector(b, HALL, 4096, 7000, -12000, 28, BOLTTAG);
        for (int32_t k = 0; k < 3; k++) b.sprite(b.addsprite(HALL, 1500 + 2500 * k, 6000, 0, 4890)).hitag = BOLTTAG;
        effector(b, HALL, 1000, 7000, 0, 19, EXPLOSIONTAG).vely = 1;
        effector(b, BOSS, 21000, 1000, 0, 5, 0).usertag = 100;
        effector(b, DROP, 31000, 1000, -4096, 21, DROPTAG).vely = 4;
        b.sector(DROP).lotag = 28;  // an activator there drops the floor
        b.sprite(b.addsprite(DROP, 31500, 1000, 0, 2)).lotag = DROPTAG;
        spriterecord& ambient = b.sprite(b.addsprite(HALL, 4096, 4096, -4096, 5, 0));
        ambient.lotag = 30, ambient.hitag = 20000;
        spriterecord& random = b.sprite(b.addsprite(HALL, 4096, 2000, -4096, 5, 0));
        random.lotag = 40, random.hitag = 2;
        EXPECT_EQ(b.load(), 0);

        gamesettings.playercount = 3;
        gamesettings.gametype = 0;
        gamesettings.Messages = m.messages;
        gamesettings.Out = m.out;
        gamesettings.demostate = m.demostate;
        gamesettings.democamerasprite = -1;
        gamesettings.timelimit = 0;
        defaultviewshade = 5;  // the lightning's flash shows as 0 against it
        localplayer = m.local;
        viewplayer = int16_t(m.view);
        soundflags[30] = 2;
        soundflags[40] = 0x10;
        EXPECT_EQ(::scanlevel(0), 0);
        const int32_t starts[3][2] = {{2000, 4000}, {6000, 2000}, {6000, 6000}};
        for (int32_t p = 0; p < 3; p++) {
            gameplayer& pl = addplayer(p, starts[p][0], starts[p][1], HALL);
            sprites[pl.playersprite].parent = pl.playersprite;  // a live player's body
        }
        int32_t boss = -1;
        for (int32_t i = firstinstatus[STAT_EFFECTOR]; i >= 0; i = nextinstatus[i])
            if (sprites[i].lotag == 5) boss = i;
        randomstate = 4242;
        clearinputfifo();
        resetticstate();
        resetcomputerplayers();
        worldclock = 0;
        worldticcount = 0;

        std::mt19937 voiceends(m.voiceseed);
        std::vector<uint64_t> hashes;
        int32_t r = -1;
        for (int32_t t = 0; t < TICS; t++) {
            if (t == 30) {
                // A rocket of player 0's straight up into the light.
                r = createsprite(HALL, 2000, 2000, -15000, 2605, 0, 32, 32, 0, 0, -20000, -1, STAT_PROJECTILE);
                sprites[r].parent = spritestates[r].hitowner = gameplayers[0].playersprite;
                sprites[r].usertag = 40;
                sprites[r].vely = -1;
                spritestates[r].hittile = 2710;
            }
            if (t >= 100 && t < 150 && t % 10 == 0 && boss >= 0) spritestates[boss].pendingdamage = 10;
            if (t == 200) pressswitch(SWITCHWALL, 0, SWITCH_WALL);

            playerticinput in{};
            in.movex = int16_t(t % 300 < 200 ? 1200 : 0);
            in.turnspeed = int8_t(t % 300 < 200 ? 4 : -8);
            if (t % 50 == 10) in.actionbits = 1u << 2;
            for (int32_t p = 0; p < 3; p++) {
                playerticinput& slot = inputfifo[inputfifoslot(inputfifoend[p])][p];
                if (p == 0)
                    slot = in;
                else
                    makecomputerplayerinput(p, &slot);
                inputfifoend[p]++;
            }
            gameclock += 4;
            runworldtic();

            if (m.voiceseed != 0) {
                std::vector<int32_t> ending;
                for (const support::FakeVoice& v : support::fakevoices())
                    if (voiceends() % 6 == 0) ending.push_back(v.handle);
                for (int32_t h : ending) support::endfakevoice(h);
                out->voicesended += int32_t(ending.size());
            }
            out->cameraheld |= gamesettings.democamerasprite >= 0;
            for (const gameplayer& p : gameplayers) {
                out->flashed |= p.flashlevel != 0;
                out->quotes |= p.quotetimer > 0;
            }
            for (const support::FakeVoice& v : support::fakevoices()) out->ambientplayed |= v.callbackvalue == 30;
            for (int32_t i = 0; i < MAXSPRITES; i++) {
                if (!spriteinuse(i)) continue;
                const spriterecord& s = sprites[i];
                if (s.picnum >= 1031 && s.picnum <= 1033 && s.parent == gameplayers[0].playersprite) out->glass++;
                if (s.picnum == 1 && s.lotag == 19 && spritestates[i].temp[0] != 0) out->explosiontriggered = 1;
            }
            hashes.push_back(support::worldhash());
        }
        out->lightbroken = sectors[HALL].ceilingpic == 123;
        out->floordropped = sectors[DROP].floorheight == -4096;
        for (int32_t p = 1; p < 3; p++)
            out->botsmoved += gameplayers[p].x != starts[p][0] || gameplayers[p].y != starts[p][1];
        return hashes;
    }

    // Runs the machine in a process of its own.
    std::vector<uint64_t> inprocess(const machine& m, facts* seen) {
        return inprocess([this, &m](facts* f) { return run(m, f); }, seen);
    }
    template <typename Scenario>
    std::vector<uint64_t> inprocess(Scenario scenario, facts* seen) {
        int fd[2];
        EXPECT_EQ(pipe(fd), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(fd[0]);
            facts f;
            std::vector<uint64_t> hashes = scenario(&f);
            bool ok = write(fd[1], &f, sizeof f) == ssize_t(sizeof f);
            for (size_t at = 0; ok && at < hashes.size() * sizeof(uint64_t);) {
                ssize_t n = write(fd[1], reinterpret_cast<const char*>(hashes.data()) + at,
                                  hashes.size() * sizeof(uint64_t) - at);
                ok = n > 0;
                at += size_t(n > 0 ? n : 0);
            }
            _exit(ok ? 0 : 1);
        }
        close(fd[1]);
        std::vector<char> bytes;
        char buffer[4096];
        for (ssize_t n; (n = read(fd[0], buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
        close(fd[0]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::vector<uint64_t> hashes;
        if (bytes.size() < sizeof(facts)) return hashes;
        std::memcpy(seen, bytes.data(), sizeof(facts));
        hashes.resize((bytes.size() - sizeof(facts)) / sizeof(uint64_t));
        std::memcpy(hashes.data(), bytes.data() + sizeof(facts), hashes.size() * sizeof(uint64_t));
        return hashes;
    }

    void SetUp() override {
        PlayerTest::SetUp();
        // The game's own sound bookkeeping over an in-memory voice layer.
        setgamesoundhooks(nullptr);
        FXDevice = 0;
        SoundToggle = VoiceToggle = AmbienceToggle = 1;
        savedcheck = setambientvoicecheck([](int32_t) { return int32_t(support::fakevoices().size() < 64); });
        support::installfakevoices(64);
        resetgamesounds();
    }
    void TearDown() override {
        setambientvoicecheck(savedcheck);
        support::removefakevoices();
        resetgamesounds();
        PlayerTest::TearDown();
    }
    voicecheck savedcheck = nullptr;
};

// An actor whose script plays a sound whenever none of its own plays, and
// then draws the world's random number: on a machine with sound off, or one
// whose device ends voices when it likes, it must take the branch on the same
// tics. One machine has sound off; the other plays through voices that end
// at random tics, before or after the sound's length in the file.
TEST_F(MachineLocalTest, AScriptAskingWhetherItsSoundsPlayedOutTakesTheSameBranchEverywhere) {
    constexpr int32_t ACTOR = 3000, SOUND = 7;
    auto scenario = [this](bool soundon, uint32_t seed, facts* out) {
        support::TempDir dir;
        EXPECT_EQ(chdir(dir.path().c_str()), 0);  // this process's own; it ends with the run
        // A quarter of a second at 11025 Hz: eight world tics.
        EXPECT_TRUE(support::writefile("blip.wav", support::wavfile(1, 11025, 8, std::vector<uint8_t>(2757, 128))));
        EXPECT_TRUE(support::writefile("game.con", "definesound " + std::to_string(SOUND) +
                                                       " blip.wav 0 0 0 0 0\nactor " + std::to_string(ACTOR) +
                                                       " 0\nifnosounds { sound " + std::to_string(SOUND) +
                                                       " ifrnd 128 spritepal 1 else spritepal 2 }\nenda\n"));
        compilegamescripts();
        EXPECT_EQ(scripterrorcount, 0);
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, 8192, 8192), -16384, 0);
        EXPECT_EQ(b.load(), 0);
        SoundToggle = soundon;
        gamesettings.playercount = 1;
        localplayer = 0;
        viewplayer = 0;
        EXPECT_EQ(::scanlevel(0), 0);
        gameplayer& pl = addplayer(0, 2000, 2000, 0);
        sprites[pl.playersprite].parent = pl.playersprite;
        for (int32_t k = 0; k < 3; k++) {
            int32_t a = createsprite(0, 3000 + 1000 * k, 4000, 0, ACTOR, 0, 32, 32, 0, 0, 0, -1, STAT_ACTOR);
            sprites[a].parent = int16_t(a);
        }
        randomstate = 77;
        clearinputfifo();
        resetticstate();
        worldclock = 0;
        worldticcount = 0;
        std::mt19937 voiceends(seed);
        std::vector<uint64_t> hashes;
        int32_t lasthandle = 0;
        for (int32_t t = 0; t < 300; t++) {
            inputfifo[inputfifoslot(inputfifoend[0])][0] = playerticinput{};
            inputfifoend[0]++;
            gameclock += 4;
            runworldtic();
            int32_t newest = 0;
            for (const support::FakeVoice& v : support::fakevoices()) newest = std::max(newest, v.handle);
            out->voicesstarted += int32_t(newest > lasthandle);  // counts the tics that started voices
            lasthandle = std::max(lasthandle, newest);
            std::vector<int32_t> ending;
            for (const support::FakeVoice& v : support::fakevoices())
                if (voiceends() % 5 == 0) ending.push_back(v.handle);
            for (int32_t h : ending) support::endfakevoice(h);
            out->voicesended += int32_t(ending.size());
            hashes.push_back(support::worldhash());
        }
        return hashes;
    };
    facts off, on;
    const std::vector<uint64_t> ha = inprocess([&](facts* f) { return scenario(false, 0, f); }, &off);
    const std::vector<uint64_t> hb = inprocess([&](facts* f) { return scenario(true, 20261227, f); }, &on);
    ASSERT_EQ(ha.size(), size_t(300));
    ASSERT_EQ(hb.size(), size_t(300));
    for (int32_t t = 0; t < 300; t++) ASSERT_EQ(ha[t], hb[t]) << "the worlds part at tic " << t;
    EXPECT_EQ(off.voicesstarted, 0);
    EXPECT_NEAR(on.voicesstarted, 300 / 8, 1);  // again as each eight-tic sound plays out
    EXPECT_GT(on.voicesended, 0);
}

TEST_F(MachineLocalTest, MachinesDifferingInTheirOwnValuesStepTheSameWorldEveryTic) {
    const machine a{0, 0, 1, 0, 2, 0};
    const machine b{1, 2, 0, 1, 1, 20261227};
    facts fa, fb;
    const std::vector<uint64_t> ha = inprocess(a, &fa), hb = inprocess(b, &fb);
    ASSERT_EQ(ha.size(), size_t(TICS));
    ASSERT_EQ(hb.size(), size_t(TICS));
    for (int32_t t = 0; t < TICS; t++) ASSERT_EQ(ha[t], hb[t]) << "the worlds part at tic " << t;

    // The scenario reached what differs between the machines.
    for (const facts* f : {&fa, &fb}) {
        EXPECT_TRUE(f->lightbroken);
        EXPECT_GT(f->glass, 0);
        EXPECT_TRUE(f->explosiontriggered);
        EXPECT_TRUE(f->floordropped);
        EXPECT_TRUE(f->ambientplayed);
        EXPECT_EQ(f->botsmoved, 2);
    }
    EXPECT_TRUE(fa.cameraheld);  // the viewed player is the local one only on a
    EXPECT_FALSE(fb.cameraheld);
    EXPECT_TRUE(fa.quotes);  // Messages on only on a
    EXPECT_FALSE(fb.quotes);
    EXPECT_TRUE(fa.flashed || fb.flashed);
    EXPECT_EQ(fa.voicesended, 0);
    EXPECT_GT(fb.voicesended, 0);
}

}  // namespace
}  // namespace worldtest
