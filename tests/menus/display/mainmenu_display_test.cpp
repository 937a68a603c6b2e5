// The main menu drawn by a real OpenGL (Mesa's software renderer under
// Xvfb) over the title's backdrop page, read back and compared with a
// small golden picture. With KOVO_WRITE_GOLDEN set the test writes the
// golden (a PNG of the frame in 3-3-2 colours) and prints its CRC.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/settings.h"
#include "menus/menushell.h"
#include "menus/menugl.h"
#include "menus/menuplugin.h"
#include "menus/renderinterface.h"
#include "platform/crc.h"
#include "platform/glapi.h"
#include "platform/osd.h"
#include "platform/picture.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "tests/support/display.h"
#include "tests/support/pngwriter.h"
#include "tests/support/support.h"
#include "tools/sampledata.h"

namespace {

constexpr int32_t kWidth = 480, kHeight = 270;  // 16:9, a quarter of the layout
const char* const kGoldenPng = KOVO_SOURCE_DIR "/tests/menus/display/golden/mainmenu.png";
// The CRC of the golden's colour indices, rows top to bottom.
constexpr uint32_t kGoldenCrc = 0x98912a0au;

// The 3-3-2 palette the frame is reduced to.
void makepalette(uint8_t palette[768]) {
    for (int i = 0; i < 256; i++) {
        palette[i * 3 + 0] = uint8_t(((i >> 5) & 7) * 255 / 7);
        palette[i * 3 + 1] = uint8_t(((i >> 2) & 7) * 255 / 7);
        palette[i * 3 + 2] = uint8_t((i & 3) * 255 / 3);
    }
}

// The title's two pictures as tiles of one bright colour each.
int32_t readtitletile(int32_t tile, int32_t* width, int32_t* height, uint8_t* dest) {
    if (tile != -2499 && tile != -2503) return 0;
    *width = 64, *height = 32;
    for (int32_t i = 0; dest && i < 64 * 32; i++) {
        dest[i * 4] = tile == -2499 ? 255 : 0, dest[i * 4 + 1] = 255, dest[i * 4 + 2] = 0, dest[i * 4 + 3] = 255;
    }
    return 1;
}

class MainMenuDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        previousdir = getcwd(nullptr, 0);
        ASSERT_TRUE(support::writesampledata(dir.path()));
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        ASSERT_EQ(OSD_OpenLogFile(dir.file("kovo3d.log").c_str()), 0);
        ASSERT_TRUE(support::startdisplay(kWidth, kHeight));
        savedwidth = ScreenWidth;
        savedheight = ScreenHeight;
        savededition = editiondefinitions;
        savedflags = gameplayers[localplayer].modeflags;
        saveddemo = gamesettings.demostate;
    }
    void TearDown() override {
        MENU_Shutdown();
        menusettilereader(nullptr);
        ScreenWidth = savedwidth;
        ScreenHeight = savedheight;
        editiondefinitions = savededition;
        gameplayers[localplayer].modeflags = savedflags;
        gamesettings.demostate = saveddemo;
        support::pinsharedlibraries();
        EXPECT_EQ(chdir(previousdir), 0);
        std::free(previousdir);
    }
    void frame() {
        glapi.glClearColor(0, 0, 0, 1);
        glapi.glClear(GL_COLOR_BUFFER_BIT);
        MENU_Draw();
    }

    support::TempDir dir;
    char* previousdir = nullptr;
    int32_t savedwidth = 0, savedheight = 0;
    uint8_t savededition = 0, savedflags = 0;
    int16_t saveddemo = 0;
};

