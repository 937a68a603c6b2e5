// Mode sets on a real X display with Mesa's software OpenGL.
#include <SDL.h>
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

// Each test starts the platform layer again and keeps what start-up printed in log, so a test can
// check the start-up messages before it sets a mode of its own.
class Display : public ::testing::Test {
protected:
    void SetUp() override {
        // The capture has to open before startplatform and close before the assertion, so that a
        // failed start shows its own messages in the test report.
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
    // Zeroed first, so that a read that writes nothing gives 0 and not the colour of an earlier
    // call.
    std::memset(out, 0, 4);
    // xdim and ydim come from the current mode, so a mode must be set before this runs. A 320 by
    // 240 mode reads pixel (160, 120). Callers read before showframe, because the back buffer's
    // content is undefined after a swap.
    glapi.glReadPixels(xdim / 2, ydim / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

TEST_F(Display, StartLoadsTheSystemOpenGLLibrary) {
    EXPECT_NE(log.find("Initialising SDL system interface (compiled with SDL version "), std::string::npos);
    EXPECT_NE(log.find("Loading libGL.so.1\n"), std::string::npos);
    // Here npos is the wanted result: no entry point may be reported as not found.
    EXPECT_EQ(log.find("Failed to find"), std::string::npos);
    EXPECT_NE(log.find("Using \"x11\" video driver\n"), std::string::npos);
    // No mode has been set yet, so the table is filled by start-up and not by the first mode set.
    EXPECT_NE(glapi.glReadPixels, nullptr);
}

TEST_F(Display, OpenGLModeFillsTheCapabilitiesAndReadsBackItsColour) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(320, 240, 32, 0, 0), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bpp, 32);
    // "Unknown" is what the text fields hold until a mode has queried the driver, so any other
    // text shows that the query ran.
    EXPECT_STRNE(glcaps.vendortext, "Unknown");
    EXPECT_STRNE(glcaps.versiontext, "Unknown");
    EXPECT_GT(std::strlen(glcaps.extensionlist), 0u);
    EXPECT_EQ(glcaps.hasmultitexture, 1);  // every OpenGL of this century has it

    GLubyte px[4];
    clearandread(1.0f, 0.0f, 0.0f, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);
    // The swap lies between two different colours. Reading green with red at 0 afterwards proves
    // that the second clear was drawn, and that the red frame is not simply read again.
    showframe();
    clearandread(0.0f, 1.0f, 0.0f, px);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[0], 0);

    support::TempDir dir;
    // The console's log file carries the glinfo output to the test, so it must be open before the
    // command runs.
    ASSERT_EQ(OSD_OpenLogFile(dir.file("kovo3d.log").c_str()), 0);
    registerbasecommands();
    EXPECT_EQ(OSD_ExecuteLine("glinfo"), 0);
    // The log is read while it is still open, so this also relies on each line having reached the
    // file by the time the command returns.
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
    // Without a known desktop size the mode set below would not test the desktop-size case, so the
    // test stops here.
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
    // Starts at -1, so a query that writes nothing cannot pass for binding 0, which is the
    // window's own framebuffer.
    GLint bound = -1;
    glapi.glGetIntegerv(kFramebufferBinding, &bound);
    EXPECT_EQ(bound, 0);
    // Also the first frame after a switch from another mode fills the screen.
    GLubyte px[4];
    clearandread(0.0f, 1.0f, 0.0f, px);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[0], 0);
    GLubyte corner[4] = {};
    // OpenGL counts rows from the bottom, so (w - 1, h - 1) is the top right pixel. A clear is cut
    // by an enabled scissor box, so one left from a smaller mode would show here even when the
    // middle pixel is right.
    glapi.glReadPixels(w - 1, h - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    EXPECT_EQ(corner[1], 255);
    showframe();
}

