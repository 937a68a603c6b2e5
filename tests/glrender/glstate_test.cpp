#include "glrender/glstate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "glrender/glapi.h"
#include "glrender/hightile.h"
#include "glrender/texcache.h"
#include "glrender/textures.h"
#include "platform/glcaps.h"
#include "platform/osd.h"
#include "tests/glrender/consolelog.h"
#include "tests/support/fakegl.h"

namespace {


class GLState : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(support::loadfakegl());
        savedcaps = glcaps;
        polyresetsettings();
        polyregistercvars(0);
        log.fresh();
        support::clearfakeglcalllog();
    }
    void TearDown() override {
        // The headers belong to the fixture's vectors and are freed with it, so the global buckets
        // must let go of them first.
        for (pth*& bucket : pthhash) bucket = nullptr;
        glcaps = savedcaps;
        polyresetsettings();
        hightileinit();
        hightileinited = 0;
        glapiunload();
        support::removefakegl();
    }
    // Runs one console line and returns what it printed. Because each call takes the text away,
    // messages of an earlier command do not turn up in a later comparison.
    std::string run(const char* line) {
        EXPECT_EQ(OSD_ExecuteLine(line), 0) << line;
        return log.fresh();
    }
    // A texture header in its bucket with one picture of GL name glpic.
    pth* addheader(int32_t tile, int32_t pal, uint8_t flags, uint32_t glpic) {
        // Held by unique_ptr so that the addresses stored in the hash stay valid when the vectors
        // grow.
        pictures.push_back(std::make_unique<pthpic>());
        pictures.back()->glpic = glpic;
        headers.push_back(std::make_unique<pth>());
        pth* h = headers.back().get();
        h->picnum = tile;
        h->palnum = pal;
        h->flags = flags;
        h->pic[0] = pictures.back().get();
        // The low 12 bits of the tile choose the bucket, so tile 5 and tile 4101 share bucket 5. A
        // new header goes in front of the chain.
        h->next = pthhash[tile & 0xFFF];
        pthhash[tile & 0xFFF] = h;
        return h;
    }
    // The filter parameters set on each texture, in call order: {texture, min, mag, anisotropy or -1}.
    struct filters {
        double texture, min, mag, anisotropy;
        bool operator==(const filters&) const = default;
    };
    std::vector<filters> filtercalls() {
        std::vector<filters> out;
        for (const support::fakeglcall& c : support::fakeglcalllog()) {
            // A bind opens a new entry and later parameter calls fill it in; anisotropy stays -1
            // when the texture is not given one. Parameters set before the first bind are dropped.
            if (c.name == "glBindTexture") out.push_back({c.args[1], 0, 0, -1});
            if (out.empty()) continue;
            if (c.name == "glTexParameteri" && c.args[1] == GL_TEXTURE_MIN_FILTER) out.back().min = c.args[2];
            if (c.name == "glTexParameteri" && c.args[1] == GL_TEXTURE_MAG_FILTER) out.back().mag = c.args[2];
            if (c.name == "glTexParameterf" && c.args[1] == kTextureMaxAnisotropy) out.back().anisotropy = c.args[2];
        }
        return out;
    }

    glrendertest::ConsoleLog log;
    glcaps_t savedcaps{};
    std::vector<std::unique_ptr<pth>> headers;
    std::vector<std::unique_ptr<pthpic>> pictures;
};

