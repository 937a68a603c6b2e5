/*
 * Drives the video layer with SDL's video calls replaced by fakes, so mode listing, mode sets,
 * gamma, mouse grab and frame display can be checked without changing a real screen. The fixture
 * copies the SDL backend, puts the fakes into the copy and installs a row of hooks that stands for
 * the layers above. A test prepares sdl (how SDL answers) and upper (what the settings say), calls
 * the layer, then compares the layer's globals with the calls the fakes recorded. The fakes and
 * hooks find that state through file-level variables, so they can run only between SetUp and
 * TearDown. Mode sets and listings write to stdout, which the tests capture, partly to check the
 * text.
 */
#include "platform/video.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/glapi.h"
#include "platform/hooks.h"
#include "tests/support/fakegl.h"

namespace {

// A stand-in for SDL's video calls: the full-screen modes SDL lists per
// depth, and a mode set that can refuse multisampling or everything.
struct FakeSDL {
    std::map<int, std::vector<SDL_Rect>> modes;  // missing depth: SDL lists none
    // Depths for which SDL accepts any size. This is looked at before modes, so it wins if both
    // are filled for a depth.
    std::map<int, bool> anysize;
    // Refuses a set only while the last multisample-buffers attribute is 1, so a retry that sets
    // it to 0 gets through.
    bool refusemultisample = false;
    bool refuseall = false;
    bool gammaworks = true;
    // Attributes in call order, kept across mode sets. A retry appends a second full group instead
    // of replacing the first.
    std::vector<std::pair<SDL_GLattr, int>> attributes;
    // Growing the outer vector moves the inner ones but not their storage, so arrays handed out
    // earlier stay valid.
    std::vector<std::vector<SDL_Rect*>> lists;  // kept alive for SDL_ListModes' answer
    // Surfaces handed out by the fake mode set. They are owned here and freed in TearDown, not
    // when the next mode replaces them.
    std::vector<SDL_Surface*> surfaces;
    int sets = 0, flips = 0, swaps = 0, gammaramps = 0;
    float gamma = 0;
    // The input grab: what SDL holds, whether it refuses, and the calls seen.
    bool grabbed = false, refusegrab = false, cursorshown = true;
    // Holds "grab" and "ungrab" requests in order, refused ones included; queries leave no trace
    // here.
    std::vector<std::string> grabcalls;
};
// The fakes take no context argument, so they reach the running test's state through this pointer.
// It is null outside a test.
FakeSDL* fake = nullptr;

// Gives SDL_ListModes' three kinds of answer: -1 for any size, null for no modes, or an array of
// pointers. The pointers lead into the modes map itself, so a depth's vector must not be changed
// while its list is in use.
SDL_Rect** fakelistmodes(SDL_PixelFormat* format, Uint32) {
    int depth = format->BitsPerPixel;
    if (fake->anysize[depth]) return reinterpret_cast<SDL_Rect**>(-1);
    auto it = fake->modes.find(depth);
    if (it == fake->modes.end()) return nullptr;
    std::vector<SDL_Rect*> list;
    for (SDL_Rect& r : it->second) list.push_back(&r);
    // The array carries no count; the null entry is what stops the caller's walk.
    list.push_back(nullptr);
    fake->lists.push_back(list);
    return fake->lists.back().data();
}

int fakeglsetattribute(SDL_GLattr a, int v) {
    fake->attributes.push_back({a, v});
    return 0;
}

// Searches from the newest entry back, since the same attribute may have been set several times.
// The answer is -1 if it was not set at all.
int lastattribute(SDL_GLattr a) {
    for (auto it = fake->attributes.rbegin(); it != fake->attributes.rend(); ++it)
        if (it->first == a) return it->second;
    return -1;
}

// Counts the attempt before deciding whether to refuse it, so sets includes failures: a refused
// multisample set and its successful retry make 2.
SDL_Surface* fakesetvideomode(int w, int h, int c, Uint32 flags) {
    fake->sets++;
    if (fake->refuseall) return nullptr;
    if ((flags & SDL_OPENGL) && fake->refusemultisample && lastattribute(SDL_GL_MULTISAMPLEBUFFERS) == 1)
        return nullptr;
    // A software surface needs no display. An 8-bit request gets a palette surface; other depths
    // get 32 bits, so a 24-bit request does too.
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, c == 8 ? 8 : 32, 0, 0, 0, 0);
    // Copies the requested flags onto the surface, so a test can read from screensurface what the
    // layer asked SDL for.
    s->flags |= flags;
    fake->surfaces.push_back(s);
    return s;
}