// Every mode starts with the OpenGL state of a new context (besides the
// video layer's own base configuration), whether SDL kept the last mode's
// context or made a new one: what one mode left set does not carry into the
// next, and the first drawing fills the new size.
TEST_F(Display, OpenGLStateOfOneModeDoesNotCarryIntoTheNext) {
    using clientstate_t = void(GLAPIENTRY*)(GLenum);
    using pixelstore_t = void(GLAPIENTRY*)(GLenum, GLint);
    using scissor_t = void(GLAPIENTRY*)(GLint, GLint, GLsizei, GLsizei);
    using gettexenv_t = void(GLAPIENTRY*)(GLenum, GLenum, GLint*);
    // The four functions are looked up once, before the first mode of this test, and the same
    // pointers then serve every mode in the loop.
    auto gettexenv = reinterpret_cast<gettexenv_t>(SDL_GL_GetProcAddress("glGetTexEnviv"));
    auto clienton = reinterpret_cast<clientstate_t>(SDL_GL_GetProcAddress("glEnableClientState"));
    auto pixelstore = reinterpret_cast<pixelstore_t>(SDL_GL_GetProcAddress("glPixelStorei"));
    auto scissor = reinterpret_cast<scissor_t>(SDL_GL_GetProcAddress("glScissor"));
    ASSERT_TRUE(clienton && pixelstore && scissor && gettexenv);

    // Everything a frame of the program may leave set, away from its default.
    auto dirty = [&] {
        // All of these start disabled in a new context. The scissor test matters most to the
        // drawing: together with the box set below it would cut a clear to 3 by 4 pixels.
        for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_CULL_FACE, GL_FOG, GL_SCISSOR_TEST})
            glapi.glEnable(cap);
        for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY}) clienton(array);
        glapi.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glapi.glAlphaFunc(GL_GREATER, 0.5f);
        glapi.glDepthFunc(GL_LEQUAL);
        glapi.glDepthMask(GL_FALSE);
        // With green masked off, a leak of this state would make the green quad at the end of the
        // loop read back as 0.
        glapi.glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
        glapi.glCullFace(GL_FRONT);
        glapi.glFrontFace(GL_CW);
        glapi.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glapi.glFogi(GL_FOG_MODE, GL_EXP2);
        glapi.glFogf(GL_FOG_DENSITY, 0.25f);
        glapi.glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glapi.glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
        pixelstore(GL_UNPACK_ALIGNMENT, 1);
        scissor(1, 2, 3, 4);
        glapi.glViewport(0, 0, 16, 16);
        // The name is never deleted here, so the binding goes back to 0 only if the mode set does
        // it.
        GLuint name = 0;
        glapi.glGenTextures(1, &name);
        glapi.glBindTexture(GL_TEXTURE_2D, name);
        // Pushed without a pop, which leaves the attribute stack one deep for the next mode to
        // deal with.
        glapi.glPushAttrib(GL_ENABLE_BIT);
        glapi.glMatrixMode(GL_PROJECTION);
        // The push leaves the projection stack at depth 2, and glOrtho then changes the top
        // matrix, so both the depth and the content differ from a new context.
        glapi.glPushMatrix();
        glapi.glOrtho(0, 2, 0, 2, -1, 1);
        glapi.glMatrixMode(GL_MODELVIEW);
        glapi.glLoadIdentity();
        glapi.glPushMatrix();
        // OpenGL stores matrices by column, so elements 12 to 14 are the translation: this one
        // moves everything by 0.5 to the right and 0.5 up.
        constexpr GLfloat kMoved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
        glapi.glLoadMatrixf(kMoved);
        // A rejected call would leave its state at the default, and the later check would then
        // pass without having tested anything.
        EXPECT_EQ(glapi.glGetError(), GLenum(GL_NO_ERROR));
    };
    // The state a new context has.
    struct state {
        const char* name;
        GLenum query;
        GLint fresh;
    };
    // The values are the initial ones OpenGL defines. The matrix stacks start at 1 because the
    // current matrix counts as an entry, while the attribute stack starts empty at 0.
    constexpr state kFresh[] = {
        {"blending", GL_BLEND, 0},
        {"depth test", GL_DEPTH_TEST, 0},
        {"alpha test", GL_ALPHA_TEST, 0},
        {"face culling", GL_CULL_FACE, 0},
        {"fog", GL_FOG, 0},
        {"scissor test", GL_SCISSOR_TEST, 0},
        {"vertex array", GL_VERTEX_ARRAY, 0},
        {"colour array", GL_COLOR_ARRAY, 0},
        {"texture coordinate array", GL_TEXTURE_COORD_ARRAY, 0},
        {"blend source", GL_BLEND_SRC, GL_ONE},
        {"blend destination", GL_BLEND_DST, GL_ZERO},
        {"alpha function", GL_ALPHA_TEST_FUNC, GL_ALWAYS},
        {"depth function", GL_DEPTH_FUNC, GL_LESS},
        {"depth writes", GL_DEPTH_WRITEMASK, 1},
        {"culled face", GL_CULL_FACE_MODE, GL_BACK},
        {"front face", GL_FRONT_FACE, GL_CCW},
        {"polygon mode", GL_POLYGON_MODE, GL_FILL},
        {"fog mode", GL_FOG_MODE, GL_EXP},
        {"texture binding", GL_TEXTURE_BINDING_2D, 0},
        {"unpack alignment", GL_UNPACK_ALIGNMENT, 4},
        {"attribute stack", GL_ATTRIB_STACK_DEPTH, 0},
        {"matrix mode", GL_MATRIX_MODE, GL_MODELVIEW},
        {"projection stack", GL_PROJECTION_STACK_DEPTH, 1},
        {"model-view stack", GL_MODELVIEW_STACK_DEPTH, 1},
    };
    // One switch of modes. The mode left behind is first opened at 32 bits whatever fromdepth
    // says, and fromdepth only decides whether an 8-bit mode comes in between.
    struct change {
        const char* name;
        int32_t fromx, fromy, fromdepth;  // an 8-bit mode between the two when fromdepth is 8
        int32_t tox, toy, tofs;
    };
    int32_t dw = 0, dh = 0;
    getmonitorsize(&dw, &dh);
    ASSERT_GT(dw, 0);
    // Not constexpr like the table above, because the full-screen row takes the desktop size found
    // at run time.
    const change kChanges[] = {
        {"to a larger window", 320, 240, 32, 640, 480, 0},
        {"to a smaller window", 640, 480, 32, 400, 300, 0},
        {"to the desktop-size full screen", 400, 300, 32, dw, dh, 1},
        {"through an 8-bit mode", 320, 240, 8, 640, 480, 0},
    };
    for (const change& c : kChanges) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        // Always 32 bits, since dirty needs a current OpenGL context to work on.
        ASSERT_EQ(setdisplaymode(c.fromx, c.fromy, 32, 0, 0), 0);
        dirty();
        // The 8-bit mode keeps the old size, so the last row goes from 320 by 240 in OpenGL to 320
        // by 240 in 8 bits and then to 640 by 480 in OpenGL.
        if (c.fromdepth == 8) {
            ASSERT_EQ(setdisplaymode(c.fromx, c.fromy, 8, 0, 0), 0);
        }
        ASSERT_EQ(setdisplaymode(c.tox, c.toy, 32, c.tofs, 0), 0);
        testing::internal::GetCapturedStdout();
        for (const state& s : kFresh) {
            // Room for four values because some queries return more than one: the polygon mode
            // gives front and back. The -1 makes a query that writes nothing fail, as no fresh
            // value is negative.
            GLint v[4] = {-1, -1, -1, -1};
            glapi.glGetIntegerv(s.query, v);
            EXPECT_EQ(v[0], s.fresh) << s.name;
        }
        // Both boxes come back as x, y, width, height, so elements 2 and 3 are the size. A leak
        // would show 16 by 16 for the viewport or 3 by 4 for the scissor box.
        GLint box[4] = {};
        glapi.glGetIntegerv(GL_VIEWPORT, box);
        EXPECT_EQ(box[2], c.tox);
        EXPECT_EQ(box[3], c.toy);
        glapi.glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_EQ(box[2], c.tox);
        EXPECT_EQ(box[3], c.toy);
        GLfloat colour[4] = {};
        glapi.glGetFloatv(GL_CURRENT_COLOR, colour);
        // The current colour of a new context is white, and dirty had set every component to 0.
        EXPECT_EQ(colour[1], 1.0f);
        GLfloat density = 0;
        glapi.glGetFloatv(GL_FOG_DENSITY, &density);
        EXPECT_EQ(density, 1.0f);
        GLint env = 0;
        gettexenv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
        EXPECT_EQ(env, GL_MODULATE);
        GLfloat m[16];
        for (GLenum matrix : {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX}) {
            glapi.glGetFloatv(matrix, m);
            // The identity has its ones at elements 0, 5, 10 and 15, the multiples of 5. The
            // leaked translation would show as 0.5 at element 12.
            for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << "matrix element " << i;
        }
        // A quad over the whole view, drawn as a new context draws it, covers
        // the new size to its far corner.
        glapi.glClearColor(0, 0, 0, 1);
        glapi.glClear(GL_COLOR_BUFFER_BIT);
        // With texturing off, the quad shows the current colour alone.
        glapi.glDisable(GL_TEXTURE_2D);
        glapi.glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
        // Under identity matrices the view runs from -1 to 1 on both axes, so these corners fill
        // it. A leaked model-view matrix would shift the quad, and a leaked 16 by 16 viewport
        // would shrink it.
        glapi.glBegin(GL_QUADS);
        glapi.glVertex2f(-1, -1);
        glapi.glVertex2f(1, -1);
        glapi.glVertex2f(1, 1);
        glapi.glVertex2f(-1, 1);
        glapi.glEnd();
        GLubyte corner[4] = {};
        glapi.glReadPixels(c.tox - 1, c.toy - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
        EXPECT_EQ(corner[1], 255);
        EXPECT_EQ(corner[0], 0);
        EXPECT_EQ(glapi.glGetError(), GLenum(GL_NO_ERROR));
        showframe();
    }
}

