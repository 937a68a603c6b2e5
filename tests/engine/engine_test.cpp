/*
 * Runs the engine's screen setup, view window, frame presentation, start and stop, and checks the
 * globals they leave behind. Tests that need a screen open a software one first, since the mode,
 * the view and the tile queue hang on it, and the fixture closes it afterwards. Presenting a frame
 * is where the frame counter, the cache's ageing and the queued tiles move on. The start tests
 * work in a temporary directory with their own data files. Because the state is global, tests put
 * back the switches they change, such as the number of pages.
 */
#include "engine/engine.h"

#include "engine/editview.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "engine/drawers.h"
#include "engine/editview.h"
#include "engine/palette.h"
#include "engine/sectorscan.h"
#include "engine/slopesky.h"
#include "engine/walls.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "platform/cache.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/glapi.h"
#include "platform/video.h"
#include "tests/support/fakegl.h"
#include "tests/support/palettewriter.h"
#include "tests/support/screens.h"
#include "tests/support/support.h"

namespace {

// The palette goes in before each test body, so a screen can be opened at any point in it. A test
// that opens none is still followed by the close.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        support::installpalette(support::makepalette());
    }
    void TearDown() override {
        support::closesoftwarescreen();
    }
};

// The ratio is height * 320 / (width * 200) in 16.16 fixed point: 1024 x 768 gives 1.2, or 78643,
// and 1280 x 1024 gives 1.28 and counts as tall. For 1280 x 720 the formula would give 0.9; that
// mode counts as wide and reports 1.2 instead.
TEST_F(Engine, PixelAspectOfTheMode) {
    struct Case {
        int32_t width, height, ratio;
        uint8_t wide, tall;
    };
    const Case cases[] = {
        {320, 200, 65536, 0, 0},
        {640, 400, 65536, 0, 0},
        {1024, 768, 78643, 0, 0},
        {1280, 720, 78643, 1, 0},
        {1280, 1024, int32_t((int64_t(1024) * 320 << 16) / (1280 * 200)), 0, 1},
    };
    // This already sets the first case's mode, so the first call below finds nothing to change and
    // the checks see what opening left.
    ASSERT_TRUE(support::opensoftwarescreen(320, 200));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_EQ(setgraphicsmode(0, c.width, c.height, 8, 0), 0);
        EXPECT_EQ(screenwidth, c.width);
        EXPECT_EQ(screenheight, c.height);
        EXPECT_EQ(pixelratio, c.ratio);
        EXPECT_EQ(screenwide, c.wide);
        EXPECT_EQ(screentall, c.tall);
        EXPECT_EQ(graphicsmodestate, 200);
        EXPECT_EQ(planerowcentre, 2 * c.height);
        // The scale pointer sits 4 * height entries into the reciprocal table, so it has to move
        // with each change of height.
        EXPECT_EQ(planerowscale, planerowrecip + 4 * c.height);
        // Offsets step by the surface's pitch, which may exceed the width. The entry checked is
        // the one just past the last row.
        EXPECT_EQ(rowoffsets[c.height], c.height * screensurface->pitch);
        EXPECT_EQ(viewwidth, c.width);
        EXPECT_EQ(viewheight, c.height);
    }
}

TEST_F(Engine, TheModeActuallySetIsTheEngines) {
    // The video layer rounds a window's width down to a multiple of 8.
    ASSERT_TRUE(support::opensoftwarescreen(645, 400));
    // The engine takes its sizes from the mode it got, not from the 645 asked for; otherwise its
    // rows would run past the window.
    EXPECT_EQ(xdim, 640);
    EXPECT_EQ(screenwidth, 640);
    EXPECT_EQ(targetwidth, 640);
    EXPECT_EQ(viewright, 639);
    EXPECT_EQ(pixelratio, 65536);
}

TEST_F(Engine, SameModeDoesNothingUnlessForced) {
    ASSERT_TRUE(support::opensoftwarescreen(320, 200));
    // The small window serves as a marker: setting a mode anew widens the view to the full screen,
    // so the right edge tells whether that happened.
    setviewwindow(10, 10, 99, 99);
    ASSERT_EQ(setgraphicsmode(0, 320, 200, 8, 0), 0);
    EXPECT_EQ(viewright, 99);  // untouched
    ASSERT_EQ(setgraphicsmode(0, 320, 200, 8, 1), 0);
    EXPECT_EQ(viewright, 319);  // redone
}

TEST_F(Engine, FailedVideoModeLeavesTheEngineMode) {
    ASSERT_TRUE(support::opensoftwarescreen(320, 200));
    // A depth of 4 is refused, and the new size must not reach the engine's globals before the
    // video layer has accepted it.
    EXPECT_EQ(setgraphicsmode(0, 640, 480, 4, 0), -1);
    EXPECT_EQ(screenwidth, 320);
    EXPECT_EQ(rendermode, 0);
}

