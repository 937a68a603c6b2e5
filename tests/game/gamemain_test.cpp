// The exits of the game: a plain quit ends with status 0, an error with its
// message and status 1; while the menus ask for it, an exit returns.
#include <gtest/gtest.h>

#include "game/gamemain.h"
#include "menus/menushell.h"

namespace {

TEST(GameExit, AnErrorEndsWithItsMessageAndAQuitCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        void (*exit)(const char*);
        const char* message;
        int status;
        const char* shown;
    } cases[] = {
        {exitwithmessage, " ", 0, ""},
        {exitwithmessage, "Failed loading art.", 1, "Failed loading art\\."},
        {exitwitherror, "", 1, "ended by an error"},
        {exitorderly, "Quick Exit.", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EXIT((c.exit(c.message), std::exit(3)), ::testing::ExitedWithCode(c.status), c.shown) << c.message;
}

TEST(GameExit, WhileTheMenusAskForItAnExitReturnsToTheTitle) {
    quittotitle = 1;
    exitwithmessage("Failed loading art.");
    exitwithmessage(" ");
    quittotitle = 0;
    SUCCEED();
}

}  // namespace
