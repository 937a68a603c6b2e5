/*
 * Runs small definition scripts through the loader and checks what they leave behind: the texture
 * registry, the tile and voxel tables, the tints and the calls made to the model operations. The
 * fixture writes each script into a temporary folder that is on the search path, loads it by name
 * and returns only the text logged by that load, which the tests compare in full, line numbers
 * included. A recording set of model operations takes the place of real model loading, so the
 * order and arguments of the calls can be compared as a list. The loader and the engine keep their
 * state in globals, so SetUp and TearDown put those back around every test.
 */
#include "glrender/defs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/palette.h"
#include "engine/tiles.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "platform/cache.h"
#include "platform/deftok.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "tests/glrender/consolelog.h"
#include "tests/support/artwriter.h"
#include "tests/support/pictures.h"
#include "tests/support/support.h"

namespace {

// Model operations that record what the statements asked for. Files named
// "missing..." fail to load; frame names starting with "bad" are unknown.
struct recordedcall {
    // The operation's short tag. It decides what the other three fields hold, since each operation
    // fits its own arguments into them.
    std::string what;
    std::string name;
    int32_t a, b;
    bool operator==(const recordedcall&) const = default;
};
// Global because the operations below are lambdas without captures and have no object to record
// into. SetUp empties the list and restarts the model count.
std::vector<recordedcall> modelcalls;
int32_t modelsloaded = 0;

// Building a std::string from a null pointer is undefined, so a null name is recorded as a visible
// word instead.
std::string text(const char* s) { return s ? s : "(null)"; }

// The entries are matched to the fields of defmodelops by position, so their order here has to
// follow that struct.
const defmodelops kRecordingOps = {
    [](const char* file) -> int32_t {
        // Returns before recording, so a failed load leaves no trace in modelcalls.
        if (std::strncmp(file, "missing", 7) == 0) return -1;
        modelcalls.push_back({"load", file, 0, 0});
        // Models are numbered from 0 in load order: the first load gives 0, the second 1.
        return modelsloaded++;
    },
    [](int32_t shade, float scale, float zadd) -> int32_t {
        // The current model is recorded as well, which shows which model the parameters were meant
        // for. std::to_string writes six decimals, so expected values are built with it too: scale
        // 2 and zadd 0.5 give "2.000000 0.500000".
        modelcalls.push_back({"params", std::to_string(scale) + " " + std::to_string(zadd), shade, defcurrentmodel});
        return 0;
    },
    [](const char* frame, int32_t tile, int32_t skin) -> int32_t {
        // Refused frames are not recorded; the -3 shows up in the log as "Invalid frame name".
        if (frame && std::strncmp(frame, "bad", 3) == 0) return -3;
        modelcalls.push_back({"frame", text(frame), tile, skin});
        return 0;
    },
    [](const char* start, const char* end, int32_t speed, int32_t flags) -> int32_t {
        // The speed is recorded as the loader passes it on, not as the script writes it: fps 10
        // arrives here as 655.
        modelcalls.push_back({"anim", text(start) + "-" + text(end), speed, flags});
        return 0;
    },
    [](const char* file, int32_t pal, int32_t skin, int32_t surface) -> int32_t {
        if (pal > 255) return -3;
        // Packs two numbers into one field: skin 1 on surface 0 gives 100, skin 0 on surface 2
        // gives 2. This stays readable only while surfaces are below 100.
        modelcalls.push_back({"skin", file, pal, skin * 100 + surface});
        return 0;
    },
    [](int32_t tile, float xadd, float, float, float angadd, int32_t flags) -> int32_t {
        // Only the first and last of the four floats are kept, cut to whole numbers; xadd 3 with
        // angadd 7 reads "3 7".
        modelcalls.push_back({"hud", std::to_string(int(xadd)) + " " + std::to_string(int(angadd)), tile, flags});
        return 0;
    },
    [](int32_t tile) { modelcalls.push_back({"unbind", "", tile, 0}); },
    [](int32_t tile) -> int32_t { return tile == 77 ? 3 : -1; },
    [](int32_t model) -> int32_t {
        modelcalls.push_back({"delete", "", model, 0});
        return 0;
    },
};

// Gives each test an empty registry, a private folder and the recording model operations. The
// members are built before SetUp runs, so the log file is already open when the first messages
// arrive.
class Defs : public ::testing::Test {
protected:
    void SetUp() override {
        resetfilesystem();
        // Swallows whatever adding the search path prints, to keep it out of the test output.
        testing::internal::CaptureStdout();
        ASSERT_EQ(addsearchpath(dir.path().c_str()), 0);
        testing::internal::GetCapturedStdout();
        hightileinit();
        defresetstate();
        defsetmodelops(&kRecordingOps);
        modelcalls.clear();
        modelsloaded = 0;
        // Slot 0 is a real voxel, so "no voxel" has to be -1; a zeroed table would tie every tile
        // to the first one loaded.
        for (int32_t& v : tilevoxel) v = -1;  // as the engine starts them
        // Drops what the setup itself logged, so the first load returns its own messages only.
        log.fresh();
    }
    // Undoes the changes to global state, so that a later test in the same program does not meet
    // this one's tiles, symbols or model operations.
    void TearDown() override {
        defsetmodelops(nullptr);
        defresetstate();
        deftokclearsymbols();
        hightileinit();
        hightileinited = 0;
        polyresetsettings();
        closeartfile();
        resetfilesystem();
        for (int32_t t = 0; t < MAXTILES; t++) {
            definetilesize(t, 0, 0, 0);
            std::free(tilecompressedcopy[t]);
            // The pointer is cleared after the free because the next test's TearDown walks the
            // same table and would otherwise free the block twice.
            tilecompressedcopy[t] = nullptr;
            tilecompressedsize[t] = 0;
            tilevoxel[t] = -1;
        }
        // 65536 stands for scale 1; the voxel test's scale 2 is stored as 131072.
        for (int32_t& scale : voxelscale) scale = 65536;
        freetilecache();
    }
    // A failed ASSERT here leaves only this helper; the test is marked as failed but goes on.
    void write(const std::string& name, const std::string& content) {
        ASSERT_TRUE(support::writefile(dir.file(name), content));
    }
    // Loads a script given as text; returns what it logged.
    std::string load(const std::string& script, const char* name = "main.def") {
        write(name, script);
        EXPECT_EQ(loaddefscript(name), 0);
        return log.fresh();
    }
    // Turns a lookup into text that can be compared directly: "none" when there is no replacement,
    // "(no file)" when there is one without a file name.
    static std::string file(int32_t tile, int32_t pal, int32_t skybox = 0) {
        repldef* d = replfind(tile, pal, skybox);
        return !d ? "none" : d->filename ? d->filename : "(no file)";
    }