TEST_F(GLState, EveryCommandIsRegisteredOnceAcrossEngineStarts) {
    const char* names[] = {"glusetexcompr",  "gltexcomprquality", "glredbluemode",       "gltexturemode",
                           "gltextureanisotropy", "gltexturemaxsize", "gltexturemiplevel", "usegoodalpha",
                           "glpolygonmode",  "glusetexcache",     "glmultisample",       "glnvmultisamplehint",
                           "polyrendtexverbosity", "forcetexcacherebuild", "usemodels",   "usehightile",
                           "dumptexturedefs", "debugtexturehash"};
    for (const char* n : names) EXPECT_NE(OSD_FindSymbol(n), nullptr) << n;
    EXPECT_STREQ(OSD_FindSymbol("glmultisample")->help,
                 "glmultisample: sets the number of samples used for antialiasing (0 = off)");
    testing::internal::CaptureStdout();
    // SetUp has registered the commands already, so this call repeats the registration and must do
    // so silently.
    polyregistercvars(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The rows run in order on the same globals. An out-of-range value does not always go to the
// nearest limit: verbosity 7 and -1 both end at 1, and compression quality 3 ends at 0. Command
// names ignore case, and gltexturemaxsize and glpolygonmode store the number as given.
TEST_F(GLState, VariableCommandsStoreTheirRangesAndPrintTheirValue) {
    struct Case {
        const char* line;
        const int32_t* variable;
        int32_t expected;
    } cases[] = {
        {"polyrendtexverbosity 7", &polyrendtexverbosity, 1},
        {"polyrendtexverbosity -1", &polyrendtexverbosity, 1},
        {"polyrendtexverbosity 2", &polyrendtexverbosity, 2},
        {"gltexcomprquality 3", &gltexcomprquality, 0},
        {"gltexcomprquality 2", &gltexcomprquality, 2},
        {"glmultisample -2", &glmultisample, 0},
        {"glmultisample 8", &glmultisample, 8},
        {"usemodels 5", &usemodels, 1},
        {"USEHIGHTILE 0", &usehightile, 0},
        {"glusetexcache 0", &glusetexcache, 0},
        {"gltexturemaxsize 40", &gltexturemaxsize, 40},
        {"glpolygonmode -7", &glpolygonmode, -7},
        {"gltexturemiplevel 3", &gltexturemiplevel, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), "") << c.line;
        EXPECT_EQ(*c.variable, c.expected) << c.line;
    }
    EXPECT_EQ(run("glmultisample"), "glmultisample is 8\n");
    EXPECT_EQ(run("usehightile"), "usehightile is 0\n");
}

// A setting of zero or less uses the card's shift, a positive one replaces it, and the result is
// held to 1..15. Setting 40 on a card of 13 gives 15, so a positive setting is not limited by the
// card.
TEST_F(GLState, TextureMaxSizeBecomesAShiftOfOneToFifteen) {
    struct Case {
        int32_t setting, card, shift;
    } cases[] = {{0, 11, 11}, {-4, 13, 13}, {9, 13, 9}, {40, 13, 15}, {0, 0, 1}, {0, 31, 15}};
    for (const Case& c : cases) {
        gltexturemaxsize = c.setting;
        EXPECT_EQ(gltexturemaxsizeshift(c.card), c.shift) << c.setting << " " << c.card;
    }
}

TEST_F(GLState, TextureModeTakesNumbersNamesAndReportsItsRows) {
    EXPECT_EQ(run("gltexturemode"),
              "Current texturing mode is GL_LINEAR_MIPMAP_LINEAR\n"
              "  Vaild modes are:\n"
              "     0 - GL_NEAREST\n"
              "     1 - GL_LINEAR\n"
              "     2 - GL_NEAREST_MIPMAP_NEAREST\n"
              "     3 - GL_LINEAR_MIPMAP_NEAREST\n"
              "     4 - GL_NEAREST_MIPMAP_LINEAR\n"
              "     5 - GL_LINEAR_MIPMAP_LINEAR\n");
    struct Case {
        const char* line;
        int32_t row;
        const char* message;
    } cases[] = {
        {"gltexturemode gl_linear", 1, "Texture filtering mode changed to GL_LINEAR\n"},
        {"gltexturemode 9", 5, "Texture filtering mode changed to GL_LINEAR_MIPMAP_LINEAR\n"},
        {"gltexturemode -3", 0, "Texture filtering mode changed to GL_NEAREST\n"},
        {"gltexturemode GL_BOGUS", 0, "Texture filtering mode changed to GL_NEAREST\n"},
        {"gltexturemode 3", 3, "Texture filtering mode changed to GL_LINEAR_MIPMAP_NEAREST\n"},
        {"gltexturemode 3x", 3, "Texture filtering mode changed to GL_LINEAR_MIPMAP_NEAREST\n"},
    };
    // A message is expected even when the row does not change: 3x follows 3 and still reports row
    // 3. Numbers beyond the table are held to its ends, 9 to row 5 and -3 to row 0, and names
    // match in either case.
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), c.message) << c.line;
        EXPECT_EQ(gltexturemodeindex, c.row) << c.line;
    }
}

