/*
 * Checks how the table of OpenGL entry points is loaded and unloaded, and how texture names are
 * handed out from a pool. A fake library stands in for the driver: a test installs it, with some
 * names missing or refusing to load, then calls glapiload and looks at the return value, the
 * printed lines and the slots of the global table. Unloading after each test comes before the fake
 * is removed.
 */
#include "platform/glapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fakegl.h"

namespace {

class GLApi : public ::testing::Test {
protected:
    void TearDown() override {
        glapiunload();
        support::removefakegl();
    }
};

// Every slot, in table order, through the same X list the binding uses.
std::vector<const void*> slots() {
    // Takes a copy of the table as it is now, so a test calls this again after each load or
    // unload.
    std::vector<const void*> out;
#define KOVO_TEST_SLOT(name, result, params) out.push_back(reinterpret_cast<const void*>(glapi.name));
    KOVO_GLAPI_ENTRIES(KOVO_TEST_SLOT)
#undef KOVO_TEST_SLOT
    return out;
}

TEST_F(GLApi, LoadsEveryEntryPointAndLogsTheDefaultLibrary) {
    support::installfakegl();
    testing::internal::CaptureStdout();
    ASSERT_EQ(glapiload(nullptr), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Loading libGL.so.1\n");
    EXPECT_STREQ(glapilibraryname(), "libGL.so.1");
    for (const void* p : slots()) EXPECT_NE(p, nullptr);
    // This slot holds the pool's own function and not the library's, so callers draw from the pool
    // without knowing it.
    EXPECT_EQ(reinterpret_cast<void*>(glapi.glGenTextures), reinterpret_cast<void*>(&pooledgentextures));
    EXPECT_EQ(glapiunload(), 0);
    for (const void* p : slots()) EXPECT_EQ(p, nullptr);
    EXPECT_EQ(glapilibraryname(), nullptr);
}

TEST_F(GLApi, MissingRequiredNamesAreAllReportedInOrder) {
    // Named here in the reverse of the table's order, to show that the report follows the table.
    support::installfakegl({"glVertex2i", "glClearColor"});
    testing::internal::CaptureStdout();
    EXPECT_EQ(glapiload("libOther.so"), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Loading libOther.so\n"
              "Failed to find glClearColor in libOther.so\n"
              "Failed to find glVertex2i in libOther.so\n");
    // One missing required name empties the whole table, so no half-filled table is left.
    for (const void* p : slots()) EXPECT_EQ(p, nullptr);
    EXPECT_EQ(glapilibraryname(), nullptr);
}

TEST_F(GLApi, CompressionEntryPointsAreOptional) {
    support::installfakegl({"glCompressedTexImage2DARB", "glGetCompressedTexImageARB"});
    testing::internal::CaptureStdout();
    EXPECT_EQ(glapiload(nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading libGL.so.1\n");
    EXPECT_EQ(glapi.glCompressedTexImage2DARB, nullptr);
    EXPECT_EQ(glapi.glGetCompressedTexImageARB, nullptr);
    EXPECT_NE(glapi.glFogfv, nullptr);
}

TEST_F(GLApi, LibraryThatDoesNotLoadLeavesTheTableAlone) {
    support::installfakegl();
    ASSERT_EQ(glapiload(nullptr), 0);
    // The first library stays loaded: a failed open returns -1 and, unlike missing names, touches
    // nothing.
    support::installfakegl({}, true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(glapiload("missing.so"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading missing.so\n");
    EXPECT_NE(glapi.glClear, nullptr);
    EXPECT_STREQ(glapilibraryname(), "libGL.so.1");
}

// The pool hands names out oldest first and is always full afterwards.
TEST_F(GLApi, TextureNamePool) {
    support::installfakegl();
    ASSERT_EQ(glapiload(nullptr), 0);
    emptytexturenamepool();
    // A reference, so it shows the calls made later as well.
    const std::vector<int>& calls = support::fakeglgencalls();

    GLuint names[40] = {};
    glapi.glGenTextures(5, names);  // pool 1..16 made first
    // 16 names fill the pool, and after 5 are taken 5 more top it up.
    EXPECT_EQ((std::vector<int>{16, 5}), calls);
    for (GLuint i = 0; i < 5; i++) EXPECT_EQ(names[i], i + 1);

    glapi.glGenTextures(1, names);  // the sixth name is now first
    EXPECT_EQ(names[0], 6u);

    // Names 7 to 22 are in the pool by now, and a request for exactly 16 needs no fresh ones.
    glapi.glGenTextures(16, names);  // the whole pool, refilled by one call
    EXPECT_EQ(calls.back(), 16);
    std::vector<GLuint> got(names, names + 16);
    std::vector<GLuint> want = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    EXPECT_EQ(got, want);

    size_t before = calls.size();
    // The pool gives 23 to 38, the library 39 to 42 directly, and the new pool starts at 43.
    glapi.glGenTextures(20, names);  // 16 pooled, 4 fresh, then a new pool
    ASSERT_EQ(calls.size(), before + 2);
    EXPECT_EQ(calls[before], 4);
    EXPECT_EQ(calls[before + 1], 16);
    for (GLuint i = 0; i < 16; i++) EXPECT_EQ(names[i], 23 + i);
    for (GLuint i = 16; i < 20; i++) EXPECT_EQ(names[i], 39 + (i - 16));
    glapi.glGenTextures(1, names);
    EXPECT_EQ(names[0], 43u);
}

}  // namespace