    support::TempDir dir;
    glrendertest::ConsoleLog log;
};

// Each case pairs a script with its exact log and some lookups. An empty log means that nothing at
// all was reported. The failing cases also check that the damage stays local: in texture 14
// palette 300 is refused, yet palette 1 in the same block is still entered.
TEST_F(Defs, TextureStatementsFillTheRegistry) {
    struct Lookup {
        int32_t tile, pal;
        const char* file;
    };
    struct Case {
        const char* script;
        const char* log;
        std::vector<Lookup> lookups;
    } cases[] = {
        {"texture 10 { pal 0 { file \"a.png\" alphacut 0.5 nocompress } }", "", {{10, 0, "a.png"}}},
        {"Texture 11 {\n PAL 2 { NAME \"b b.png\" } }", "", {{11, 2, "b b.png"}, {11, 0, "none"}}},
        {"TILE 12 { pal 0 { file c.png } }", "", {{12, 0, "c.png"}}},
        {"define W 20\ntexture W { pal 0 { file d.png } }", "", {{20, 0, "d.png"}}},
        {"definetexture 13 0 1 2 3 4 e.png", "", {{13, 0, "e.png"}}},
        {"texture 14 {\n pal 300 { file x.png }\n pal 1 { file f.png }\n}",
         "Error: missing or invalid 'palette number' for texture definition near line main.def:2\n",
         {{14, 1, "f.png"}, {14, 0, "none"}}},
        {"texture 9500 {\n pal 0 { file x.png }\n}\n\ntexture -1 { pal 0 { file y.png } }",
         "Error: missing or invalid 'tile number' for texture definition near line main.def:1\n"
         "Error: missing or invalid 'tile number' for texture definition near line main.def:5\n",
         {{0, 0, "none"}}},
        {"texture 15 {\n  pal 0 { alphacut 0.2 } }",
         "Error: missing 'file name' for texture definition near line main.def:2\n", {{15, 0, "none"}}},
        {"texture 16 { pal 0 { file a.png } }\nundeftexture 16", "", {{16, 0, "none"}}},
        {"texture 17 { pal 3 { file a.png } }\ntexture 18 { pal 0 { file b.png } }\nundeftexturerange 18 17",
         "Warning: backwards tile range on line main.def:3\n", {{17, 3, "none"}, {18, 0, "none"}}},
        {"undeftexture 9500\nundeftexturerange 0 9500",
         "Error: invalid tile number on line main.def:1\nError: invalid tile range on line main.def:2\n", {}},
        {"bogus\n\ntexture 5 { pal 0 { file a.png } }", "Error on line main.def:1.\n", {{5, 0, "a.png"}}},
        {"texture 6 { pal 0 { file ../a.png } }\ndefinetexture 7 0 0 0 0 0 /etc/passwd",
         "Error: file name \"../a.png\" leaves the game's folders on line main.def:1\n"
         "Error: file name \"/etc/passwd\" leaves the game's folders on line main.def:2\n",
         {{6, 0, "none"}, {7, 0, "none"}}},
        {"texture 8 { pal 0 { file a.png } }\n/* texture 9 { pal 0 { file b.png } } */ // tile 9\n"
         "texture 9 { pal 0 { file c.png } }",
         "", {{8, 0, "a.png"}, {9, 0, "c.png"}}},
    };
    for (const Case& c : cases) {
        // Empties the registry so that a lookup can't be satisfied by an earlier case.
        hightileinit();
        EXPECT_EQ(load(c.script), c.log) << c.script;
        for (const Lookup& l : c.lookups) EXPECT_EQ(file(l.tile, l.pal), l.file) << c.script;
    }
    hightileinit();
    load("texture 10 { pal 0 { file \"a.png\" alphacut 0.5 nocompress } }\ndefinetexture 13 0 1 2 3 4 e.png");
    EXPECT_FLOAT_EQ(replfind(10, 0, 0)->alphacut, 0.5f);
    EXPECT_EQ(replfind(10, 0, 0)->flags, 1);
    // The numbers 1 2 3 4 in the old one-line form reach neither field: alphacut stays at -1, the
    // value for "not given", and flags stays 0.
    EXPECT_FLOAT_EQ(replfind(13, 0, 0)->alphacut, -1.0f);
    EXPECT_EQ(replfind(13, 0, 0)->flags, 0);
}

TEST_F(Defs, DeclaredSizesAreRangeCheckedAndRereadTheTilesPixels) {
    // Tile 50 is 8 x 4 in its ART file and already in the cache.
    ASSERT_TRUE(support::writeartfile(dir.file("tiles000.art"), 50, {support::blanktile(8, 4, 7)}));
    ASSERT_EQ(loadpics(), 0);
    ASSERT_EQ(tilehaspixels(50), 1);
    // Discards what reading the ART file logged, so that the next comparison sees only the
    // script's error.
    log.fresh();
    // The two sizes are checked separately: 64 is taken, 40000 is refused, and the file name is
    // entered all the same. The tile therefore ends up 64 wide with its old height of 4.
    EXPECT_EQ(load("texture 50 {\n pal 0 { file a.png orig_sizex 64 orig_sizey 40000 } }"),
              "Error: invalid 'orig_sizex' or 'orig_sizey' for texture definition near line main.def:2\n");
    EXPECT_EQ(file(50, 0), "a.png");
    EXPECT_EQ(tilewidths[50], 64);
    EXPECT_EQ(tileheights[50], 4);
    // The block cached at the old size is gone; the next fetch makes one of
    // the new size, so nothing reads past the tile's pixels.
    EXPECT_EQ(tilepixels[50], nullptr);
    ASSERT_EQ(tilehaspixels(50), 1);
    int32_t count = 0;
    // Looks the block up in the cache by its owner, the address of the tile's pixel pointer. If no
    // entry matches, length stays 0 and the size check fails.
    const cacheentry_t* table = cachetable(&count);
    int32_t length = 0;
    for (int32_t i = 0; i < count; i++)
        if (table[i].owner == reinterpret_cast<void**>(&tilepixels[50])) length = table[i].length;
    // 256 bytes are needed now, where the old 8 x 4 tile took 32. The test asks for at least that
    // much, as the cache may hand out a larger block.
    EXPECT_GE(length, 64 * 4);
    EXPECT_EQ(tilepixels[50][0], 7);
}

TEST_F(Defs, SkyboxAndTintStatements) {
    // The third skybox lacks its tile and four faces, and each gap gets its own message instead of
    // the first one ending the check.
    EXPECT_EQ(load("skybox { tile 20 pal 1 ft a rt b bk c lf d up e dn f }\n"
                   "defineskybox 21 0 7 f1 r1 b1 l1 u1 d1\n"
                   "skybox { pal 0 front a right b }\n"
                   "tint { pal 3 red 300 g -5 flags 7 }\n"
                   "definetint 4 257 1 2 5\n"
                   "tint { red 1 }\n"),
              "Error: missing 'tile number' for skybox definition near line main.def:3\n"
              "Error: missing 'back face filename' for skybox definition near line main.def:3\n"
              "Error: missing 'left face filename' for skybox definition near line main.def:3\n"
              "Error: missing 'top face filename' for skybox definition near line main.def:3\n"
              "Error: missing 'bottom face filename' for skybox definition near line main.def:3\n"
              "Error: missing 'palette number' for tint definition near line main.def:6\n");
    // Faces are stored in the order front, right, back, left, top, bottom, which is also the order
    // of the file names in the one-line form.
    const char* faces[] = {"a", "b", "c", "d", "e", "f"};
    repldef* d = replfind(20, 1, 1);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 6; i++) EXPECT_STREQ(d->skybox->face[i], faces[i]);
    ASSERT_NE(replfind(21, 0, 1), nullptr);
    EXPECT_STREQ(replfind(21, 0, 1)->skybox->face[5], "d1");
    // The block form clamps: 300 becomes 255 and -5 becomes 0. Blue was not given and comes out as
    // 255.
    EXPECT_EQ(hightiletints[3].r, 255);
    EXPECT_EQ(hightiletints[3].g, 0);
    EXPECT_EQ(hightiletints[3].b, 255);
    // Flags 7 is stored as 3, and flags 5 further down as 1, which is what keeping the low two
    // bits gives.
    EXPECT_EQ(hightiletints[3].effects, 3);
    EXPECT_EQ(hightiletints[4].r, 1);  // the low byte of 257
    EXPECT_EQ(hightiletints[4].effects, 1);
}