TEST_F(Display, SwitchesBetweenSoftwareAndOpenGLModes) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(640, 480, 8, 0, 0), 0);
    // The frame buffer is touched only between lockframe and unlockframe, and the pointer is
    // checked after the lock and not before.
    lockframe();
    ASSERT_NE(framebuffer, nullptr);
    std::memset(framebuffer, 7, size_t(framebytes));
    unlockframe();
    showframe();
    // A depth of 24 selects OpenGL as 32 does, so the drawing here goes through glapi again.
    ASSERT_EQ(setdisplaymode(400, 300, 24, 0, 0), 0);
    GLubyte px[4];
    clearandread(0.0f, 0.0f, 1.0f, px);
    EXPECT_EQ(px[2], 255);
    showframe();
    // The way back matters too: an 8-bit mode has to open after an OpenGL one, and the reported
    // size and depth must be those of this last call.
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
    // Set on each run, as a static keeps its value. Being static also lets the two hooks below use
    // it without capturing anything.
    multisample = 4;
    platformhooks_t row{};
    row.multisamples = [] { return multisample; };
    row.nomultisample = [] { multisample = 0; };
    // Installed before the mode set, which asks for the sample count through the hooks and may
    // call nomultisample.
    installplatformhooks(&row);
    testing::internal::CaptureStdout();
    ASSERT_EQ(setdisplaymode(320, 240, 32, 0, 0), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // Either the driver multisamples, or the retry gave the setting up.
    bool retried = out.find("Retrying without multisampling") != std::string::npos;
    // nomultisample is the one place that writes 0, so the value tells whether the retry called
    // it: 0 after the retry message, still 4 without it.
    EXPECT_EQ(multisample, retried ? 0 : 4);
    GLubyte px[4];
    clearandread(1.0f, 1.0f, 1.0f, px);
    EXPECT_EQ(px[0], 255);
    // The hooks outlive the test, so they are taken out before another test sets a mode.
    resetplatformhooks();
}

}  // namespace