TEST_F(MainMenuDisplay, TheMainMenuIsDrawnOverTheTitle) {
    ScreenWidth = kWidth;
    ScreenHeight = kHeight;
    editiondefinitions = 1;  // the documents' own title
    gameplayers[localplayer].modeflags = MODE_DEMO;
    gamesettings.demostate = 0;
    MENU_Init();
    ASSERT_NE(menushell, nullptr);
    MENU_ShowBackground(1);
    frame();                         // the first frame after start-up: no page yet
    gamesettings.demostate = 2;      // a demo of the title loop: the menus go
    frame();
    gamesettings.demostate = 0;      // back at the title: the main menu
    frame();
    ASSERT_EQ(menushell->visible, 1);
    Rocket::Core::ElementDocument* page = menushell->plugin->GetCurrentDocument(menushell->context);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetId(), "menu-main");
    // The highlight's colour runs with the clock: stopped at its end for a fixed picture.
    Rocket::Core::Element* item = menushell->plugin->GetHighlightedItem(page);
    ASSERT_NE(item, nullptr);
    menushell->animationPlugin->StopAnimation(item, true);
    frame();

    std::vector<uint8_t> rgba(size_t(kWidth * kHeight * 4));
    glapi.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint8_t> indices(size_t(kWidth * kHeight));
    for (int32_t y = 0; y < kHeight; y++) {
        for (int32_t x = 0; x < kWidth; x++) {
            const uint8_t* p = &rgba[size_t(((kHeight - 1 - y) * kWidth + x) * 4)];
            indices[size_t(y * kWidth + x)] = uint8_t((p[0] >> 5) << 5 | (p[1] >> 5) << 2 | (p[2] >> 6));
        }
    }
    uint8_t palette[768];
    makepalette(palette);
    crc32maketable();
    const uint32_t crc = crc32buffer(indices.data(), indices.size());
    if (std::getenv("KOVO_WRITE_GOLDEN")) {
        ASSERT_TRUE(support::writepng(kGoldenPng, indices.data(), kWidth, kHeight, kWidth, palette));
        GTEST_SKIP() << "wrote " << kGoldenPng << " with the CRC " << std::hex << crc;
    }
    // The picture has what a menu needs: the backdrop, amber and white text.
    int amber = 0, white = 0;
    for (uint8_t i : indices) {
        amber += i == uint8_t(7 << 5 | 4 << 2 | 0);
        white += i == 255;
    }
    EXPECT_GT(amber, 200);
    EXPECT_GT(white, 200);
    if (crc == kGoldenCrc) return;
    // Text may be set a little differently by another FreeType: compare the colours.
    std::vector<uint8_t> png = support::readfile(kGoldenPng);
    int32_t width = 0, height = 0;
    picgetsize(png.data(), int32_t(png.size()), &width, &height);
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    std::vector<uint32_t> golden(size_t(width * height));
    ASSERT_EQ(picdecode(png.data(), int32_t(png.size()), golden.data(), width * 4, width, height), 0);
    int differing = 0;
    for (size_t k = 0; k < indices.size(); k++) {
        const uint8_t* c = &palette[indices[k] * 3];
        const uint32_t g = golden[k];
        const int dr = std::abs(int(c[0]) - int((g >> 16) & 255)), dg = std::abs(int(c[1]) - int((g >> 8) & 255));
        const int db = std::abs(int(c[2]) - int(g & 255));
        if (dr > 48 || dg > 48 || db > 90) differing++;
    }
    const std::string actual = dir.file("mainmenu-actual.png");
    support::writepng(actual, indices.data(), kWidth, kHeight, kWidth, palette);
    EXPECT_LT(differing, kWidth * kHeight / 100) << "CRC " << std::hex << crc << "; the frame is in " << actual;
}