TEST_F(GLState, ANewFilterModeReachesEveryTextureButReplacementsKeepTheBest) {
    glcaps.anisotropylimit = 8.0f;
    addheader(5, 0, 0, 11);
    addheader(6, 0, 2, 12);  // a replacement
    addheader(7, 0, 0, 0);  // no GL texture yet
    run("gltexturemode GL_LINEAR");
    std::vector<filters> got = filtercalls();
    // Texture 11 takes the new mode and the card's anisotropy of 8. Texture 12 keeps linear
    // mipmapping with anisotropy 1 because its header has flag 2. The third header has GL name 0,
    // so it is not bound and has no entry.
    std::vector<filters> want = {{11, GL_LINEAR, GL_LINEAR, 8}, {12, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 1}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(texanisotropy, 8);  // 0 meant the card's maximum

    // The same row again changes nothing.
    support::clearfakeglcalllog();
    run("gltexturemode 1");
    EXPECT_TRUE(filtercalls().empty());
}

TEST_F(GLState, AnisotropyZeroOrTooLargeMeansTheCardsMaximum) {
    glcaps.anisotropylimit = 8.0f;
    addheader(5, 0, 0, 11);
    texanisotropy = 4;
    EXPECT_EQ(run("gltextureanisotropy"), "Current texture anisotropy is 4\n  Maximum is 8\n");
    EXPECT_EQ(run("gltextureanisotropy 2"), "Texture anisotropy changed to 2\n");
    EXPECT_EQ(filtercalls().back().anisotropy, 2);
    EXPECT_EQ(run("gltextureanisotropy 0"), "Texture anisotropy changed to 8\n");
    // A value other than 8, so that the 8 expected next has to come from the command with 20.
    texanisotropy = 3;
    EXPECT_EQ(run("gltextureanisotropy 20"), "Texture anisotropy changed to 8\n");
    EXPECT_EQ(run("gltextureanisotropy -1"), "Texture anisotropy changed to 8\n");

    // A card without anisotropic filtering gets no anisotropy parameter.
    glcaps.anisotropylimit = 1.0f;
    support::clearfakeglcalllog();
    EXPECT_EQ(run("gltextureanisotropy 2"), "Texture anisotropy changed to 0\n");
    EXPECT_EQ(support::fakeglcallsof("glTexParameterf").size(), 0u);
}

TEST_F(GLState, InitSetsTheFogHintOnlyForTheExactVendor) {
    struct Case {
        const char* vendor;
        GLenum hint;
    } cases[] = {{"NVIDIA Corporation", GL_NICEST},
                 {"NVIDIA Corporation ", GL_DONT_CARE},
                 {"nvidia corporation", GL_DONT_CARE},
                 {"Mesa", GL_DONT_CARE}};
    for (const Case& c : cases) {
        glcaps.vendortext = c.vendor;
        support::clearfakeglcalllog();
        polyinitgl();
        std::vector<support::fakeglcall> hints = support::fakeglcallsof("glHint");
        ASSERT_EQ(hints.size(), 1u) << c.vendor;
        EXPECT_EQ(hints[0].args, (std::vector<double>{GL_FOG_HINT, double(c.hint)})) << c.vendor;
        EXPECT_EQ(support::fakeglcallsof("glFogi")[0].args, (std::vector<double>{GL_FOG_MODE, GL_EXP2}));
        EXPECT_EQ(support::fakeglcallsof("glBlendFunc")[0].args,
                  (std::vector<double>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
        // polyinitgl sets the fog mode and the blend function but switches neither on.
        EXPECT_EQ(support::fakeglcalls("glEnable"), 0);
    }
}

// Multisampling is enabled when samples are asked for and the card has it. The hint also needs its
// own capability; without that, the third row still enables multisampling. glnvmultisamplehint
// only picks between GL_NICEST and GL_FASTEST.
TEST_F(GLState, InitTurnsMultisamplingOnWithTheVendorHint) {
    struct Case {
        int32_t samples;
        uint8_t hasmultisample, hashint;
        int32_t nvhint;
        std::vector<double> hint;  // the multisample hint, empty for none
        bool enabled;
    } cases[] = {
        {4, 1, 1, 1, {0x8534, GL_NICEST}, true},
        {4, 1, 1, 0, {0x8534, GL_FASTEST}, true},
        {4, 1, 0, 1, {}, true},
        {4, 0, 1, 1, {}, false},
        {0, 1, 1, 1, {}, false},
    };
    for (const Case& c : cases) {
        glmultisample = c.samples;
        glcaps.hasmultisample = c.hasmultisample;
        glcaps.hasmultisamplehint = c.hashint;
        glnvmultisamplehint = c.nvhint;
        support::clearfakeglcalllog();
        polyinitgl();
        std::vector<support::fakeglcall> hints = support::fakeglcallsof("glHint");
        ASSERT_EQ(hints.size(), c.hint.empty() ? 1u : 2u);
        if (!c.hint.empty()) {
            EXPECT_EQ(hints[1].args, c.hint);
        }
        std::vector<support::fakeglcall> enables = support::fakeglcallsof("glEnable");
        ASSERT_EQ(enables.size(), c.enabled ? 1u : 0u);
        if (c.enabled) {
            EXPECT_EQ(enables[0].args[0], 0x809D);
        }
    }
}

TEST_F(GLState, FirstResetSetsTheNeutralCameraLaterOnesKeepIt) {
    // Odd values that the first reset has to overwrite; the nonzero font texture gives it a GL
    // name to delete.
    polycos = polysin = polycosrange = polysinrange = 3.0f;
    polyfonttexture = 9;
    polyviewleft = 100.0f;
    polyresetgl();
    EXPECT_FLOAT_EQ(polycos, 0.0625f);
    EXPECT_FLOAT_EQ(polycosrange, 0.0625f);
    EXPECT_FLOAT_EQ(polysin, 0.0f);
    EXPECT_FLOAT_EQ(polysinrange, 0.0f);
    EXPECT_EQ(polyfonttexture, 0u);
    EXPECT_FLOAT_EQ(polyviewleft, -1.0f);
    EXPECT_EQ(support::fakeglcalls("glDeleteTextures"), 1);

    // Moved off their reset values again: the second reset leaves polycos alone but sets
    // polyviewleft back to -1. The log is not cleared in between, so the delete count of 1 below
    // covers both resets.
    polycos = 3.0f;
    polyviewleft = 100.0f;
    polyresetgl();
    EXPECT_FLOAT_EQ(polycos, 3.0f);
    EXPECT_FLOAT_EQ(polyviewleft, -1.0f);
    EXPECT_EQ(support::fakeglcalls("glDeleteTextures"), 1);  // no font texture the second time
}

TEST_F(GLState, InvalidationMarksSlotZeroOfTheMatchingHeaders) {
    pth* plain = addheader(5, 0, 0, 1);
    pth* clamped = addheader(5, 0, 1, 2);
    pth* otherpal = addheader(5, 1, 0, 3);
    pth* samebucket = addheader(5 + 4096, 0, 0, 4);
    pth* nopicture = addheader(6, 0, 0, 5);
    // A header with an empty slot zero must be passed over when pthinvalidateall marks the rest.
    nopicture->pic[0] = nullptr;
    auto marked = [&] {
        std::vector<int> out;
        for (pth* h : {plain, clamped, otherpal, samebucket}) out.push_back(h->pic[0]->flags & 0x80 ? 1 : 0);
        return out;
    };
    polyinvalidatetile(5, 0, 0);
    EXPECT_EQ(marked(), (std::vector<int>{1, 0, 0, 0}));
    // Flag 4 of the call corresponds to flag 1 of the header: (4 & 4) >> 2 is 1, so the clamped
    // header is marked now. The first header still carries its mark from the call before.
    polyinvalidatetile(5, 0, 4);
    EXPECT_EQ(marked(), (std::vector<int>{1, 1, 0, 0}));
    polyinvalidatetile(-1, 0, 0);  // no header of a bad tile, no stray bucket
    EXPECT_EQ(marked(), (std::vector<int>{1, 1, 0, 0}));
    pthinvalidateall();
    EXPECT_EQ(marked(), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(plain->flags, 0);  // the header's own flags stay
}

TEST_F(GLState, DumpsPrintNothingBeforeTheRegistryIsSetUp) {
    hightileinit();
    ASSERT_EQ(repldefinetexture(3, 0, 0.5f, "a.png", 0, -1, -1), 0);
    // The registry holds an entry and the hash gets a header, so only this flag can keep both
    // dumps empty.
    hightileinited = 0;
    addheader(5, 0, 0, 1);
    EXPECT_EQ(run("dumptexturedefs"), "");
    EXPECT_EQ(run("debugtexturehash"), "");
    hightileinited = 1;
    std::string hash = run("debugtexturehash");
    // rfind from position 0 tests for a prefix. What is printed right after repldef: and pic[0]:
    // is left out of the comparison.
    EXPECT_EQ(hash.rfind("// Begin texture hash dump\n picnum:5 palnum:0 flags:0000 repldef:", 0), 0u) << hash;
    EXPECT_NE(hash.find("   pic[0]: "), std::string::npos);
    EXPECT_NE(hash.find(" => glpic:1 flags:0 sizx/y:0/0 tsizx/y:0/0\n// End texture hash dump\n"), std::string::npos);
}

TEST_F(GLState, DumpTextureDefsListsNamesAndAlphaCutsPerTile) {
    hightileinit();
    ASSERT_EQ(repldefinetexture(3, 0, 0.5f, "walls/a b.png", 0, -1, -1), 0);
    ASSERT_EQ(repldefinetexture(3, 2, -1.0f, "a2.png", 1, -1, -1), 0);
    ASSERT_EQ(repldefinetexture(9499, 7, 1.5f, "last.jpg", 0, -1, -1), 0);
    const char* faces[6] = {"f", "r", "b", "l", "u", "d"};
    ASSERT_EQ(repldefineskybox(40, 0, faces), 0);  // a skybox alone has no file name
    // Tiles come in rising order. Within tile 3 the palette defined last is printed first. An
    // alpha cut of -1 is left out, and 1.5 appears as 1.
    EXPECT_EQ(run("dumptexturedefs"),
              "// Begin Texture Dump\n"
              "texture 3 {\n"
              "    pal 2 { name \"a2.png\" }\n"
              "    pal 0 { name \"walls/a b.png\" alphacut 0.5 }\n"
              "}\n"
              "texture 40 {\n"
              "}\n"
              "texture 9499 {\n"
              "    pal 7 { name \"last.jpg\" alphacut 1 }\n"
              "}\n"
              "// End Texture Dump\n");
}

TEST_F(GLState, ForceTexCacheRebuildUnloadsTheIndexAndAnswersWithItsMessage) {
    EXPECT_EQ(run("forcetexcacherebuild"),
              "PolyrendTexCache: cache index unloaded\n"
              "Compressed texture cache invalidated. Use 'restartvid' to reinitialise it.\n");
    EXPECT_EQ(texcachereplace, 1);
    EXPECT_EQ(texcachedisabled, 0);
    // A global that outlives the test, so the request is withdrawn here.
    texcachereplace = 0;
}

}  // namespace