TEST_F(Defs, IncludesShareSymbolsAndNameTheirOwnFile) {
    // Written before the load because the include is looked up while main.def is being read. The
    // unknown word on its third line checks that the message names the included file and its own
    // line count.
    write("sub.def", "define T 7\n\nbogus\n");
    EXPECT_EQ(load("include \"nothere.def\"\n#include sub.def\ntexture T { pal 0 { file a.png } }"),
              "Warning: Failed including nothere.def on line main.def:1\n"
              "Error on line sub.def:3.\n");
    EXPECT_EQ(file(7, 0), "a.png");
    // The symbols last for one top-level file.
    EXPECT_EQ(deftokfindsymbol("T", nullptr), 0);
    // A missing top-level file is an error for the caller, whereas a missing include above was
    // only a warning.
    EXPECT_EQ(loaddefscript("nothere.def"), -1);
}

TEST_F(Defs, IncludesNeverRecurseAndNestAtMostSixteenDeep) {
    EXPECT_EQ(load("include main.def\ntexture 1 { pal 0 { file a.png } }"),
              "Error: main.def includes itself on line main.def:1\n");
    EXPECT_EQ(file(1, 0), "a.png");

    // Each file in the chain defines the tile of its own number before including the next, so the
    // registry shows how deep the loader went.
    for (int i = 1; i <= 20; i++) {
        std::string n = std::to_string(i), next = std::to_string(i + 1);
        write("d" + n + ".def", "texture " + n + " { pal 0 { file a.png } }\ninclude d" + next + ".def\n");
    }
    // Sixteen levels below main.def are allowed: d16.def is still read and its tile entered, while
    // its include of d17.def is refused.
    EXPECT_EQ(load("include d1.def"), "Error: includes nested more than 16 deep at d17.def on line d16.def:2\n");
    EXPECT_EQ(file(16, 0), "a.png");
    EXPECT_EQ(file(17, 0), "none");
}