TEST_F(Engine, RenderModeFollowsTheDepth) {
    // The depth is set by hand, without a screen. At 8 bits the request is clamped to 0 through 2,
    // while at 32 bits even a request for 0 ends up as 3.
    bpp = 8;
    selectrendermode(5);
    EXPECT_EQ(currentrendermode(), 2);
    selectrendermode(-3);
    EXPECT_EQ(currentrendermode(), 0);
    bpp = 32;
    selectrendermode(0);
    EXPECT_EQ(currentrendermode(), 3);
    bpp = 0;
}

TEST_F(Engine, ViewWindowSetsColumnLimitsAndAspect) {
    ASSERT_TRUE(support::opensoftwarescreen(320, 200));
    // Window corners are inclusive, so columns 10 to 109 make a width of 100. The 12-bit
    // fixed-point right and bottom edges are exclusive, hence 110 and 70.
    setviewwindow(10, 20, 109, 69);
    EXPECT_EQ(viewwidth, 100);
    EXPECT_EQ(viewheight, 50);
    EXPECT_EQ(halfviewwidth, 50);
    EXPECT_EQ(viewwidthrecip, int32_t((int64_t(1) << 32) / 100));
    EXPECT_EQ(viewleft12, 10 << 12);
    EXPECT_EQ(viewright12, 110 << 12);
    EXPECT_EQ(viewbottom12, 70 << 12);
    // Outside the window the top lies below the bottom, 1 against 0, which leaves an empty span in
    // that column.
    for (int32_t x : {0, 9, 110, 319}) {
        EXPECT_EQ(columntop[x], 1) << x;
        EXPECT_EQ(columnbottom[x], 0) << x;
    }
    // The bottom limit is one past the last row: rows 20 to 69 are open.
    for (int32_t x : {10, 50, 109}) {
        EXPECT_EQ(columntop[x], 20) << x;
        EXPECT_EQ(columnbottom[x], 70) << x;
    }
    // 320 x 200: pixel ratio 1, range 320/200/1.3333334.
    EXPECT_EQ(yxratio, 65536);
    EXPECT_EQ(xyratio, 65536);
    EXPECT_EQ(viewrange, int32_t(320.0f / 200.0f / 1.3333334f * 65536.0f));
    // These two are inverse to each other: 100 of 320 columns give 20480, and 320 / 100 gives
    // 209715.
    EXPECT_EQ(viewscale, 65536 * 100 / 320);
    EXPECT_EQ(pixelscale, 65536 * 320 / 100);
    EXPECT_EQ(viewheightscale, 50 * 65536 / 200);

    // A window without width is refused.
    setviewwindow(50, 20, 40, 69);
    // The right edge at 40 is left of the left edge at 50, so the call returns with the earlier
    // width in place.
    EXPECT_EQ(viewwidth, 100);
}

TEST_F(Engine, ModernAspectKeepsTheRangeAndStretchesVertically) {
    ASSERT_TRUE(support::opensoftwarescreen(1280, 720));
    modernaspect = 1;
    setdefaultaspect();
    EXPECT_EQ(viewrange, 65536);
    // 16:9 over 4:3 makes k about 1.333, so t is about 192000 and the vertical ratio about 1.2,
    // where the plain formula would give 0.9.
    float k = (1280.0f / 720.0f) / 1.33333333f;
    int64_t t = int64_t(float(1280 * 200) / k);
    EXPECT_EQ(yxratio, int32_t((int64_t(720) * 320 << 16) / t));
    modernaspect = 0;
}

TEST_F(Engine, AspectRefusesZero) {
    ASSERT_TRUE(support::opensoftwarescreen(320, 200));
    // A zero in either argument must leave both values alone, since each is turned into a
    // reciprocal.
    setviewaspect(0, 65536);
    setviewaspect(65536, 0);
    EXPECT_EQ(yxratio, 65536);
    setviewaspect(32768, 131072);
    // The reciprocals are 2^32 divided by the argument: 32768 gives 131072 and 131072 gives 32768.
    EXPECT_EQ(viewrangerecip, 131072);
    EXPECT_EQ(xyratio, 32768);
}

TEST_F(Engine, PresentingCountsFramesAndEndsTheWorldViewFlag) {
    ASSERT_TRUE(support::opensoftwarescreen(320, 200));
    // Cleared first, so the 1 seen afterwards must come from presenting.
    beforeworldview = 0;
    int32_t frames = framecount;
    presentframe();
    EXPECT_EQ(framecount, frames + 1);
    EXPECT_EQ(beforeworldview, 1);
}