int fakeflip(SDL_Surface*) {
    fake->flips++;
    return 0;
}
void fakeswap() { fake->swaps++; }
// Writes a marker into the first red entry only and leaves the rest of the ramps untouched.
// fakesetgammaramp expects the same marker, which shows that the ramps put back are those read
// earlier.
int fakegetgammaramp(Uint16* r, Uint16*, Uint16*) {
    r[0] = 1234;
    return 0;
}
int fakesetgammaramp(const Uint16* r, const Uint16*, const Uint16*) {
    EXPECT_EQ(r[0], 1234);
    fake->gammaramps++;
    return 0;
}
// A query reports the state and records nothing. A grab request is recorded even when it is
// refused, and the return value then says SDL_GRAB_OFF, which is how the caller learns of the
// refusal.
SDL_GrabMode fakegrabinput(SDL_GrabMode mode) {
    if (mode == SDL_GRAB_QUERY) return fake->grabbed ? SDL_GRAB_ON : SDL_GRAB_OFF;
    fake->grabcalls.push_back(mode == SDL_GRAB_ON ? "grab" : "ungrab");
    fake->grabbed = mode == SDL_GRAB_ON && !fake->refusegrab;
    return fake->grabbed ? SDL_GRAB_ON : SDL_GRAB_OFF;
}
int fakeshowcursor(int toggle) {
    // A query must leave the cursor as it is; the other values show or hide it.
    if (toggle != SDL_QUERY) fake->cursorshown = toggle == SDL_ENABLE;
    return fake->cursorshown ? SDL_ENABLE : SDL_DISABLE;
}

// Notes the red value even when it goes on to report failure.
int fakesetgamma(float r, float, float) {
    fake->gamma = r;
    return fake->gammaworks ? 0 : -1;
}

// What the layers above the video layer answer it, and what it told them.
struct Upper {
    int32_t multisample = 0, verticalsync = 0, maxfps = 180, brightness = 0;
    // The -1 start values cannot be mistaken for a real pitch or row count.
    int32_t pitch = -1, rows = -1;     // the last frame pitch handed up
    // swapsatfade is the number of swaps already made when the last fade was drawn. It tells
    // whether the fade came before or after its own frame's swap.
    int32_t fades = 0, swapsatfade = -1;
};
Upper upper;

// The hooks read upper at each call, so a test can change a setting between two frames without
// installing the row again.
constexpr platformhooks_t kUpperRow = {
    .readsettings = [](platformsettings_t* s) { *s = {upper.verticalsync, upper.maxfps, 10, 10, 0, 0}; },
    .multisamples = [] { return upper.multisample; },
    .nomultisample = [] { upper.multisample = 0; },
    .brightness = [] { return upper.brightness; },
    .drawfade =
        [] {
            upper.fades++;
            upper.swapsatfade = fake->swaps;
        },
    .framepitch =
        [](int32_t pitch, int32_t rows) {
            upper.pitch = pitch;
            upper.rows = rows;
        },
};

class Video : public ::testing::Test {
protected:
    void SetUp() override {
        resetvideo();
        fake = &sdl;
        // Starts from the real SDL table, so entries not replaced below still go to SDL.
        backend = *sdlvideobackend();
        backend.listmodes = fakelistmodes;
        backend.glsetattribute = fakeglsetattribute;
        backend.setvideomode = fakesetvideomode;
        backend.flip = fakeflip;
        backend.glswapbuffers = fakeswap;
        backend.getgammaramp = fakegetgammaramp;
        backend.setgammaramp = fakesetgammaramp;
        backend.setgamma = fakesetgamma;
        backend.grabinput = fakegrabinput;
        backend.showcursor = fakeshowcursor;
        setvideobackend(&backend);
        // Brings back the member defaults, for example maxfps 180 and pitch -1, because upper is a
        // global and keeps what the previous test wrote.
        upper = {};
        installplatformhooks(&kUpperRow);
    }
    // The layer is reset while the fakes and their surfaces still exist. The surfaces are freed
    // after that, and the pointer the fakes depend on is cleared last.
    void TearDown() override {
        resetplatformhooks();
        resetvideo();
        setvideobackend(nullptr);
        glapiunload();
        support::removefakegl();
        for (SDL_Surface* s : sdl.surfaces) SDL_FreeSurface(s);
        fake = nullptr;
    }
    // A listed mode's index, or -1.
    int32_t indexof(int32_t x, int32_t y, int c, int fs) {
        // All four fields must match, so a window and a full-screen mode of the same size are told
        // apart. An index holds only until the list is built again.
        for (int32_t i = 0; i < videomodecount; i++)
            if (videomodes[i].xdim == x && videomodes[i].ydim == y && videomodes[i].bpp == c &&
                videomodes[i].fullscreen == fs)
                return i;
        return -1;
    }
    void loadfakegl() { ASSERT_TRUE(support::loadfakegl()); }

