// A test fixture with the stand-in OpenGL library loaded and the console
// logging to a file of its own, for tests of console commands that reach GL.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/glapi.h"
#include "platform/osd.h"
#include "platform/video.h"
#include "tests/support/fakegl.h"
#include "tests/support/support.h"

namespace support {

class FakeGLConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        installfakegl();
        setfake(nullptr);
        ASSERT_EQ(OSD_OpenLogFile(dir.file("kovo3d.log").c_str()), 0);
        beforecommands();
        ASSERT_EQ(registerbasecommands(), 0);
        logged();
    }
    void TearDown() override {
        glapiunload();
        removefakegl();
        bpp = 0;
    }
    // Runs between opening the log and registering the base commands.
    virtual void beforecommands() {}
    void setfake(const char* extensions) {
        setfakeglstrings("Vendor X", "Renderer Y", "2.1 Fake", extensions);
        testing::internal::CaptureStdout();
        ASSERT_EQ(glapiload(nullptr), 0);
        testing::internal::GetCapturedStdout();
    }
    // What the console printed since the last call.
    std::string logged() {
        std::vector<uint8_t> bytes = readfile(dir.file("kovo3d.log"));
        std::string all(bytes.begin(), bytes.end());
        std::string fresh = all.substr(seen);
        seen = all.size();
        return fresh;
    }
    // Runs a console line; returns what it printed.
    std::string run(const char* line) {
        EXPECT_EQ(OSD_ExecuteLine(line), 0) << line;
        return logged();
    }

    TempDir dir;
    size_t seen = 0;
};

}  // namespace support