TEST_F(Defs, AModelThatFailsToLoadLeavesItsBlockToTheTopLevel) {
    EXPECT_EQ(load("model \"missing.md2\" {\n    scale 2\n    shade 1\n}\ntexture 3 { pal 0 { file a.png } }\n"),
              "Failure loading MD2/MD3 model \"missing.md2\"\n"
              "Error on line main.def:1.\n"
              "Error on line main.def:2.\n"
              "Error on line main.def:2.\n"
              "Error on line main.def:3.\n"
              "Error on line main.def:3.\n"
              "Error on line main.def:4.\n");
    EXPECT_EQ(defcurrentmodel, -1);
    EXPECT_EQ(file(3, 0), "a.png");
    EXPECT_TRUE(modelcalls.empty());
    // Without a model, the frame statements are ignored.
    EXPECT_EQ(load("definemodelframe idle 5 6\ndefinemodelanim a b 10 0\n"),
              "Warning: Ignoring frame definition.\nWarning: Ignoring animation definition.\n");
}

TEST_F(Defs, SkinNumbersFollowFramesAndSelection) {
    EXPECT_EQ(load("model \"m.md2\" {\n"
                   "  scale 2 shade 3 zadd 0.5\n"
                   "  skin { pal 0 file s0.png }\n"
                   "  skin { pal 1 file s0b.png surface 2 }\n"
                   "  frame { name idle tile 100 }\n"
                   "  skin { file s1.png }\n"
                   "  frame { frame run tile0 102 tile1 101 }\n"
                   "  skin { file s2.png }\n"
                   "  skin { file s2b.png }\n"
                   "}\n"
                   "definemodel m2.md2 1.5 4\n"
                   "definemodelskin 0 t0.png\n"
                   "definemodelframe a 200 201\n"
                   "selectmodelskin 5\n"
                   "definemodelframe b 202 202\n"
                   "definemodelskin 2 t1.png\n"),
              "Warning: backwards tile range on line main.def:7\n");
    // In a block, the skin number moves on at the first skin after a frame: s1.png gets 1 (100),
    // and s2.png and s2b.png share 2 (200). The backwards range 102 to 101 is swapped and walked
    // upwards. A block sends its parameters at its end, the one-line definemodel right after
    // loading. Selecting skin 5 affects frame b, but t1.png still gets skin 1.
    std::vector<recordedcall> want = {
        {"load", "m.md2", 0, 0},
        {"skin", "s0.png", 0, 0},
        {"skin", "s0b.png", 1, 2},
        {"frame", "idle", 100, 0},
        {"skin", "s1.png", 0, 100},
        {"frame", "run", 101, 1},
        {"frame", "run", 102, 1},
        {"skin", "s2.png", 0, 200},
        {"skin", "s2b.png", 0, 200},
        {"params", std::to_string(2.0f) + " " + std::to_string(0.5f), 3, 0},
        {"load", "m2.md2", 0, 0},
        {"params", std::to_string(1.5f) + " " + std::to_string(0.0f), 4, 1},
        {"skin", "t0.png", 0, 0},
        {"frame", "a", 200, 0},
        {"frame", "a", 201, 0},
        {"frame", "b", 202, 5},
        {"skin", "t1.png", 2, 100},
    };
    EXPECT_EQ(modelcalls, want);
}