// Between the demos of the title loop the menus stay closed and only the
// backdrop page is drawn: it shows the title pictures where the main page
// has them, so the title is not an empty backdrop.
TEST_F(MainMenuDisplay, TheTitleBetweenTheDemosShowsTheTitlePictures) {
    ScreenWidth = kWidth;
    ScreenHeight = kHeight;
    editiondefinitions = 0;  // the program's own title pictures
    menusettilereader(readtitletile);
    gameplayers[localplayer].modeflags = MODE_DEMO;
    gamesettings.demostate = 0;
    MENU_Init();
    ASSERT_NE(menushell, nullptr);
    frame();                     // the first frame after start-up
    gamesettings.demostate = 2;  // a demo plays: the backdrop goes
    MENU_ShowBackground(0);
    frame();
    gamesettings.demostate = 4;  // the pause after it: the title picture
    MENU_ShowBackground(1);
    frame();
    ASSERT_EQ(menushell->visible, 0);

    std::vector<uint8_t> rgba(size_t(kWidth * kHeight * 4));
    glapi.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The pictures' colours in the picture's rows (the layout's rows 100 to 308).
    int logo = 0, emblem = 0, elsewhere = 0;
    for (int32_t y = 0; y < kHeight; y++) {
        for (int32_t x = 0; x < kWidth; x++) {
            const uint8_t* p = &rgba[size_t(((kHeight - 1 - y) * kWidth + x) * 4)];
            const bool yellow = p[0] > 200 && p[1] > 200 && p[2] < 60, green = p[0] < 60 && p[1] > 200 && p[2] < 60;
            const bool inrows = y >= 100 / 4 && y < 310 / 4;
            logo += yellow && inrows;
            emblem += green && inrows;
            elsewhere += (yellow || green) && !inrows;
        }
    }
    // 1015 x 160 layout pixels at a quarter scale, the emblem under half of that.
    EXPECT_GT(logo, 5000);
    EXPECT_GT(emblem, 500);
    EXPECT_EQ(elsewhere, 0);
}

// The brightness slider of the video page, opened from the options page over
// the game's last frame, which leaves the alpha test of masked surfaces on:
// the slider's track shows from end to end, filled up to the setting, and
// the game's alpha test is on again after the menus.
TEST_F(MainMenuDisplay, TheBrightnessSliderShowsItsTrackAndItsValueOverTheGame) {
    ScreenWidth = kWidth;
    ScreenHeight = kHeight;
    editiondefinitions = 1;
    const int32_t savedgamma = gamesettings.ScreenGamma;
    gameplayers[localplayer].modeflags = MODE_GAME | MODE_MENU;
    gamesettings.demostate = 0;
    // The track across layout columns 1144 to 1464, a quarter of that on the screen.
    auto track = [&](int32_t* filled, int32_t* empty) {
        std::vector<uint8_t> row(size_t(kWidth * 4));
        *filled = *empty = 0;
        glapi.glReadPixels(0, kHeight - 1 - 136, kWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        for (int32_t x = 1144 / 4 + 1; x < 1464 / 4 - 1; x++) {
            const uint8_t* p = &row[size_t(x * 4)];
            *filled += p[0] > 200 && p[1] > 120 && p[2] < 60;                     // the amber fill
            *empty += p[0] > 40 && p[0] < 100 && p[0] == p[1] && p[1] == p[2];  // white at a quarter over black
        }
    };
    struct Case {
        int32_t gamma, filled, empty;  // the columns of each kind, at least
    };
    for (const Case& c : {Case{0, 0, 76}, Case{32, 36, 36}}) {
        gamesettings.ScreenGamma = c.gamma;
        MENU_Init();
        ASSERT_NE(menushell, nullptr);
        menushell->pendingPage = "menu-options";
        menushell->openRequested = 1;
        glapi.glEnable(GL_ALPHA_TEST);
        glapi.glAlphaFunc(GL_GREATER, 0.32f);
        frame();
        ASSERT_EQ(menushell->visible, 1);
        menushell->plugin->DoItemAction(kItemChoose, menushell->context->GetDocument("menu-options"), "video-options");
        menushell->openRequested = 1;
        frame();
        ASSERT_EQ(menushell->plugin->GetCurrentDocument(menushell->context)->GetId(), "menu-video");
        EXPECT_TRUE(menugl()->glIsEnabled(GL_ALPHA_TEST));
        int32_t filled = 0, empty = 0;
        track(&filled, &empty);
        EXPECT_GE(filled, c.filled) << "brightness " << c.gamma;
        EXPECT_GE(empty, c.empty) << "brightness " << c.gamma;
        MENU_Shutdown();
    }
    glapi.glDisable(GL_ALPHA_TEST);
    gamesettings.ScreenGamma = savedgamma;
}

}  // namespace