    // The test framework builds a new fixture for each test, so lists, counters and refusals start
    // afresh.
    FakeSDL sdl;
    videobackend_t backend;
};

TEST_F(Video, ListHoldsSortedUniqueModesOfUsableDepths) {
    sdl.modes[24] = {{0, 0, 1920, 1080}, {0, 0, 1024, 768}, {0, 0, 1024, 768}, {0, 0, 3000, 2000}, {0, 0, 640, 480}};
    // 32 bits: SDL lists nothing, so the depth gets no modes at all.
    testing::internal::CaptureStdout();
    listvideomodes();
    std::string log = testing::internal::GetCapturedStdout();

    EXPECT_EQ(log.find("Detecting video modes:\n"), 0u);
    EXPECT_NE(log.find("  - 1024x768 24-bit fullscreen\n"), std::string::npos);
    EXPECT_NE(log.find("  - 320x200 24-bit windowed\n"), std::string::npos);
    EXPECT_EQ(log.find("No fullscreen modes available!"), std::string::npos);
    // Three full-screen modes (the 3000 x 2000 one is too large), and the
    // 13 built-in sizes narrower and lower than 1920 x 1080 as windows.
    EXPECT_EQ(videomodecount, 3 + 14);
    for (int32_t i = 0; i < videomodecount; i++) {
        EXPECT_EQ(videomodes[i].bpp, 24);
        if (i > 0) {
            // Strictly less than: a result of 0 would mean the same mode was listed twice, so this
            // checks order and uniqueness together.
            EXPECT_LT(comparevideomodes(&videomodes[i - 1], &videomodes[i]), 0) << i;
        }
    }
    EXPECT_EQ(videomodes[0].fullscreen, 0);
    EXPECT_EQ(videomodes[videomodecount - 1].xdim, 1920);
    // Windows sort before full-screen modes. The 14 windows take indexes 0 to 13 and the three
    // full-screen modes 14 to 16, which makes 17.
    EXPECT_EQ(indexof(1280, 1024, 24, 0), 13);  // the widest window sorts last among windows
    EXPECT_EQ(indexof(1024, 768, 32, 1), -1);

    // Listed once: a second call changes nothing until the list is invalidated.
    sdl.modes[32] = {{0, 0, 800, 600}};
    listvideomodes();
    EXPECT_EQ(indexof(800, 600, 32, 1), -1);
    invalidatevideomodes();
    testing::internal::CaptureStdout();
    listvideomodes();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(indexof(800, 600, 32, 1), -1);  // a refused depth stays refused for the run
}

TEST_F(Video, AnySizeGivesBuiltinModesAndNoLargest) {
    sdl.anysize[24] = sdl.anysize[32] = true;
    testing::internal::CaptureStdout();
    listvideomodes();
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("No fullscreen modes available!\n"), std::string::npos);
    // With any size accepted, the built-in sizes serve for windows and full screen alike: 14
    // sizes, 2 kinds and 2 depths make 56. The message about missing full-screen modes is logged
    // all the same.
    EXPECT_EQ(videomodecount, 4 * 14);
    EXPECT_GE(indexof(320, 200, 32, 1), 0);
    EXPECT_GE(indexof(1280, 1024, 24, 0), 0);
}