TEST_F(Defs, ModelSubBlocksReportWhatTheyLack) {
    // Every faulty sub-block is reported and skipped without ending the model, so the good anim
    // and hud blocks and the final parameters still get through. The bad frame covers two tiles
    // but is reported once.
    EXPECT_EQ(load("model m.md2 {\n"
                   "  frame { name idle }\n"
                   "  frame { name idle tile0 5 }\n"
                   "  frame { name bad tile0 5 tile1 6 }\n"
                   "  frame { name idle tile 9500 }\n"
                   "  anim { frame1 b }\n"
                   "  anim { frame0 a }\n"
                   "  anim { frame0 a frame1 b fps 10 flags 1 }\n"
                   "  skin { pal 3 }\n"
                   "  skin { pal 300 file s.png }\n"
                   "  hud { xadd 1 }\n"
                   "  hud { tile1 4 }\n"
                   "  hud { tile0 9 tile1 8 xadd 3 angadd 7 flipped nobob hide nodepth }\n"
                   "}\n"
                   "undefmodel 9500\n"
                   "undefmodelrange 5 3\n"
                   "undefmodelof 77\n"
                   "undefmodelof 78\n"),
              "Error: missing 'first tile number' for frame definition near line main.def:2\n"
              "Error: missing 'last tile number' for frame definition near line main.def:3\n"
              "Invalid frame name on line main.def:4\n"
              "Invalid tile number on line main.def:5\n"
              "Error: missing 'start frame' for anim definition near line main.def:6\n"
              "Error: missing 'end frame' for anim definition near line main.def:7\n"
              "Error: missing 'skin filename' for skin definition near line main.def:9\n"
              "Invalid palette number on line main.def:10\n"
              "Error: missing 'first tile number' for hud definition near line main.def:11\n"
              "Error: missing 'first tile number' for hud definition near line main.def:12\n"
              "Warning: backwards tile range on line main.def:13\n"
              "Error: invalid tile number on line main.def:15\n"
              "Warning: backwards tile range on line main.def:16\n");
    // The hud range 9 to 8 is swapped, and its four flag words add up to 15. Parameters not given
    // default to scale 1, zadd 0 and shade 0. The range 5 to 3 unbinds 3, 4 and 5. Tile 77 belongs
    // to model 3, which is deleted; tile 78 has no model, so nothing is called for it.
    std::vector<recordedcall> want = {
        {"load", "m.md2", 0, 0},
        {"anim", "a-b", 655, 1},
        {"hud", "3 7", 8, 15},
        {"hud", "3 7", 9, 15},
        {"params", std::to_string(1.0f) + " " + std::to_string(0.0f), 0, 0},
        {"unbind", "", 3, 0},
        {"unbind", "", 4, 0},
        {"unbind", "", 5, 0},
        {"delete", "", 3, 0},
    };
    EXPECT_EQ(modelcalls, want);
}

