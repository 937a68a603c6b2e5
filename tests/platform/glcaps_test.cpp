/*
 * Checks how the driver's strings become the capability flags in glcaps, and what the console
 * reports of them. A test sets the strings of the fake OpenGL, calls detectglextensions, and then
 * reads the flags or runs a console command and compares its text. glcaps is global and keeps part
 * of its content from one detection to the next, so the order of the detections within a test
 * matters.
 */
#include "platform/glcaps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/glapi.h"
#include "platform/osd.h"
#include "platform/video.h"
#include "tests/support/fakegl.h"
#include "tests/support/fakeglconsole.h"
#include "tests/support/support.h"

namespace {

using GLCaps = support::FakeGLConsoleTest;

TEST_F(GLCaps, UnknownUntilTheFirstOpenGLMode) {
    EXPECT_STREQ(glcaps.vendortext, "Unknown");
    EXPECT_STREQ(glcaps.extensionlist, "Unknown");
    EXPECT_FLOAT_EQ(glcaps.anisotropylimit, 1.0f);
}

TEST_F(GLCaps, ExtensionNamesMatchExactly) {
    // The list holds a double space, a trailing space and two names that only begin like a known
    // one, so a plain substring search would set flags it should not.
    support::setfakeglstrings("Vendor X", "Renderer Y", "2.1 Fake",
                              "GL_EXT_bgra GL_ARB_multisample  GL_SGIS_texture_edge_clamp "
                              "GL_ARB_texture_compression_bptc GL_ARB_multitexture_x GL_ARB_texture_env_combine "
                              "GL_EXT_texture_filter_anisotropic ");
    // The value the fake driver gives for the anisotropy limit, used because the list names that
    // extension.
    support::setfakeglfloat(16.0f);
    detectglextensions();
    EXPECT_STREQ(glcaps.vendortext, "Vendor X");
    EXPECT_STREQ(glcaps.renderertext, "Renderer Y");
    EXPECT_STREQ(glcaps.versiontext, "2.1 Fake");
    EXPECT_EQ(glcaps.hasbgra, 1);
    EXPECT_EQ(glcaps.hasmultisample, 1);
    EXPECT_EQ(glcaps.hasedgeclamp, 1);
    EXPECT_EQ(glcaps.hasenvcombine, 1);
    EXPECT_EQ(glcaps.hascompression, 0);   // only a longer name with the same start
    EXPECT_EQ(glcaps.hasmultitexture, 0);
    EXPECT_EQ(glcaps.hasnonpow2, 0);
    EXPECT_EQ(glcaps.hasmultisamplehint, 0);
    EXPECT_FLOAT_EQ(glcaps.anisotropylimit, 16.0f);
    EXPECT_EQ(glnofog, 0);
    // The base state was set first.
    EXPECT_EQ(support::fakeglcalls("glShadeModel"), 1);
    EXPECT_EQ(support::fakeglcalls("glHint"), 2);
    EXPECT_EQ(support::fakeglcalls("glDisable"), 1);

    // A later mode with another driver: BGRA and compression are read anew,
    // the other flags keep what they had.
    support::setfakeglstrings("V", "R", "1.0", "GL_ARB_texture_compression");
    detectglextensions();
    EXPECT_EQ(glcaps.hasbgra, 0);
    EXPECT_EQ(glcaps.hascompression, 1);
    EXPECT_EQ(glcaps.hasmultisample, 1);
    EXPECT_FLOAT_EQ(glcaps.anisotropylimit, 1.0f);
}

TEST_F(GLCaps, MissingExtensionStringClearsEveryFlag) {
    support::setfakeglstrings("V", "R", "1.0", "GL_ARB_multisample GL_EXT_bgra");
    detectglextensions();
    ASSERT_EQ(glcaps.hasmultisample, 1);
    // A driver that gives no list at all is treated differently from one with a shorter list: the
    // flags kept in the test above are cleared as well.
    support::setfakeglstrings("V", "R", "1.0", nullptr);
    detectglextensions();
    EXPECT_EQ(glcaps.hasmultisample, 0);
    EXPECT_EQ(glcaps.hasbgra, 0);
    EXPECT_STREQ(glcaps.extensionlist, "Unknown");
}

TEST_F(GLCaps, GammaControlTurnsFogOffWithOneNotice) {
    support::setfakeglstrings("V", "R", "1.0", "WGL_3DFX_gamma_control");
    testing::internal::CaptureStdout();
    detectglextensions();
    // The second detection finds the same extension but prints nothing, so the notice appears
    // once.
    detectglextensions();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "3dfx card detected: OpenGL fog disabled\n");
    EXPECT_EQ(glnofog, 1);
}

TEST_F(GLCaps, VoxelVariablesPrintTheirHelpEitherWay) {
    EXPECT_EQ(run("usevoxels"), "usevoxels is 1\nusevoxels: enable/disable automatic sprite->voxel rendering\n");
    // Setting the variable prints the help without the line that shows the value.
    EXPECT_EQ(run("usevoxels 0"), "usevoxels: enable/disable automatic sprite->voxel rendering\n");
    EXPECT_EQ(usevoxels, 0);
    run("novoxmips 7");
    // Values other than 0 are not stored as given: 7 becomes 1.
    EXPECT_EQ(novoxmips, 1);
    EXPECT_EQ(run("novoxmips"),
              "novoxmips is 1\nnovoxmips: turn off/on the use of mipmaps when rendering 8-bit voxels\n");
}

TEST_F(GLCaps, GlInfoRefusesEightBitModes) {
    // The depth of the current mode alone makes the command refuse; the fake OpenGL is still in
    // place.
    bpp = 8;
    EXPECT_EQ(run("glinfo"), "glinfo: Not in OpenGL mode.\n");
}

TEST_F(GLCaps, GlInfoListsTwoExtensionsALine) {
    // Three names show the odd case: the last line carries one name, and the trailing space of the
    // list adds no empty entry.
    support::setfakeglstrings("Vendor X", "Renderer Y", "2.1 Fake", "GL_A GL_EXT_bgra GL_C ");
    detectglextensions();
    bpp = 32;
    EXPECT_EQ(run("glinfo"),
              "OpenGL Information:\n"
              " Version:  2.1 Fake\n"
              " Vendor:   Vendor X\n"
              " Renderer: Renderer Y\n"
              " Maximum anisotropy:      1.0 (no anisotropic filtering)\n"
              " BGRA textures:           supported\n"
              " Non-x^2 textures:        not supported\n"
              " Texure compression:      not supported\n"
              " Clamp-to-edge:           not supported\n"
              " Multisampling:           not supported\n"
              " Nvidia multisample hint: not supported\n"
              " Multitexturing:          not supported\n"
              " Env combine extension:   not supported\n"
              " Extensions:\n"
              "   GL_A GL_EXT_bgra\n"
              "   GL_C\n");
}

}  // namespace