TEST_F(Video, FindVideoMode) {
    sdl.modes[24] = {{0, 0, 1280, 1024}, {0, 0, 1024, 768}, {0, 0, 800, 600}, {0, 0, 640, 480}};
    sdl.modes[32] = {{0, 0, 960, 660}, {0, 0, 1040, 740}, {0, 0, 1600, 1200}};
    testing::internal::CaptureStdout();
    listvideomodes();
    testing::internal::GetCapturedStdout();

    // The sizes are chosen to reach each rule. Width 1003 becomes 1000, the next multiple of 8
    // below it. At 24 bits, 1000x700 is 24 and 68 away from 1024x768 but 200 and 100 away from
    // 800x600. At 32 bits, 960x660 and 1040x740 are both 40 away in each direction, so the tie
    // goes to the one later in the list.
    struct Case {
        int32_t x, y, c, fs;
        int32_t wantx, wanty;
        // 0x7fffffff is the answer for a window whose size is not in the list, and -1 means no
        // usable mode. Real indexes are looked up with indexof, so the table does not depend on
        // list positions.
        int32_t wantindex;  // -2: the listed mode of the wanted size
        const char* what;
    } cases[] = {
        {1000, 700, 32, 0, 1000, 700, 0x7fffffff, "custom window"},
        {1003, 700, 32, 0, 1000, 700, 0x7fffffff, "width rounded down to 8"},
        {5000, 5000, 24, 0, 2560, 1600, 0x7fffffff, "clamped to the largest"},
        {100, 50, 24, 0, 320, 200, -2, "clamped to a listed window"},
        {1024, 768, 32, 0, 1024, 768, -2, "listed window"},
        {1024, 768, 24, 1, 1024, 768, -2, "exact full screen"},
        {1000, 700, 24, 1, 1024, 768, -2, "nearest full screen"},
        {1000, 700, 32, 1, 1040, 740, -2, "later mode wins a tie"},
        {1000, 700, 8, 1, 1000, 700, -1, "no 8-bit full-screen modes"},
    };
    for (const Case& k : cases) {
        int32_t x = k.x, y = k.y;
        // The size goes in and comes out through x and y, hence the copies of the table's values.
        int32_t got = findvideomode(&x, &y, k.c, k.fs);
        int32_t want = k.wantindex == -2 ? indexof(k.wantx, k.wanty, k.c, k.fs) : k.wantindex;
        EXPECT_EQ(got, want) << k.what;
        // The custom-window answer is positive too, so rounded and clamped window sizes are
        // checked as well.
        if (got >= 0) {
            EXPECT_EQ(x, k.wantx) << k.what;
            EXPECT_EQ(y, k.wanty) << k.what;
        }
    }
}

TEST_F(Video, FullScreenAtAMissingDepthFails) {
    sdl.modes[24] = {{0, 0, 1024, 768}};
    testing::internal::CaptureStdout();
    listvideomodes();
    int32_t x = 1024, y = 768;
    EXPECT_EQ(findvideomode(&x, &y, 32, 1), -1);
    EXPECT_EQ(setdisplaymode(1024, 768, 32, 1, 0), -1);
    testing::internal::GetCapturedStdout();
    // The request fails on the mode list alone; SDL was not asked to set anything.
    EXPECT_EQ(sdl.sets, 0);
}

// The last argument is the force flag. The count goes 1, 1, 2, 3: the first set, a repeat that
// succeeds without touching SDL, a forced repeat, and a plain repeat after the list was
// invalidated, which makes the layer set the mode again.
TEST_F(Video, SettingTheCurrentModeAgainNeedsForce) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(640, 480, 8, 0, 0), 0);
    EXPECT_EQ(sdl.sets, 1);
    EXPECT_EQ(setdisplaymode(640, 480, 8, 0, 0), 0);
    EXPECT_EQ(sdl.sets, 1);
    EXPECT_EQ(setdisplaymode(640, 480, 8, 0, 1), 0);
    EXPECT_EQ(sdl.sets, 2);
    invalidatevideomodes();
    EXPECT_EQ(setdisplaymode(640, 480, 8, 0, 0), 0);
    EXPECT_EQ(sdl.sets, 3);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Setting video mode 640x480 (8-bpp windowed)\n"), std::string::npos);
    EXPECT_EQ(xdim, 640);
    EXPECT_EQ(ydim, 480);
    EXPECT_EQ(bpp, 8);
    // One buffer for a software mode; the OpenGL test below expects two.
    EXPECT_EQ(framebuffercount, 1);
    displaymode_t mode;
    getdisplaymode(&mode);
    EXPECT_EQ(mode.xdim, 640);
    EXPECT_EQ(mode.ydim, 480);
    EXPECT_EQ(mode.bpp, 8);
    EXPECT_EQ(mode.fullscreen, 0);
}

// A focus change as the event pump sees it.
void pushfocus(bool gain) {
    SDL_Event e{};
    e.type = SDL_ACTIVEEVENT;
    e.active.type = e.type;
    e.active.gain = gain;
    // Says that keyboard focus changed, as opposed to mouse focus or the window being minimised.
    e.active.state = SDL_APPINPUTFOCUS;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
}
void pushclick() {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.type = e.type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
}