TEST_F(Defs, VoxelsFillTheirTilesAndRefuseBadRanges) {
    ASSERT_EQ(loadpics(), 0);
    log.fresh();
    support::VoxelModel box = support::boxmodel(2, 2, 2, 3);
    std::array<uint8_t, 768> palette{};
    std::vector<uint8_t> kvx = support::kvxfile({support::kvxlevel(box)}, palette);
    ASSERT_TRUE(support::writefile(dir.file("v.kvx"), kvx));
    // Three loads succeed and take slots 0, 1 and 2 in turn. The first statement comes before any
    // voxel exists and is ignored. After the missing file, each of the four tokens of its block is
    // reported on its own.
    EXPECT_EQ(load("definevoxeltiles 1 2\n"
                   "definevoxel v.kvx\n"
                   "definevoxeltiles 9499 9501\n"
                   "definevoxeltiles 6 5\n"
                   "voxel v.kvx {\n"
                   "  tile 40 tile0 43 tile1 42 scale 2\n"
                   "  tile 9500\n"
                   "}\n"
                   "voxel v.kvx { tile1 1 }\n"
                   "definevoxeltiles 7 7\n"
                   "voxel missing.kvx { scale 1 }\n"
                   "definevoxel ../v.kvx\n"),
              "Warning: Ignoring voxel tiles definition.\n"
              "Invalid tile range on line main.def:3\n"
              "Warning: backwards tile range on line main.def:4\n"
              "Warning: backwards tile range on line main.def:6\n"
              "Invalid tile number on line main.def:7\n"
              "Warning: backwards tile range on line main.def:9\n"
              "Invalid tile range on line main.def:9\n"
              "Warning: Ignoring voxel tiles definition.\n"
              "Failure loading voxel file \"missing.kvx\"\n"
              "Error on line main.def:11.\n"
              "Error on line main.def:11.\n"
              "Error on line main.def:11.\n"
              "Error on line main.def:11.\n"
              "Error: file name \"../v.kvx\" leaves the game's folders on line main.def:12\n"
              "Failure loading voxel file \"../v.kvx\"\n");
    EXPECT_EQ(tilevoxel[1], -1);
    // Tile 9499 is valid by itself, but a range that runs past the last tile is refused as a
    // whole, not cut short.
    EXPECT_EQ(tilevoxel[9499], -1);
    EXPECT_EQ(tilevoxel[5], 0);
    EXPECT_EQ(tilevoxel[6], 0);
    EXPECT_EQ(tilevoxel[40], 1);
    EXPECT_EQ(tilevoxel[42], 1);
    EXPECT_EQ(tilevoxel[43], 1);
    EXPECT_EQ(tilevoxel[41], -1);
    EXPECT_EQ(voxelscale[1], 131072);
    EXPECT_EQ(tilevoxel[7], -1);  // the voxel block's slot is no longer current
    // Only the three successful loads used up a slot; the missing file and the refused path did
    // not.
    EXPECT_EQ(nextvoxelslot, 3);
}