TEST_F(Engine, PresentingAgesTheCacheEveryEightTicksAndWhenTheClockGoesBack) {
    ASSERT_TRUE(support::opensoftwarescreen(320, 200));
    // One block filling the whole cache, so each ageing lowers its lock once.
    static uint8_t memory[4096];
    initcache(memory, sizeof(memory));
    void* block = nullptr;
    uint8_t lock = 100;
    ALLOCACHE(&block, sizeof(memory), &lock);
    ASSERT_NE(block, nullptr);
    // Ageing at 8 makes 16 the next due tick. The step back to 3 ages at once and restarts the
    // count from there, so 10 is too early and 11 is due. Presenting twice at the same tick ages
    // only once.
    struct Step {
        int32_t clock;
        uint8_t lock;
    } steps[] = {{0, 100}, {7, 100}, {8, 99}, {9, 99}, {15, 99}, {16, 98}, {3, 97}, {10, 97}, {11, 96}, {11, 96}};
    for (const Step& s : steps) {
        gameclock = s.clock;
        presentframe();
        EXPECT_EQ(lock, s.lock) << "clock " << s.clock;
    }
}

// A queued tile of a two-page display: drawn in the next two frames, then
// dropped when it reaches the head.
TEST_F(Engine, QueuedTileLivesForItsPages) {
    ASSERT_TRUE(support::opensoftwarescreen(320, 200));
    support::installtile(5, support::blanktile(4, 4, 9));
    framebuffercount = 2;
    // With the flag at 0 the tile is not drawn by the call itself and waits in the queue for the
    // next frames.
    beforeworldview = 0;
    drawscreentile(100 << 16, 50 << 16, 65536, 0, 5, 0, 0, 0x80 | 0x10 | 8, 0, 0, 319, 199);
    EXPECT_EQ(getscreenpixel(100, 50), 0);  // only queued
    ASSERT_EQ(screentilequeuetail, 1);
    EXPECT_EQ(screentilequeue[0].pagesleft, 2);
    // The screen is wiped each time so that only the queue can put the pixel back, and the flag is
    // cleared again because presenting sets it to 1. The third pass finds no pages left.
    for (int frame = 0; frame < 3; frame++) {
        clearscreen();
        beforeworldview = 0;
        presentframe();
        EXPECT_EQ(getscreenpixel(101, 51), frame < 2 ? 9 : 0) << frame;
    }
    // Head equal to tail means the queue is empty.
    EXPECT_EQ(screentilequeuehead, screentilequeuetail);
    framebuffercount = 1;
}

TEST_F(Engine, TileQueuedBeforeTheWorldViewIsDrawnAtOnceAndAfterTheFlip) {
    ASSERT_TRUE(support::opensoftwarescreen(320, 200));
    support::installtile(5, support::blanktile(4, 4, 9));
    framebuffercount = 2;
    beforeworldview = 1;
    drawscreentile(100 << 16, 50 << 16, 65536, 0, 5, 0, 0, 0x80 | 0x10 | 8, 0, 0, 319, 199);
    EXPECT_EQ(getscreenpixel(101, 51), 9);
    // The count is 128 plus the two pages, which sets this entry apart from one queued with the
    // flag at 0, whose count is plain 2.
    EXPECT_EQ(screentilequeue[0].pagesleft, 130);
    clearscreen();
    presentframe();  // drawn again after the flip, into the other page
    EXPECT_EQ(getscreenpixel(101, 51), 9);
    EXPECT_EQ(screentilequeue[0].pagesleft, 129);
    // The second present brings the count to its end: the entry is dropped without being drawn, so
    // the wiped page stays empty.
    clearscreen();
    presentframe();
    EXPECT_EQ(getscreenpixel(101, 51), 0);
    EXPECT_EQ(screentilequeuehead, screentilequeuetail);
    framebuffercount = 1;
}

TEST_F(Engine, ClearingTheQueue) {
    // Both indices must return to 0; making them equal would also empty the queue but is not
    // enough here.
    screentilequeuehead = 7;
    screentilequeuetail = 9;
    clearscreentilequeue();
    EXPECT_EQ(screentilequeuehead, 0);
    EXPECT_EQ(screentilequeuetail, 0);
}

TEST_F(Engine, MouseIsSilentWhileNotGrabbed) {
    mousegrabbed = 0;
    mousemotionx = 5;
    // The outputs start at 1 to show that they are overwritten with 0. The pending motion is not
    // consumed.
    int32_t dx = 1, dy = 1, buttons = 1;
    readmouse(&dx, &dy, &buttons);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(mousemotionx, 5);
}

// Runs the engine start in a fresh directory, with the stand-in GL library.
class EngineStart : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        oldcwd = buf;
        // The engine opens its data files by relative name, so the fresh directory decides which
        // ones it finds.
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        support::installfakegl();
    }
    void TearDown() override {
        // Leaves the temporary directory before the member that owns it is destroyed.
        ASSERT_EQ(chdir(oldcwd.c_str()), 0);
    }
    support::TempDir dir;
    std::string oldcwd;
};