TEST_F(Video, MouseGrabFollowsCaptureFocusClicksAndModeChanges) {
    // The events pushed below go through SDL's own queue, which the fakes do not replace, so the
    // real video subsystem must be running.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    testing::internal::CaptureStdout();
    // The result is checked after the capture has ended; an ASSERT that fails earlier would leave
    // the test with stdout still captured.
    int32_t set = setdisplaymode(640, 480, 8, 0, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(set, 0);
    windowactive = 1;
    // These are globals, so the test sets its own starting point: focus held, mouse free.
    mouseactive = mousegrabbed = 0;
    // Takes out whatever SDL queued while starting, so the later pumps deal with the events pushed
    // here.
    pumpevents();

    capturemouse();
    EXPECT_TRUE(sdl.grabbed);
    EXPECT_FALSE(sdl.cursorshown);
    EXPECT_EQ(mousegrabbed, 1);
    EXPECT_EQ(mouseactive, 1);

    // Focus lost: the grab is given up and the cursor shown, but the program
    // still means to hold the mouse.
    pushfocus(false);
    EXPECT_EQ(pumpevents(), -1);
    EXPECT_FALSE(sdl.grabbed);
    EXPECT_TRUE(sdl.cursorshown);
    EXPECT_EQ(mousegrabbed, 1);
    EXPECT_EQ(windowactive, 0);
    // Focus back: nothing until a click in the window takes the grab again.
    pushfocus(true);
    pumpevents();
    EXPECT_FALSE(sdl.grabbed);
    pushclick();
    pumpevents();
    EXPECT_TRUE(sdl.grabbed);
    EXPECT_FALSE(sdl.cursorshown);

    // A mode change lets go of the mouse for the change and grabs it again.
    sdl.grabcalls.clear();
    testing::internal::CaptureStdout();
    set = setdisplaymode(800, 600, 8, 0, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(set, 0);
    // The order matters as well as the calls: released before the change, grabbed again after it.
    EXPECT_EQ(sdl.grabcalls, (std::vector<std::string>{"ungrab", "grab"}));
    EXPECT_TRUE(sdl.grabbed);
    EXPECT_EQ(mousegrabbed, 1);

    // A grab SDL refuses leaves the cursor shown and the mouse not grabbed.
    releasemouse();
    EXPECT_FALSE(sdl.grabbed);
    EXPECT_TRUE(sdl.cursorshown);
    EXPECT_EQ(mousegrabbed, 0);
    EXPECT_EQ(mouseactive, 0);
    sdl.refusegrab = true;
    capturemouse();
    EXPECT_EQ(mousegrabbed, 0);
    EXPECT_TRUE(sdl.cursorshown);
    // Captured while the window has no focus, the grab only waits for it.
    releasemouse();
    sdl.refusegrab = false;
    sdl.grabcalls.clear();
    windowactive = 0;
    capturemouse();
    EXPECT_TRUE(sdl.grabcalls.empty());
    // Unlike the refused grab above, which leaves 0, a capture without focus records the wish as 1
    // without asking SDL.
    EXPECT_EQ(mousegrabbed, 1);
    releasemouse();
    // Puts the focus flag back to the value the test started with.
    windowactive = 1;
    SDL_Quit();
}

TEST_F(Video, OpenGLFramesWaitForTheLimiterOnlyWithoutVerticalSyncAndAboveTenFps) {
    loadfakegl();
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(640, 480, 32, 0, 0), 0);
    testing::internal::GetCapturedStdout();
    // The clock's functions are lambdas without captures, which can use these variables only
    // because they are static.
    static uint64_t now = 0;
    static int sleeps = 0;
    static constexpr clocksource_t kClock = {[] { return now; }, [] { return uint64_t(1000000); },
                                             [](uint32_t ms) {
                                                 sleeps++;
                                                 // The fake clock runs at 1000000 ticks a second, so
                                                 // a sleep of 1 ms adds 1000. A sleep of 0 still adds
                                                 // 10; otherwise a loop that only yields would wait
                                                 // for ever.
                                                 now += ms ? uint64_t(ms) * 1000 : 10;
                                             }};
    setclocksource(&kClock);
    ASSERT_EQ(starttimer(), 0);
    now += 1000;
    // At 60 frames a second a frame lasts about 16.7 ms, so one shown after 1 ms has to wait
    // unless vertical sync is on. The values 10 and 11 pin the boundary: 10 runs without a limit,
    // 11 is limited. Zero and negative values set no limit either.
    struct Case {
        int32_t vsync, maxfps;
        bool waits;
    } cases[] = {{0, 60, true}, {1, 60, false}, {0, 10, false}, {0, 11, true}, {0, 0, false}, {0, -5, false}};
    for (const Case& c : cases) {
        upper.verticalsync = c.vsync;
        upper.maxfps = c.maxfps;
        showframe();  // the limiter's reference
        now += 1000;  // a frame of 1 ms
        // Clears the sleeps of the reference frame, so that only the second frame is judged.
        sleeps = 0;
        showframe();
        EXPECT_EQ(sleeps > 0, c.waits) << c.vsync << " " << c.maxfps;
        now += 1000000;  // the next case starts after a long frame
    }
    resetclock();
    setclocksource(nullptr);
}

TEST_F(Video, FailedModeSetIsReportedAndForcesTheNextOne) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(640, 480, 8, 0, 0), 0);
    sdl.refuseall = true;
    EXPECT_EQ(setdisplaymode(800, 600, 8, 0, 0), -1);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Unable to set video mode!\n"), std::string::npos);
    EXPECT_EQ(xdim, 640);  // the current mode is unchanged
    // The fall-back to the old mode really sets it.
    sdl.refuseall = false;
    // The mode asked for next is still the current one and force is 0, so a repeat would normally
    // be skipped. One more set shows that the failure cancelled that shortcut.
    int sets = sdl.sets;
    testing::internal::CaptureStdout();
    EXPECT_EQ(setdisplaymode(640, 480, 8, 0, 0), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sdl.sets, sets + 1);
}