TEST_F(Defs, TileFromTextureMakesTheTilesPixels) {
    ASSERT_EQ(loadpics(), 0);
    log.fresh();
    // Pictures are decoded from the current directory (the game's folder).
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Fills the palette with one grey so that entries 1 to 3, set next, are the only matches for
    // pure red, green and blue. Components run to 63 here, not 255.
    for (int i = 0; i < 256; i++) basepalette[i][0] = basepalette[i][1] = basepalette[i][2] = 32;
    const uint8_t colours[3][3] = {{63, 0, 0}, {0, 63, 0}, {0, 0, 63}};
    for (int i = 0; i < 3; i++)
        for (int c = 0; c < 3; c++) basepalette[i + 1][c] = colours[i][c];
    // Has to follow the palette changes, because the colour matching is prepared from the palette
    // as it stands at this call.
    makecolorindex();
    // 3 x 2, top row first: red, green, blue / blue, red (alpha 254), green.
    support::tgapicture tga;
    tga.type = 2;
    tga.width = 3;
    tga.height = 2;
    tga.bits = 32;
    // In a TGA header 0x20 puts the first row at the top, and the low bits give 8 bits of alpha.
    tga.descriptor = 0x28;
    tga.values = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFEFF0000, 0xFF00FF00};
    ASSERT_TRUE(support::writefile(dir.file("p.tga"), support::maketga(tga)));
    // Starts with a different size and with the outer bytes of the animation word set, to show
    // which parts the statement replaces and which it keeps.
    definetilesize(30, 8, 8, 0xAB00000F);
    EXPECT_EQ(load("tilefromtexture 30 { file p.tga alphacut 300 xoffset -200 yoffset 200 }\n"
                   "tilefromtexture 9500 { file p.tga }\n"
                   "tilefromtexture 31 { alphacut 3 }\n"
                   "tilefromtexture 32 { file nothere.tga }\n"),
              "Error: missing or invalid 'tile number' for texture definition near line main.def:2\n"
              "Error: missing 'file name' for tilefromtexture definition near line main.def:3\n"
              "Error: file \"nothere.tga\" does not exist\n");
    // The current directory belongs to the whole process, so it is put back before the remaining
    // checks.
    ASSERT_EQ(chdir(previous), 0);
    std::free(previous);
    EXPECT_EQ(tilewidths[30], 3);
    EXPECT_EQ(tileheights[30], 2);
    // The offsets are clamped to a signed byte: -200 becomes -128 (0x80) in the second lowest
    // byte, 200 becomes 127 (0x7F) in the one above. The outer bytes 0xAB and 0x0F survive.
    EXPECT_EQ(tileanims[30], 0xAB7F800Fu);
    ASSERT_GT(tilecompressedsize[30], 0);
    ASSERT_EQ(tilehaspixels(30), 1);
    // Column by column; the texel below the alpha cut is see-through.
    std::vector<uint8_t> pixels(tilepixels[30], tilepixels[30] + 6);
    // The left column is red over blue, giving 1, 3; the middle is green over the red with alpha
    // 254, giving 2, 255; the right is blue over green, giving 3, 2. The cut of 300 acts as 255,
    // which is why alpha 254 already falls below it.
    EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 3, 2, 255, 3, 2}));
}

