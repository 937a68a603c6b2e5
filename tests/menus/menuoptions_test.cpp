// The settings pages: the video mode list, the frame-rate cap shown from
// the setting, the sliders and options written into the settings, the
// level chooser's veto, and the video mode's apply, confirm and restore
// over a stand-in for SDL's mode set that can refuse a size.
#include <string>
#include <vector>

#include "engine/palette.h"
#include "glrender/glstate.h"
#include "platform/video.h"
#include "tests/menus/pagesfixture.h"

namespace {

using Rocket::Core::String;

// The tests here drive the menu pages of the base fixture and read the outcome from global
// settings and from the live video mode. Options covers pages that need no mode change, while
// VideoModes swaps in a backend table that logs each requested size and hands out plain software
// surfaces. A choice travels from the plugin to the shell and from there into the settings or the
// video layer. Pages must be built before their elements are looked up. The globals outlive a
// test, so the values a test disturbs are saved and put back by hand.
class Options : public pages::PagesTest {};

// The sizes are kept in the order they were asked for, refused ones included. The surfaces are
// owned by this record until TearDown frees them.
struct FakeModes {
    std::vector<std::string> sets;
    std::vector<SDL_Surface*> surfaces;
};
// The lambdas of the backend capture nothing, so they reach the record of the running test through
// this pointer. It is valid from SetUp to TearDown.
FakeModes* fakemodes = nullptr;

// A video layer whose mode set refuses the height 700.
videobackend_t fakebackend() {
    // Starting from a copy of the SDL row means that an entry not replaced below still calls SDL.
    videobackend_t row = *sdlvideobackend();
    // SDL's mode listing returns -1 as a pointer to say that any size will do, so no list narrows
    // the sizes a test can ask for.
    row.listmodes = [](SDL_PixelFormat*, Uint32) { return reinterpret_cast<SDL_Rect**>(-1); };
    row.setvideomode = [](int w, int h, int c, Uint32 flags) -> SDL_Surface* {
        // The size is logged before the refusal below, so a failed attempt leaves a trace too.
        fakemodes->sets.push_back(std::to_string(w) + "x" + std::to_string(h));
        if (h == 700) return nullptr;
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, c, 0, 0, 0, 0);
        // The surface is created as a software one, so the requested flags are added afterwards
        // for code that reads them back from the surface.
        s->flags |= flags;
        fakemodes->surfaces.push_back(s);
        return s;
    };
    row.setcaption = [](const char*, const char*) {};
    // A result of -1 is how SDL reports that gamma cannot be read or set; the display's own gamma
    // is left alone.
    row.getgammaramp = [](Uint16*, Uint16*, Uint16*) { return -1; };
    row.setgamma = [](float, float, float) { return -1; };
    row.grabinput = [](SDL_GrabMode) { return SDL_GRAB_OFF; };
    row.showcursor = [](int) { return 0; };
    return row;
}

class VideoModes : public pages::PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        fakemodes = &modes;
        row = fakebackend();
        // The row is a member because its address is handed over here and has to stay good until
        // TearDown takes it back.
        setvideobackend(&row);
        resetvideo();
        // Confirming a mode writes these four globals, so they are noted before the test body
        // runs.
        savedwidth = ScreenWidth, savedheight = ScreenHeight, savedbpp = ScreenBPP, savedmode = ScreenMode;
    }
    void TearDown() override {
        PagesTest::TearDown();
        // The order matters: the video state is reset while the fake row is still in place, and
        // the screen pointer is dropped before the surfaces it may point to are freed.
        resetvideo();
        screensurface = nullptr;
        setvideobackend(nullptr);
        for (SDL_Surface* s : modes.surfaces) SDL_FreeSurface(s);
        fakemodes = nullptr;
        ScreenWidth = savedwidth, ScreenHeight = savedheight, ScreenBPP = savedbpp, ScreenMode = savedmode;
    }
    // This asks the video layer for the live mode, not the settings, so a test can check the two
    // separately.
    std::string now() {
        VideoMode m = VideoMode::Current();
        return std::to_string(m.width) + "x" + std::to_string(m.height);
    }
    FakeModes modes;
    videobackend_t row{};
    int32_t savedwidth = 0, savedheight = 0, savedbpp = 0, savedmode = 0;
};

