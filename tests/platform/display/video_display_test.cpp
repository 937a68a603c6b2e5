// Mode sets on a real X display with Mesa's software OpenGL.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/glapi.h"
#include "platform/glcaps.h"
#include "platform/hooks.h"
#include "platform/osd.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "tests/support/display.h"
#include "tests/support/support.h"

namespace {

class Display : public ::testing::Test {
protected:
    void SetUp() override {
        testing::internal::CaptureStdout();
        int r = startplatform();
        log = testing::internal::GetCapturedStdout();
        ASSERT_EQ(r, 0) << log;
    }
    void TearDown() override { support::pinsharedlibraries(); }
    std::string log;
};

// Clears the back buffer to a colour and reads the middle pixel back.
void clearandread(float r, float g, float b, GLubyte out[4]) {
    glapi.glClearColor(r, g, b, 1.0f);
    glapi.glClear(GL_COLOR_BUFFER_BIT);
    std::memset(out, 0, 4);
    glapi.glReadPixels(xdim / 2, ydim / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

TEST_F(Display, StartLoadsTheSystemOpenGLLibrary) {
    EXPECT_NE(log.find("Initialising SDL system interface (compiled with SDL version "), std::string::npos);
    EXPECT_NE(log.find("Loading libGL.so.1\n"), std::string::npos);
    EXPECT_EQ(log.find("Failed to find"), std::string::npos);
    EXPECT_NE(log.find("Using \"x11\" video driver\n"), std::string::npos);
    EXPECT_NE(glapi.glReadPixels, nullptr);
}

TEST_F(Display, OpenGLModeFillsTheCapabilitiesAndReadsBackItsColour) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(320, 240, 32, 0, 0), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bpp, 32);
    EXPECT_STRNE(glcaps.vendortext, "Unknown");
    EXPECT_STRNE(glcaps.versiontext, "Unknown");
    EXPECT_GT(std::strlen(glcaps.extensionlist), 0u);
    EXPECT_EQ(glcaps.hasmultitexture, 1);  // every OpenGL of this century has it

    GLubyte px[4];
    clearandread(1.0f, 0.0f, 0.0f, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);
    showframe();
    clearandread(0.0f, 1.0f, 0.0f, px);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[0], 0);

    support::TempDir dir;
    ASSERT_EQ(OSD_OpenLogFile(dir.file("kovo3d.log").c_str()), 0);
    registerbasecommands();
    EXPECT_EQ(OSD_ExecuteLine("glinfo"), 0);
    std::vector<uint8_t> bytes = support::readfile(dir.file("kovo3d.log"));
    std::string info(bytes.begin(), bytes.end());
    EXPECT_NE(info.find("OpenGL Information:\n Version:  "), std::string::npos);
    EXPECT_NE(info.find(" Extensions:\n   GL_"), std::string::npos);
}

// A full-screen mode of the desktop's own size draws straight into the
// window: no off-screen buffer stands between the game and the screen.
TEST_F(Display, FullScreenAtTheDesktopSizeDrawsToTheWindowItself) {
    int32_t w = 0, h = 0;
    getmonitorsize(&w, &h);
    ASSERT_GT(w, 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(w, h, 32, 1, 0), 0);
    testing::internal::GetCapturedStdout();
    displaymode_t mode;
    getdisplaymode(&mode);
    EXPECT_EQ(mode.fullscreen, 1);
    EXPECT_EQ(mode.xdim, w);
    EXPECT_EQ(mode.ydim, h);
    constexpr GLenum kFramebufferBinding = 0x8CA6;
    GLint bound = -1;
    glapi.glGetIntegerv(kFramebufferBinding, &bound);
    EXPECT_EQ(bound, 0);
    // Also the first frame after a switch from another mode fills the screen.
    GLubyte px[4];
    clearandread(0.0f, 1.0f, 0.0f, px);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[0], 0);
    GLubyte corner[4] = {};
    glapi.glReadPixels(w - 1, h - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    EXPECT_EQ(corner[1], 255);
    showframe();
}

TEST_F(Display, SwitchesBetweenSoftwareAndOpenGLModes) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(640, 480, 8, 0, 0), 0);
    lockframe();
    ASSERT_NE(framebuffer, nullptr);
    std::memset(framebuffer, 7, size_t(framebytes));
    unlockframe();
    showframe();
    ASSERT_EQ(setdisplaymode(400, 300, 24, 0, 0), 0);
    GLubyte px[4];
    clearandread(0.0f, 0.0f, 1.0f, px);
    EXPECT_EQ(px[2], 255);
    showframe();
    ASSERT_EQ(setdisplaymode(320, 200, 8, 0, 0), 0);
    testing::internal::GetCapturedStdout();
    displaymode_t mode;
    getdisplaymode(&mode);
    EXPECT_EQ(mode.xdim, 320);
    EXPECT_EQ(mode.ydim, 200);
    EXPECT_EQ(mode.bpp, 8);
}

TEST_F(Display, MultisampleRequestEndsInAWorkingMode) {
    // The GL renderer's antialiasing setting, as the video layer reads it.
    static int32_t multisample;
    multisample = 4;
    platformhooks_t row{};
    row.multisamples = [] { return multisample; };
    row.nomultisample = [] { multisample = 0; };
    installplatformhooks(&row);
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(320, 240, 32, 0, 0), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // Either the driver multisamples, or the retry gave the setting up.
    bool retried = out.find("Retrying without multisampling") != std::string::npos;
    EXPECT_EQ(multisample, retried ? 0 : 4);
    GLubyte px[4];
    clearandread(1.0f, 1.0f, 1.0f, px);
    EXPECT_EQ(px[0], 255);
    resetplatformhooks();
}

}  // namespace
