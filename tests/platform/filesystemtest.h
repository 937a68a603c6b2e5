// The fixture of the file system's tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/groupfile.h"
#include "tests/support/support.h"

// Each test works in a fresh current directory with a fresh file system.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetfilesystem();
        ASSERT_TRUE(getcwd(saved, sizeof(saved)));
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    void TearDown() override {
        resetfilesystem();
        EXPECT_EQ(chdir(saved), 0);
    }
    support::TempDir dir;
    char saved[4096];
};