TEST_F(Video, OpenGLAttributesAndMultisampleRetry) {
    loadfakegl();
    upper.multisample = 4;
    sdl.refusemultisample = true;
    upper.verticalsync = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(800, 600, 32, 0, 0), 0);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Setting video mode 800x600 (32-bpp windowed)\n"
                       "Multisample mode not possible. Retrying without multisampling.\n"),
              std::string::npos);
    EXPECT_EQ(log.find("Unable to set video mode!"), std::string::npos);
    // The layer turned the setting off through the nomultisample hook.
    EXPECT_EQ(upper.multisample, 0);
    EXPECT_EQ(sdl.sets, 2);
    EXPECT_EQ(bpp, 32);
    EXPECT_EQ(framebuffercount, 2);

    // Compared as a sequence, so a change in the order of the attribute calls fails the test as
    // well as a change in a value.
    const std::vector<std::pair<SDL_GLattr, int>> first = {
        {SDL_GL_RED_SIZE, 8},         {SDL_GL_GREEN_SIZE, 8},       {SDL_GL_BLUE_SIZE, 8},
        {SDL_GL_ALPHA_SIZE, 8},       {SDL_GL_BUFFER_SIZE, 32},     {SDL_GL_STENCIL_SIZE, 0},
        {SDL_GL_ACCUM_RED_SIZE, 0},   {SDL_GL_ACCUM_GREEN_SIZE, 0}, {SDL_GL_ACCUM_BLUE_SIZE, 0},
        {SDL_GL_ACCUM_ALPHA_SIZE, 0}, {SDL_GL_DEPTH_SIZE, 24},      {SDL_GL_DOUBLEBUFFER, 1},
        {SDL_GL_MULTISAMPLEBUFFERS, 1}, {SDL_GL_MULTISAMPLESAMPLES, 4}, {SDL_GL_SWAP_CONTROL, 1},
    };
    // Two attempts of 15 attributes each: the retry sets the whole group again, not just the
    // multisample pair.
    ASSERT_EQ(sdl.attributes.size(), 30u);
    EXPECT_EQ(std::vector(sdl.attributes.begin(), sdl.attributes.begin() + 15), first);
    auto second = first;
    // Entries 12 and 13 are the multisample buffers and samples, the only two that differ on the
    // retry.
    second[12].second = 0;
    second[13].second = 0;
    EXPECT_EQ(std::vector(sdl.attributes.begin() + 15, sdl.attributes.end()), second);
    // The capabilities were read after the mode set.
    EXPECT_GT(support::fakeglcalls("glGetString"), 0);
}

TEST_F(Video, MultisampleModeSetOnceWhenAvailable) {
    loadfakegl();
    upper.multisample = 2;
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(640, 480, 24, 0, 0), 0);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("Multisample"), std::string::npos);
    EXPECT_EQ(sdl.sets, 1);
    // Still 2, as nothing was refused and the setting was left alone.
    EXPECT_EQ(upper.multisample, 2);
    EXPECT_EQ(lastattribute(SDL_GL_MULTISAMPLESAMPLES), 2);
}

// At file level so that the lambda put into the backend can read it without a capture.
int fakewindowmanager = 1;