TEST_F(Options, TheModeListOffersEachSizeOnceAndPrefersThirtyTwoBits) {
    const videomode_t saved[4] = {videomodes[0], videomodes[1], videomodes[2], videomodes[3]};
    const int32_t savedcount = videomodecount;
    videomodes[0] = {1024, 768, 24, 1};
    videomodes[1] = {1024, 768, 32, 1};
    videomodes[2] = {800, 600, 32, 1};   // full screen and windowed disagree: left out
    videomodes[3] = {640, 480, 32, 1};   // only 16 bits: left out
    videomodecount = 4;
    auto saveok = videomodeok;
    // By width the answers are 32 bits for 1024 either way, 32 full screen but 24 windowed for
    // 800, and 16 for 640.
    videomodeok = [](int w, int, int, uint32_t flags) {
        if (w == 800) return (flags & SDL_FULLSCREEN) ? 32 : 24;
        return w == 640 ? 16 : 32;
    };
    std::vector<VideoMode> list;
    GetVideoModes(list);
    // Four entries shrink to one: the two 1024x768 rows merge at 32 bits, and the 800 and 640 rows
    // drop out.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].Equals(VideoMode{1024, 768, 32, 0}));

    build();
    Rocket::Core::Element* item = element("menu-video", "video-mode");
    MenuOptionsData* options = GetOptionsData(item);
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->options.size(), 1u);
    // The id carries the depth after the @, which the visible label leaves out.
    EXPECT_EQ(options->options[0]->GetId(), "1024x768@32");
    EXPECT_EQ(options->options[0]->GetInnerRML(), "1024x768");
    videomodeok = saveok;
    for (int i = 0; i < 4; i++) videomodes[i] = saved[i];
    videomodecount = savedcount;
}

TEST_F(Options, TheFrameRateCapShowsTheNearestChoice) {
    struct Case {
        int32_t maxfps;
        const char* option;
    };
    // Small caps do not go by plain distance: 5 is closer to 0 than to 30 yet shows as 30, while 4
    // still shows as off. At the other end 240 shows as 180.
    const Case cases[] = {{0, "fps-0"},   {4, "fps-0"},   {5, "fps-30"},
                          {15, "fps-30"}, {57, "fps-60"}, {240, "fps-180"}};
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxfps);
        gamesettings.MaxFPS = c.maxfps;
        // The page takes its choice from the setting when it is filled, so it is filled again for
        // each row.
        shell->FillVideoOptions(page("menu-video"));
        EXPECT_EQ(chosen("menu-video", "max-fps"), c.option);
    }
    // Choosing a cap writes it; "OFF" is no cap.
    shell->plugin->SelectOptionByValue(element("menu-video", "max-fps"), "fps-120", true);
    EXPECT_EQ(gamesettings.MaxFPS, 120);
    shell->plugin->SelectOptionByValue(element("menu-video", "max-fps"), "fps-0", true);
    EXPECT_EQ(gamesettings.MaxFPS, 0);
}

TEST_F(Options, SlidersAndOptionsWriteTheSettings) {
    build();
    const int32_t savedbrightness = brightness, savedfilter = gltexturemodeindex;
    shell->OnRangeChanged(element("menu-video", "gamma"), 40.7f);
    // The fraction is cut off, not rounded: 40.7 is stored as 40, and brightness becomes 10, a
    // quarter of that.
    EXPECT_EQ(gamesettings.ScreenGamma, 40);
    EXPECT_EQ(brightness, 10);
    shell->OnRangeChanged(element("menu-video", "gamma"), 90.0f);
    // A value beyond the range is held at the top, so 90 ends as 63.
    EXPECT_EQ(gamesettings.ScreenGamma, 63);

    struct Case {
        const char* option;
        int32_t filter;
    };
    for (const Case& c : {Case{"smooth", 5}, Case{"retro", 2}}) {
        shell->plugin->SelectOptionByValue(element("menu-video", "texture-filter"), c.option, true);
        EXPECT_EQ(gltexturemodeindex, c.filter) << c.option;
    }
    // The vertical sync is only noted on the page, and only as a change.
    gamesettings.VerticalSync = 1;
    shell->plugin->SelectOptionByValue(element("menu-video", "vertical-sync"), "vsync-off", true);
    // The setting is 1, so choosing off differs from it and raises the flag; choosing on matches
    // it again and clears the flag.
    EXPECT_EQ(shell->vsyncChanged, 1);
    shell->plugin->SelectOptionByValue(element("menu-video", "vertical-sync"), "vsync-on", true);
    EXPECT_EQ(shell->vsyncChanged, 0);
    brightness = savedbrightness, gltexturemodeindex = savedfilter;
}