TEST_F(Defs, TheTextureDumpReadsBackAsTheSameDefinitions) {
    // Needed before the dump command can be run by name on the console.
    polyregistercvars(0);
    load("texture 3 { pal 0 { file \"a b.png\" alphacut 0.25 } pal 4 { file c.png } }\n"
         "definetexture 9000 2 0 0 0 0 d.jpg\n");
    ASSERT_EQ(OSD_ExecuteLine("dumptexturedefs"), 0);
    std::string dump = log.fresh();
    // Within a tile the palette defined last comes first. An alphacut is written only where one
    // was given, so c.png and d.jpg have none.
    EXPECT_EQ(dump,
              "// Begin Texture Dump\n"
              "texture 3 {\n"
              "    pal 4 { name \"c.png\" }\n"
              "    pal 0 { name \"a b.png\" alphacut 0.25 }\n"
              "}\n"
              "texture 9000 {\n"
              "    pal 2 { name \"d.jpg\" }\n"
              "}\n"
              "// End Texture Dump\n");
    // Clears the registry, so everything found below must have come from reading the dump back.
    hightileinit();
    EXPECT_EQ(load(dump, "dump.def"), "");
    EXPECT_EQ(file(3, 0), "a b.png");
    EXPECT_FLOAT_EQ(replfind(3, 0, 0)->alphacut, 0.25f);
    EXPECT_EQ(file(3, 4), "c.png");
    // The left-out alphacut reads back as -1, so omitting it from the dump loses nothing.
    EXPECT_FLOAT_EQ(replfind(3, 4, 0)->alphacut, -1.0f);
    EXPECT_EQ(file(9000, 2), "d.jpg");
}

}  // namespace