// Without a window manager a full-screen mode of the desktop's size is a
// window of that size (SDL would wait for a full-screen switch nobody makes),
// and it still counts as full screen; every other request is what it says.
TEST_F(Video, FullScreenAtTheDesktopSizeWithoutAWindowManagerIsAWindowOverTheDesktop) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    notedesktopsize();
    int32_t dw = 0, dh = 0;
    getmonitorsize(&dw, &dh);
    // The desktop must be wider than 640, or the "another size" case would not be another size.
    ASSERT_GT(dw, 640);
    loadfakegl();
    backend.windowmanager = [] { return fakewindowmanager; };
    setvideobackend(&backend);
    struct Case {
        int wm;
        int32_t w, h, fs;
        // What SDL is asked for, as opposed to fs, which the layer must go on reporting. They
        // differ in the first case only.
        bool sdlfullscreen;
        const char* what;
    } cases[] = {
        {0, dw, dh, 1, false, "no window manager, desktop size"},
        {1, dw, dh, 1, true, "a window manager"},
        {0, 640, 480, 1, true, "another size"},
        {0, dw, dh, 0, false, "a window asked for"},
    };
    for (const Case& k : cases) {
        // The first two cases ask for the same mode. Without the reset the second would count as
        // already set and would not reach SDL.
        resetvideo();
        // The desktop size has to be listed, as a full-screen request for a missing size is
        // answered with the nearest one.
        sdl.modes[32] = {{0, 0, Uint16(dw), Uint16(dh)}, {0, 0, 640, 480}};
        fakewindowmanager = k.wm;
        testing::internal::CaptureStdout();
        ASSERT_EQ(setdisplaymode(k.w, k.h, 32, k.fs, 0), 0) << k.what;
        testing::internal::GetCapturedStdout();
        ASSERT_NE(screensurface, nullptr);
        EXPECT_EQ((screensurface->flags & SDL_FULLSCREEN) != 0, k.sdlfullscreen) << k.what;
        EXPECT_EQ(screensurface->flags & SDL_NOFRAME, 0u) << k.what;
        EXPECT_EQ(fullscreen, k.fs) << k.what;
        displaymode_t mode;
        getdisplaymode(&mode);
        EXPECT_EQ(mode.fullscreen, k.fs) << k.what;
        EXPECT_EQ(mode.xdim, k.w) << k.what;
    }
    SDL_Quit();
}

TEST_F(Video, OpenGLModeRefusedTwiceFails) {
    loadfakegl();
    upper.multisample = 4;
    sdl.refuseall = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(setdisplaymode(640, 480, 32, 0, 0), -1);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Retrying without multisampling.\nUnable to set video mode!\n"), std::string::npos);
    // One attempt with multisampling and one without; after the second refusal the layer gives up.
    EXPECT_EQ(sdl.sets, 2);
}

TEST_F(Video, GammaIsTakenAndGivenBack) {
    upper.brightness = 5;
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(640, 480, 8, 0, 0), 0);
    EXPECT_EQ(hardwaregamma, 1);
    EXPECT_FLOAT_EQ(sdl.gamma, 1.5f);
    // The marker from fakegetgammaramp shows that the desktop's ramps were read and stored.
    EXPECT_EQ(savedgammaramps[0][0], 1234);
    // The next mode set puts the desktop's ramps back first.
    ASSERT_EQ(setdisplaymode(800, 600, 8, 0, 0), 0);
    // Two sets but one restore: the first set had nothing saved to put back.
    EXPECT_EQ(sdl.gammaramps, 1);
    sdl.gammaworks = false;
    ASSERT_EQ(setdisplaymode(640, 480, 8, 0, 0), 0);
    testing::internal::GetCapturedStdout();
    // The flag follows the latest attempt, so a refused gamma clears what the earlier sets had
    // established.
    EXPECT_EQ(hardwaregamma, 0);
}

