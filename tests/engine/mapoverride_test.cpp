/*
 * Feeds small override scripts to loadspriteoverrides() and checks both the sprite extras it
 * leaves and the exact text it prints. A sprite directive selects the sprite that later directives
 * act on, and a bad number leaves none selected. A script with mistakes still returns 0; a file
 * that can't be found returns -1 and changes nothing.
 */
#include "engine/mapoverride.h"
#include "platform/groupfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/world.h"
#include "tests/support/support.h"

namespace {

// The expected extras of one sprite. In flags, 1 comes from the notmd directives and 2 from the
// nomdanim ones, so both together give 3.
struct extra {
    int32_t sprite;
    int16_t angleoffset;
    uint8_t flags;
};

std::string replaceall(std::string s, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text, so a replacement that itself contains the
    // searched text is not replaced again. The searched text must not be empty, or the loop would
    // never end.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

TEST(MapOverrides, DirectivesSetTheExtrasAndLogWhatTheyIgnore) {
    // Data files are found through the search paths: the root as one finds the fixtures by full path.
    addsearchpath("/");
    // An angle offset is cut to 16 bits: 70000 - 65536 = 4464. In the case with sprite 99999, the
    // bad number also drops sprite 4, so the angle after it is ignored until sprite 6 is named.
    struct Case {
        const char* text;
        std::vector<extra> extras;  // every other sprite's extras end up zero
        const char* log;            // "@" stands for the file name
    } cases[] = {
        {"angoff 100", {},
         "Ignoring angle offset directive because of absent/invalid sprite number on line @:1\n"},
        {"sprite 16384\nnotmd", {},
         "Sprite number out of range 0-16383 on line @:1\n"
         "Ignoring not-MD2/MD3 directive because of absent/invalid sprite number on line @:2\n"},
        {"sprite -1 nomd3anim", {},
         "Sprite number out of range 0-16383 on line @:1\n"
         "Ignoring no-MD2/MD3-anim directive because of absent/invalid sprite number on line @:1\n"},
        {"sprite 5 NoTmD3 nOMDanim", {{5, 0, 3}}, ""},
        {"SPRITE 5\nangleoff -10", {{5, -10, 0}}, ""},
        {"sprite 16383 angoff 70000", {{16383, 4464, 0}}, ""},
        {"// first line\nsprite 2 /* a\nb */ notmd2\nfoo 7 sprite 3 nomd2anim\nsprite 0x10 notmd",
         {{2, 0, 1}, {3, 0, 2}, {16, 0, 1}}, ""},
        // A number that stops early still picks the sprite it names.
        {"sprite 12px notmd", {{12, 0, 1}}, "Error on line @:1: expecting int, got \"px\"\n"},
        // A bad angle is passed over and the next directive still applies.
        {"sprite 4 angoff x nomdanim", {{4, 0, 2}}, "Error on line @:1: expecting int, got \"x\"\n"},
        {"sprite 4 notmd sprite 99999 angoff 3 sprite 6 angoff 3", {{4, 0, 1}, {6, 3, 0}},
         "Sprite number out of range 0-16383 on line @:1\n"
         "Ignoring angle offset directive because of absent/invalid sprite number on line @:1\n"},
        {"sprite", {}, "Error on line @:1: unexpected eof\n"},
    };
    support::TempDir dir;
    std::string path = dir.file("level.mhk");
    for (const Case& c : cases) {
        ASSERT_TRUE(support::writefile(path, std::string(c.text)));
        // Filling the table with a nonzero byte shows that the load clears the extras of sprites
        // the script never mentions.
        std::memset(spriteextras, 0x5A, sizeof spriteextras);
        testing::internal::CaptureStdout();
        int32_t r = loadspriteoverrides(path.c_str());
        // The capture is ended before the checks, so that their own output isn't caught in the
        // log.
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, 0) << c.text;
        EXPECT_EQ(log, replaceall(c.log, "@", path)) << c.text;
        for (int32_t i = 0; i < MAXSPRITEEXTRAS; i++) {
            spriteextra want{};
            for (const extra& e : c.extras)
                if (e.sprite == i) want.angleoffset = e.angleoffset, want.flags = e.flags;
            // An assertion that stops the test, so one bad case doesn't report thousands of
            // sprites.
            ASSERT_EQ(std::memcmp(&spriteextras[i], &want, sizeof want), 0) << c.text << " sprite " << i;
        }
    }
}

TEST(MapOverrides, AMissingFileKeepsTheExtras) {
    support::TempDir dir;
    // Nonzero values, so that clearing the table before the file is found would be noticed.
    spriteextras[9].flags = 2;
    spriteextras[9].angleoffset = 44;
    EXPECT_EQ(loadspriteoverrides(dir.file("none.mhk").c_str()), -1);
    EXPECT_EQ(spriteextras[9].flags, 2);
    EXPECT_EQ(spriteextras[9].angleoffset, 44);
}

}  // namespace