TEST_F(Options, TheLevelOfANewLobbyIsChosenFromTheMapList) {
    build();
    show("menu-main");
    show("menu-multiplayer-create");
    choose("menu-multiplayer-create", "creategame-level");
    EXPECT_EQ(currentpage(), "menu-multiplayer-maps");
    EXPECT_EQ(page("menu-multiplayer-maps")->GetAttribute<String>("parent", ""), "menu-multiplayer-create");
    // Choosing an options item normally steps it to its next option. The veto keeps "a" in place
    // while the map list opens.
    EXPECT_EQ(chosen("menu-multiplayer-create", "creategame-level"), "a");
}

TEST_F(VideoModes, AModeThatCannotBeSetGivesTheOldOneBack) {
    ASSERT_EQ(setdisplaymode(640, 480, 8, 0, 0), 0);
    // The log is emptied so that the starting mode does not count among the attempts checked
    // below.
    modes.sets.clear();
    EXPECT_FALSE(VideoMode::Set(VideoMode{1000, 700, 8, 0}));
    // The second entry is the recovery: after 1000x700 is refused, the earlier 640x480 is set
    // again.
    EXPECT_EQ(modes.sets, (std::vector<std::string>{"1000x700", "640x480"}));
    EXPECT_EQ(now(), "640x480");
    EXPECT_TRUE(VideoMode::Set(VideoMode{800, 600, 8, 0}));
    EXPECT_EQ(now(), "800x600");
}

TEST_F(VideoModes, ApplyFollowsTheChoiceAndANewModeIsConfirmedOrRestored) {
    ASSERT_EQ(setdisplaymode(640, 480, 8, 0, 0), 0);
    // The page is replaced by a small one whose option ids match the 8-bit modes used here, so the
    // current mode is found among the choices.
    build({{"data/video.rml",
            "<rml><body id=\"menu-video\"><div id=\"menu\"><div id=\"video-mode\" options=\"\"><options>"
            "<option id=\"640x480@8\">640x480</option><option id=\"800x600@8\">800x600</option></options></div>"
            "<div id=\"fullscreen-mode\" options=\"\"><options><option id=\"fullscreen-off\">Off</option>"
            "<option id=\"fullscreen-on\">On</option></options></div>"
            "<div id=\"apply\" command=\"apply-video-mode\">Apply</div><div id=\"back\">Back</div>"
            "</div></body></rml>"}});
    show("menu-main");
    show("menu-options");
    show("menu-video");
    Rocket::Core::Element* apply = element("menu-video", "apply");
    EXPECT_EQ(chosen("menu-video", "video-mode"), "640x480@8");
    EXPECT_TRUE(apply->IsClassSet("disabled"));
    shell->plugin->SelectOptionByValue(element("menu-video", "video-mode"), "800x600@8", true);
    EXPECT_FALSE(apply->IsClassSet("disabled"));
    EXPECT_EQ(shell->videoApplyPending, 1);
    // The highlight is put on apply on purpose, so that greying it out has to move the highlight.
    shell->plugin->HighlightElement(apply);
    // The current mode again: apply goes grey and the highlight moves on.
    shell->plugin->SelectOptionByValue(element("menu-video", "video-mode"), "640x480@8", true);
    EXPECT_TRUE(apply->IsClassSet("disabled"));
    EXPECT_EQ(highlighted("menu-video"), "back");

    // Back on the options page a pending mode is set and asked about; the
    // preselected answer restores the old mode.
    shell->plugin->SelectOptionByValue(element("menu-video", "video-mode"), "800x600@8", true);
    shell->plugin->GoBack(shell->context, true);
    EXPECT_EQ(currentpage(), "video-confirm");
    EXPECT_EQ(highlighted("video-confirm"), "no");
    EXPECT_EQ(now(), "800x600");
    // Once the mode has been set nothing is left to apply, so the pending flag is cleared before
    // the question is answered.
    EXPECT_EQ(shell->videoApplyPending, 0);
    choose("video-confirm", "no");
    EXPECT_EQ(now(), "640x480");
    EXPECT_EQ(ScreenWidth, 640);
    EXPECT_EQ(currentpage(), "menu-options");

    // Kept: the settings take the new mode.
    show("menu-video");
    shell->plugin->SelectOptionByValue(element("menu-video", "video-mode"), "800x600@8", true);
    shell->plugin->GoBack(shell->context, true);
    choose("video-confirm", "yes");
    EXPECT_EQ(now(), "800x600");
    EXPECT_EQ(ScreenWidth, 800);
    EXPECT_EQ(ScreenHeight, 600);
    EXPECT_EQ(ScreenBPP, 8);
}

}  // namespace