TEST_F(Video, NestedLocksAndForgottenLocks) {
    testing::internal::CaptureStdout();
    lockframe();  // no mode yet: nothing to lock
    EXPECT_EQ(framebuffer, nullptr);
    EXPECT_EQ(framelockcount, 0);
    ASSERT_EQ(setdisplaymode(640, 480, 8, 0, 0), 0);
    testing::internal::GetCapturedStdout();

    lockframe();
    lockframe();
    lockframe();
    ASSERT_NE(framebuffer, nullptr);
    // Three locks count to 3 and need three unlocks; the buffer pointer survives the first two and
    // is cleared by the last.
    EXPECT_EQ(framelockcount, 3);
    EXPECT_EQ(framepitch, screensurface->pitch);
    EXPECT_EQ(upper.pitch, framepitch);
    // Bytes for the whole frame: the pitch times the 480 rows.
    EXPECT_EQ(framebytes, framepitch * 480);
    EXPECT_EQ(upper.rows, 480);
    unlockframe();
    unlockframe();
    EXPECT_NE(framebuffer, nullptr);
    unlockframe();
    EXPECT_EQ(framebuffer, nullptr);
    EXPECT_EQ(framelockcount, 0);

    lockframe();
    lockframe();
    testing::internal::CaptureStdout();
    showframe();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Frame still locked 2 times when showframe() called.\n");
    // The frame is still shown with two locks open, but both are dropped and the pointer is
    // cleared, so the next frame starts unlocked.
    EXPECT_EQ(framelockcount, 0);
    EXPECT_EQ(framebuffer, nullptr);
    EXPECT_EQ(sdl.flips, 1);

    // While the engine draws elsewhere the screen is left alone.
    drawingoffscreen = 1;
    showframe();
    EXPECT_EQ(sdl.flips, 1);
    // A global, so it is cleared again before other tests show frames.
    drawingoffscreen = 0;
}

TEST_F(Video, RowOffsetsFollowEveryModeSet) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(640, 480, 8, 0, 0), 0);
    lockframe();
    unlockframe();
    ASSERT_EQ(setdisplaymode(320, 200, 8, 0, 0), 0);
    testing::internal::GetCapturedStdout();
    lockframe();
    // At one byte a pixel, 320 pixels give a pitch of 320. The earlier lock handed up the pitch of
    // the 640 mode, so a value left over from it would show here.
    EXPECT_EQ(framepitch, 320);
    EXPECT_EQ(upper.pitch, 320);
    EXPECT_EQ(upper.rows, 200);
    unlockframe();
}

TEST_F(Video, OpenGLFramesHaveNoBufferAndFadeBeforeTheSwap) {
    loadfakegl();
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(640, 480, 32, 0, 0), 0);
    testing::internal::GetCapturedStdout();
    lockframe();
    EXPECT_EQ(framebuffer, nullptr);
    // The count stays at 0 in an OpenGL mode, and the unlock that follows is accepted without a
    // lock being held.
    EXPECT_EQ(framelockcount, 0);
    unlockframe();

    showframe();
    EXPECT_EQ(sdl.swaps, 1);
    EXPECT_EQ(upper.fades, 1);
    // No swap had happened when the first fade was drawn, and one had at the second, so each fade
    // belongs to the frame about to be swapped.
    EXPECT_EQ(upper.swapsatfade, 0);
    showframe();
    EXPECT_EQ(sdl.swaps, 2);
    EXPECT_EQ(upper.fades, 2);
    EXPECT_EQ(upper.swapsatfade, 1);
    EXPECT_EQ(sdl.flips, 0);
}

TEST_F(Video, PaletteGoesToTheSurfaceWithoutTheSpareByte) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(320, 200, 8, 0, 0), 0);
    testing::internal::GetCapturedStdout();
    SDL_Palette* palette = screensurface->format->palette;
    ASSERT_NE(palette, nullptr);
    uint8_t colours[256][4];
    for (int i = 0; i < 256; i++) {
        colours[i][0] = uint8_t(i);
        colours[i][1] = uint8_t(255 - i);
        colours[i][2] = uint8_t(i / 2);
        // A non-zero fourth byte, to show that applypalette clears it in the caller's own array.
        colours[i][3] = 77;
    }
    applypalette(colours);
    EXPECT_EQ(colours[9][3], 0);
    EXPECT_EQ(palette->colors[200].r, 200);
    // For entry 200 the green is 255 - 200 = 55 and the blue 200 / 2 = 100. The three values
    // differ, so swapped channels would be noticed.
    EXPECT_EQ(palette->colors[200].g, 55);
    EXPECT_EQ(palette->colors[200].b, 100);
}

TEST_F(Video, WindowTitleKeepsItsTerminator) {
    EXPECT_STREQ(windowtitle, "Brelk Engine");
    std::string longtitle(400, 'k');
    setwindowtitle(longtitle.c_str());
    // Of 400 characters 255 are kept, followed by the terminator.
    EXPECT_EQ(std::string(windowtitle), longtitle.substr(0, 255));
    setwindowtitle(nullptr);
    // A null title leaves the previous one in place.
    EXPECT_EQ(std::strlen(windowtitle), 255u);
}

}  // namespace