// The directory is still empty here, so start stops at the tables file and returns 1.
TEST_F(EngineStart, MissingTablesFileFails) { EXPECT_EQ(startengine(), 1); }

TEST_F(EngineStart, StartSetsTheDefaultsAndStopFreesTheTables) {
    ASSERT_TRUE(support::writetablesfile("tables.dat"));
    ASSERT_TRUE(support::writepalettefile("palette.dat", support::makepalette()));
    setenv("BRELK_NOP6", "true", 1);
    // These values differ from the defaults, so the checks below prove that start resets them.
    gameclock = 77;
    captureformat = 1;
    tilevoxel[12] = 3;
    editselectedwall = 4;
    testing::internal::CaptureStdout();
    int started = startengine();
    // The capture is ended before the result is asserted, so a failed start does not leave output
    // redirected.
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(started, 0);
    EXPECT_NE(out.find("Disabling P6 optimizations.\n"), std::string::npos);
    unsetenv("BRELK_NOP6");
    // Entry i holds 0xFFFFFF / i rounded down, so entry 1023 is 16400.
    EXPECT_EQ(lowreciprocals[1], 0xFFFFFF);
    EXPECT_EQ(lowreciprocals[1023], 0xFFFFFF / 1023);
    EXPECT_EQ(xyratio, -1);
    EXPECT_EQ(skymode, 2);
    EXPECT_EQ(skyyscale, 65536);
    EXPECT_EQ(tilevoxel[12], -1);
    EXPECT_EQ(voxellocks[9][4], 200);
    EXPECT_EQ(voxelscale[9], 65536);
    EXPECT_EQ(gameclock, 0);
    EXPECT_EQ(captureformat, 0);
    EXPECT_EQ(editselectedwall, -1);
    EXPECT_EQ(pickedkind, -1);
    EXPECT_EQ(distanceshade, 512);
    EXPECT_EQ(palettefileloaded, 1);
    EXPECT_NE(palettemaps[0], nullptr);
    EXPECT_NE(glapi.glBegin, nullptr);
    EXPECT_EQ(prestartengine(), 0);  // runs once

    stopengine();
    // Stop must clear the pointers as well as free what they point to, since null is how the rest
    // can tell that nothing is loaded.
    EXPECT_EQ(palettemaps[0], nullptr);
    EXPECT_EQ(blendtable, nullptr);
    EXPECT_EQ(glapi.glBegin, nullptr);
    EXPECT_EQ(planerowrecip, nullptr);
}

// What the engine stop finds still standing when it reaches each step.
struct StopObservation {
    // The flags start out false, so a stop hook that is never called fails the checks on them.
    bool rendererstopped = false;
    bool glloaded = false;
    bool platformup = false;
    bool palettesloaded = false;
};
// Global because the hook takes no arguments and has no other place to leave its findings.
StopObservation stopseen;

// Runs in the middle of the engine's stop and records what is still up at that moment; after the
// stop it would be too late to tell the order.
void observerendererstop() {
    stopseen.rendererstopped = true;
    stopseen.glloaded = glapi.glBegin != nullptr;
    stopseen.platformup = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    stopseen.palettesloaded = palettemaps[0] != nullptr && blendtable != nullptr;
}

// The renderer's textures go first, while the GL binding, the platform and
// the engine's tables still stand; then the platform stops and the tables go.
TEST_F(EngineStart, StopFreesTheRendererFirstThenThePlatformThenTheTables) {
    ASSERT_TRUE(support::writetablesfile("tables.dat"));
    ASSERT_TRUE(support::writepalettefile("palette.dat", support::makepalette()));
    polyrenderer_t row;
    row.stop = observerendererstop;
    installpolyrenderer(&row);
    // Reset before the start, so the flags can only come from the calls that follow.
    stopseen = {};
    ASSERT_EQ(startengine(), 0);
    // Shows that start brought video up, without which finding it down after the stop would prove
    // nothing.
    ASSERT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    stopengine();
    // Takes the hook out again so that a later engine stop does not call it.
    installpolyrenderer(nullptr);
    EXPECT_TRUE(stopseen.rendererstopped);
    EXPECT_TRUE(stopseen.glloaded);
    EXPECT_TRUE(stopseen.platformup);
    EXPECT_TRUE(stopseen.palettesloaded);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(glapi.glBegin, nullptr);
    EXPECT_EQ(palettemaps[0], nullptr);
    EXPECT_EQ(blendtable, nullptr);
    EXPECT_EQ(planerowrecip, nullptr);
}

}  // namespace
