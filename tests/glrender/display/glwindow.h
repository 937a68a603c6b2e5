// The fixture of the renderer's tests that draw in a real OpenGL window.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "platform/osd.h"
#include "tests/support/display.h"
#include "tests/support/support.h"

// A 320 x 240 window at 32 bits; each test in a folder of its own that
// holds the log, the renderer's settings at their defaults and no
// replacement textures.
class GLWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousdir = getcwd(nullptr, 0);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        ASSERT_EQ(OSD_OpenLogFile(dir.file("kovo3d.log").c_str()), 0);
        ASSERT_TRUE(support::startdisplay(320, 240));
        polyresetsettings();
        hightileinit();
    }
    void TearDown() override {
        polyresetsettings();
        hightileinit();
        hightileinited = 0;
        support::pinsharedlibraries();
        EXPECT_EQ(chdir(previousdir), 0);
        std::free(previousdir);
    }
    support::TempDir dir;
    char* previousdir = nullptr;
};
