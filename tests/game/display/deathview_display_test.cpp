// The death view in OpenGL: the program on the sample game's third level at
// 1920 x 1080, the player standing still until the enemies kill it, and the
// frames of the dead player's view (rolled, dropped to the floor) timed by a
// watchdog. Each seed gives the world's random generator a new state before
// the enemies come, so each run is another fight and another death.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/geometry.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/layers.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "platform/platform.h"
#include "tests/support/display.h"
#include "tests/support/support.h"
#include "tools/samplegame.h"

namespace {

constexpr int32_t kSeedTic = 30;         // the tic whose random state the seed replaces
constexpr int32_t kLastDeathTic = 3000;  // the enemies have killed the player by then
constexpr int32_t kDeadTics = 600;       // tics of the death view watched
// The most processor time (all of the program's threads together) a frame
// may take. A frame of the level at this size takes up to 0.65 s of it on
// Mesa's software renderer, with 8 or 15 cores, idle or shared three times
// over; a stalled frame kept one of its threads busy for seconds to minutes.
// Processor time, unlike the time on the clock, hardly grows when other
// programs share the machine, so the bound holds on a loaded machine too.
// A frame that does not come within the wall bound (a hang that uses no
// processor time) fails as well.
constexpr int64_t kFrameCpuBoundMs = 2000;
constexpr int64_t kFrameWallBoundMs = 60000;

uint32_t seed;
std::atomic<int64_t> lastframems{0}, lastframecpums{0};
std::atomic<bool> watching{false};

int64_t nowms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t cpums() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Ends the program when a frame has taken longer than either bound.
void watchdog() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!watching) continue;
        const int64_t waited = nowms() - lastframems, used = cpums() - lastframecpums;
        if (used > kFrameCpuBoundMs || waited > kFrameWallBoundMs) {
            std::fprintf(stderr, "no frame after frame %d for %lld ms, %lld ms of processor time\n", int(framecount),
                         (long long)waited, (long long)used);
            std::_Exit(3);
        }
    }
}

void deathtichandler() {
    static bool pinned = false;
    if (!pinned) {
        pinned = true;
        support::pinsharedlibraries();
    }
    static int32_t lastframe = -1, deathtic = -1;
    static int64_t longest = 0, longestcpu = 0;
    tickinputhandler();
    gameplayer& p = gameplayers[localplayer];
    if (!(p.modeflags & MODE_GAME)) return;
    if (framecount != lastframe) {
        const int64_t t = nowms(), c = cpums();
        if (watching) {
            longest = std::max<int64_t>(longest, t - lastframems);
            longestcpu = std::max<int64_t>(longestcpu, c - lastframecpums);
        }
        lastframems = t;
        lastframecpums = c;
        lastframe = framecount;
    }
    static bool seeded = false;
    if (!seeded && worldticcount >= kSeedTic) {
        seeded = true;
        randomstate = seed;
    }
    if (deathtic < 0 && p.playersprite >= 0 && p.playersprite < MAXSPRITES && sprites[p.playersprite].usertag <= 0) {
        deathtic = worldticcount;
        lastframems = nowms();
        lastframecpums = cpums();
        watching = true;
    }
    const bool over = deathtic >= 0 ? worldticcount >= deathtic + kDeadTics : worldticcount >= kLastDeathTic;
    if (over) {
        std::fprintf(stderr, "%s: %d frames, the longest %lld ms, %lld ms of processor time at most\n",
                     deathtic >= 0 ? "dead view" : "still alive", int(framecount), (long long)longest,
                     (long long)longestcpu);
        quittotitle = 0;
        p.modeflags |= MODE_END;
    }
}

void runprogram(const std::string& folder, uint32_t s) {
    if (chdir(folder.c_str()) != 0) std::exit(10);
    dup2(2, 1);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    seed = s;
    std::thread(watchdog).detach();
    static std::string name = "kovo3d", episode = "/v1", level = "/l3";
    std::vector<char*> argv{name.data(), episode.data(), level.data(), nullptr};
    installlayers();
    installtichandler(deathtichandler);
    platformmain(int(argv.size() - 1), argv.data());
    std::exit(11);
}

// Far floors of a rolled view once took the software GL seconds to minutes
// per frame (its anisotropic filter on the blocks of pixels at the floor's
// horizon); before that was mended, each of these seeds stalled a frame for
// 3 to over 20 s of processor time. The sanitizers add nothing to a test of
// the GL's time, and the sanitizer build runs too slowly for the fight to go
// as it does here.
TEST(DeathView, FramesKeepComingWhileTheDeadPlayersViewRollsToTheFloor) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "timed against the software GL; run in the release build";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    support::TempDir dir;
    ASSERT_TRUE(support::writesamplegame(dir.path()));
    ASSERT_TRUE(support::writefile(
        dir.file("kovo3d-local.cfg"),
        std::string("[Screen Setup]\nScreenMode = 0\nScreenWidth = 1920\nScreenHeight = 1080\nScreenBPP = 32\n")));
    for (uint32_t s : {2u, 3u, 4u, 6u, 7u}) {
        SCOPED_TRACE(s);
        EXPECT_EXIT(runprogram(dir.path(), s), ::testing::ExitedWithCode(0), "dead view: [0-9]+ frames");
    }
    support::pinsharedlibraries();
}

}  // namespace
