#include "glrender/models.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "glrender/defs.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/polyrender.h"
#include "glrender/textures.h"
#include "glrender/voxels.h"
#include "platform/glcaps.h"
#include "tests/glrender/consolelog.h"
#include "tests/glrender/fakeglcard.h"
#include "tests/support/fakegl.h"
#include "tests/support/modelwriter.h"
#include "tests/support/pictures.h"
#include "tests/support/support.h"

namespace {

// Lets a unique_ptr own what the readers return, deleting it through its concrete type. A refused
// file gives null, for which unique_ptr does not call this.
template <typename T>
struct Freed {
    void operator()(T* m) const { delete m; }
};
using md2ptr = std::unique_ptr<md2model, Freed<md2model>>;
using md3ptr = std::unique_ptr<md3model, Freed<md3model>>;

md2ptr readmd2(const std::vector<uint8_t>& b, const char* name = "models/a.md2") {
    return md2ptr(md2read(b.data(), b.size(), name));
}
md3ptr readmd3(const std::vector<uint8_t>& b) { return md3ptr(md3read(b.data(), b.size())); }

TEST(MD2Reader, ReadsFramesCommandsSkinsAndFolder) {
    support::md2file f;
    f.framenames = {"stand", "run1"};
    // Sixty-four characters fill the name field completely and leave no room for a closing zero.
    f.skins = {"skin0.tga", std::string(64, 'x')};
    md2ptr m = readmd2(support::makemd2(f), "models\\sub/thing.md2");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, 2);
    EXPECT_FLOAT_EQ(m->basescale, 0.01f);
    EXPECT_EQ(m->framecount, 2);
    EXPECT_EQ(m->vertexcount, 3);
    // The folder runs up to and including the last slash, with the backslash kept as it was; a
    // bare file name gives an empty folder.
    EXPECT_EQ(m->folder, "models\\sub/");
    ASSERT_EQ(m->skinnames.size(), 2u);
    EXPECT_EQ(m->skinnames[0], "skin0.tga");
    EXPECT_EQ(m->skinnames[1], std::string(63, 'x'));  // an unterminated name stops at 63
    EXPECT_EQ(m->ownpics.size(), 8u);
    EXPECT_EQ(mdfindframe(m.get(), "run1"), 1);
    // A frame that isn't found gives the frame count, here 2, so callers must compare against the
    // count. Names have to match whole: "run" does not find "run1".
    EXPECT_EQ(mdfindframe(m.get(), "run"), 2);
    EXPECT_EQ(readmd2(support::makemd2(f), "thing.md2")->folder, "");
}

TEST(MD2Reader, DamagedFilesAreRefused) {
    std::vector<uint8_t> good = support::makemd2({});
    // Copies the good file and overwrites four bytes at the offset, low byte first, as the format
    // stores its integers. Since the original stays intact, each patched case carries a single
    // damaged field.
    auto patched = [&](size_t at, int32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
        return b;
    };
    // A command is a vertex count, positive for a strip and negative for a fan, followed by three
    // words per vertex: two texture coordinates and a vertex index. A count of 0 ends the list.
    support::md2file badindex;
    badindex.glcmds = {3, 0, 0, 0, 0, 0, 1, 0, 0, 3, 0};  // vertex 3 of 3
    // Five vertices need 15 words after the count, but 6 are there.
    support::md2file longstrip;
    longstrip.glcmds = {-5, 0, 0, 0, 0, 0, 1};  // a fan of 5 in a list of 7 words
    support::md2file negative;
    // An index of -1 would slip past a signed check that tests the upper bound alone.
    negative.glcmds = {1, 0, 0, -1, 0};
    // The header is a row of four-byte integers, so the frame count, word 10, sits at offset 40. A
    // frame needs 40 bytes plus 4 per vertex, 52 for three vertices, so a frame size of 40 leaves
    // the vertices no room. The huge skin count, at 64 bytes a name, overflows 32 bits when
    // multiplied out, which a size check has to withstand.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"version 7", patched(4, 7)},
        {"magic", patched(0, 0)},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 68)},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"frame size below the vertices", patched(16, 40)},
        {"negative frame count", patched(40, -1)},
        {"no frames", patched(40, 0)},
        {"frames past the end", patched(56, int32_t(good.size()))},
        {"negative skin offset", patched(44, -64)},
        {"huge skin count", patched(20, 0x7FFFFFFF)},
        {"GL commands past the end", patched(36, 1000)},
        {"GL vertex index", support::makemd2(badindex)},
        {"GL strip past the list", support::makemd2(longstrip)},
        {"negative GL vertex index", support::makemd2(negative)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readmd2(c.bytes));
    }
}

TEST(MD3Reader, ReadsFramesSurfacesAndNoTags) {
    support::md3file f;
    // The default file already has one surface, so this one lands at index 1. Its empty triangle
    // list comes back as a fan over the four vertices.
    f.surfaces.push_back({"head", 4, {}});
    md3ptr m = readmd3(support::makemd3(f));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, 3);
    EXPECT_EQ(m->framecount, 2);
    EXPECT_TRUE(m->tags.empty());
    ASSERT_EQ(m->surfaces.size(), 2u);
    EXPECT_EQ(m->surfaces[1].name, "head");
    EXPECT_EQ(m->surfaces[1].triangles, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    // Two frames of four vertices with four numbers each make 32 values, stored frame by frame, so
    // frame 1 begins at 16.
    EXPECT_EQ(m->surfaces[1].vertices.size(), 2u * 4 * 4);
    EXPECT_EQ(m->surfaces[1].vertices[4 * 4], 64);  // frame 1, vertex 0, x
    EXPECT_EQ(mdfindframe(m.get(), "idle1"), 1);
    EXPECT_EQ(mdfindframe(m.get(), "walk"), 2);
    f.tagcount = 1;
    md3ptr tagged = readmd3(support::makemd3(f));
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->tags.size(), 112u);
}

TEST(MD3Reader, DamagedFilesAreRefused) {
    std::vector<uint8_t> good = support::makemd3({});
    // The first surface follows the 108-byte header and two 56-byte frame records, as there are no
    // tags: 108 + 112 = 220. Surface fields are patched relative to this.
    const size_t surface = 108 + 2 * 56;
    auto patched = [&](size_t at, int32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
        return b;
    };
    support::md3file badtri;
    badtri.surfaces[0].triangles = {0, 1, 3};
    // A surface must have as many frames as the model, so 3 against 2 is refused. The vertex count
    // of 1 << 30, at 8 bytes a vertex, comes to 2 to the power 33, which would wrap to 0 in 32
    // bits and seem to fit.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
        {"frames past the end", patched(76, 1000)},
        {"tags past the end", patched(80, 3)},
        {"surface past the end", patched(84, 2)},
        {"negative surface offset", patched(100, -4)},
        {"surface frame count", patched(surface + 72, 3)},
        {"surface vertex count", patched(surface + 80, 1 << 30)},
        {"surface triangle offset", patched(surface + 88, 1 << 20)},
        {"triangle vertex index", support::makemd3(badtri)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readmd3(c.bytes));
    }
    // A surface whose end offset is 0 would be read again and again.
    EXPECT_FALSE(readmd3(patched(surface + 104, 0)));
}

// The registry with files in a temporary folder, a fake clock and the GL stand-in.
uint32_t fakenow = 0;

class ModelRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(card.load());
        savedclock = modelclock;
        // The clock is a plain function pointer, so the lambda can't capture; that is why fakenow
        // sits outside the fixture.
        modelclock = [] { return fakenow; };
        fakenow = 1000;
        // getcwd allocates this buffer itself. TearDown uses it to go back and then frees it.
        previousdir = getcwd(nullptr, 0);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        std::memset(spriteextras, 0, sizeof spriteextras);
        mdfreeall();
        modelsinited = 0;
        defcurrentmodel = -1;
        sprite = {};
        sprite.picnum = kTile;
        sprite.scalex = sprite.scaley = 64;
        // The parent is the index of the sprite's animation state, which the tests read as
        // spriteextras[5].
        sprite.parent = 5;
        log.fresh();
    }
    void TearDown() override {
        mdfreeall();
        modelsinited = 0;
        defcurrentmodel = -1;
        pthfreeall();
        std::memset(spriteextras, 0, sizeof spriteextras);
        modelclock = savedclock;
        card.unload();
        EXPECT_EQ(chdir(previousdir), 0);
        std::free(previousdir);
    }
    // Writes the bytes to the temporary folder, loads them by bare name and makes the result
    // current. A failed load makes -1 current, which later definition calls see as no model.
    // EXPECT is used because ASSERT can't return from a function that has a result.
    int32_t loadcurrent(const std::string& name, const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(support::writefile(dir.file(name), bytes));
        defcurrentmodel = mdloadfile(name.c_str());
        return defcurrentmodel;
    }
    // Writes a 4 by 4 picture of a single colour. A failed ASSERT leaves just this helper, and the
    // calling test runs on.
    void writeskin(const std::string& name, uint32_t colour) {
        support::tgapicture p;
        p.width = p.height = 4;
        p.bits = 24;
        p.values.assign(16, colour);
        ASSERT_TRUE(support::writefile(dir.file(name), support::maketga(p)));
    }
    // Frames 0-6 named f0 ... f6.
    std::vector<uint8_t> sevenframes() {
        support::md2file f;
        f.framenames = {"f0", "f1", "f2", "f3", "f4", "f5", "f6"};
        return support::makemd2(f);
    }
    // Neither the index nor the cast is checked, so the slot must hold a loaded model of that
    // type.
    mdmodel* model(int32_t i) { return static_cast<mdmodel*>(modellist[size_t(i)]); }

    static constexpr int32_t kTile = 300;
    support::TempDir dir;
    glrendertest::ConsoleLog log;
    char* previousdir = nullptr;
    FakeGLCard card;
    uint32_t (*savedclock)() = nullptr;
    spriterecord sprite;
};

TEST_F(ModelRegistry, LoadsByNameAndMagicAndKeepsSlotsOnDelete) {
    EXPECT_EQ(mdtilemodel(kTile), -1);  // before the tables exist
    EXPECT_EQ(loadcurrent("a.md2", support::makemd2({})), 0);
    EXPECT_EQ(loadcurrent("b.md3", support::makemd3({})), 1);
    EXPECT_EQ(loadcurrent("c.kvx", support::makekvx(support::solidgrid(1, 1, 1, 2))), 2);
    EXPECT_EQ(loadcurrent("d.bin", {'J', 'U', 'N', 'K', 0, 0, 0, 0}), -1);
    EXPECT_EQ(loadcurrent("e.md2", std::vector<uint8_t>(40, 0)), -1);
    EXPECT_EQ(mdloadfile("missing.md2"), -1);
    // The three failed loads took no slot. Forty zero bytes were refused despite the .md2 name.
    ASSERT_EQ(modellist.size(), 3u);
    EXPECT_EQ(modellist[0]->kind, 2);
    EXPECT_EQ(modellist[1]->kind, 3);
    EXPECT_EQ(modellist[2]->kind, 1);

    defcurrentmodel = 2;
    EXPECT_EQ(mdbindframe("anything", kTile + 1, 4), 0);  // a voxel binds frame and skin 0
    EXPECT_EQ(tilemodelmap[kTile + 1].skin, 0);
    defcurrentmodel = 0;
    EXPECT_EQ(mdbindframe("frame0", kTile, 1), 0);
    EXPECT_EQ(mdtilemodel(kTile), 0);
    // Deleting empties the slot instead of erasing it, because tile bindings store indices: an
    // erase would move model 2 to slot 1 and break the binding of kTile + 1.
    EXPECT_EQ(mddeletemodel(0), 0);
    EXPECT_EQ(modellist[0], nullptr);
    EXPECT_EQ(mdtilemodel(kTile), -1);
    EXPECT_EQ(mdtilemodel(kTile + 1), 2);  // other models keep their indices
    EXPECT_EQ(mddeletemodel(3), -1);
    EXPECT_EQ(mddeletemodel(-1), -1);
    mdfreeall();
    EXPECT_TRUE(modellist.empty());
    EXPECT_EQ(mdtilemodel(kTile + 1), -1);
}

TEST_F(ModelRegistry, DefinitionOperationsCheckTheirArguments) {
    // Without a current model each of these operations gives -1. Once one is loaded, -2 and -3
    // tell which argument was refused.
    EXPECT_EQ(mdsetparams(1, 2.0f, 3.0f), -1);
    EXPECT_EQ(mdbindframe("frame0", kTile, 0), -1);
    EXPECT_EQ(mdaddskin("s.tga", 0, 0, 0), -1);
    EXPECT_EQ(mdsethud(kTile, 0, 0, 0, 0, 0), -1);
    ASSERT_EQ(loadcurrent("a.md2", sevenframes()), 0);
    EXPECT_EQ(mdsetparams(1, 2.0f, 3.0f), 0);
    EXPECT_EQ(modellist[0]->shade, 1);
    EXPECT_EQ(mdbindframe("f1", 9500, 0), -2);
    EXPECT_EQ(mdbindframe("nosuch", kTile, 0), -3);
    EXPECT_EQ(mdbindframe(nullptr, kTile, 0), -3);
    EXPECT_EQ(mdaddanim("nosuch", "f2", 100, 0), -2);
    EXPECT_EQ(mdaddanim("f1", "nosuch", 100, 0), -3);
    EXPECT_EQ(mdaddanim("f1", "f2", 100, 0), 0);
    EXPECT_EQ(mdaddanim("f3", "f4", 100, 1), 0);
    EXPECT_EQ(model(0)->anims.front().startframe, 3);  // newest first
    EXPECT_EQ(mdaddskin(nullptr, 0, 0, 0), -2);
    EXPECT_EQ(mdaddskin("s.tga", 256, 0, 0), -3);
    EXPECT_EQ(mdaddskin("s.tga", 0, 0, 0), 0);
    EXPECT_EQ(mdaddskin("t.tga", 0, 0, 0), 0);
    EXPECT_EQ(mdaddskin("u.tga", 1, 0, 0), 0);
    // The first two definitions share palette, skin and surface, so t.tga replaces s.tga in place.
    // The palette 1 entry is added, leaving two.
    ASSERT_EQ(model(0)->skins.size(), 2u);
    EXPECT_EQ(model(0)->skins[0].filename, "t.tga");
    EXPECT_EQ(mdsethud(9500, 0, 0, 0, 0, 0), -2);
    EXPECT_EQ(mdsethud(kTile, 1, 2, 3, 16, 4), 0);
    // The angle is stored with 0x800 added, so 16 becomes 2064. The placement goes to table 1, and
    // table 0 keeps its zero.
    EXPECT_EQ(tilehudplace[1][kTile].angle, 16 + 0x800);
    EXPECT_EQ(tilehudplace[0][kTile].angle, 0);
}

TEST_F(ModelRegistry, LoopingAnimationStepsAtItsRateAndBlends) {
    ASSERT_EQ(loadcurrent("a.md2", sevenframes()), 0);
    ASSERT_EQ(mdbindframe("f3", kTile, 0), 0);
    // The rate is in 1/65536 frames per millisecond. 655.36 is cut to 655, a little under ten
    // frames a second, which is why the expected blends fall slightly short of round numbers.
    ASSERT_EQ(mdaddanim("f3", "f5", int32_t(10 * 65.536), 0), 0);
    mdmodel* m = model(0);
    mdanimate(m, &sprite);  // starts the animation
    EXPECT_EQ(spriteextras[5].animstarttime, 1000u);
    // Elapsed time times rate gives the position. At 1050 it is 50 * 655 / 65536 = 0.4997, about
    // halfway from frame 3 to 4. At 1210 it is about 2.099, so frame 5 blends towards 3, the
    // loop's start. At 1310 the position of about 3.098 wraps to 0.098 and frame 3 is back.
    struct Case {
        uint32_t at;
        int32_t current, next;
        float blend;
    } cases[] = {
        {1000, 3, 4, 0.0f}, {1050, 3, 4, 0.4997f}, {1110, 4, 5, 0.0991f},
        {1210, 5, 3, 0.0986f}, {1310, 3, 4, 0.098f}, {1410, 4, 5, 0.0975f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        fakenow = c.at;
        mdanimate(m, &sprite);
        EXPECT_EQ(m->currentframe, c.current);
        EXPECT_EQ(m->nextframe, c.next);
        EXPECT_NEAR(m->blend, c.blend, 0.001f);
    }
    // Long runs keep wrapping; the start time moves along with them.
    fakenow = 1000 + 3000000;
    mdanimate(m, &sprite);
    // Three million milliseconds cover about 29983 frames, so the check is for the range of the
    // loop and not for one frame.
    EXPECT_GE(m->currentframe, 3);
    EXPECT_LE(m->currentframe, 5);
    EXPECT_GT(spriteextras[5].animstarttime, 1000u);
    // A clock behind the start restarts the animation.
    fakenow = 10;
    mdanimate(m, &sprite);
    EXPECT_EQ(m->currentframe, 3);
    EXPECT_EQ(spriteextras[5].animstarttime, 10u);
}

TEST_F(ModelRegistry, PlayOnceHoldsItsEndAndNoAnimationHoldsItsStart) {
    ASSERT_EQ(loadcurrent("a.md2", sevenframes()), 0);
    ASSERT_EQ(mdbindframe("f3", kTile, 0), 0);
    ASSERT_EQ(mdaddanim("f3", "f5", int32_t(10 * 65.536), 1), 0);
    mdmodel* m = model(0);
    mdanimate(m, &sprite);
    // Five seconds are about 50 frames, far past the two steps from 3 to 5. The next frame is
    // given as 3, but a blend of 0 keeps it from showing.
    fakenow = 1000 + 5000;
    mdanimate(m, &sprite);
    EXPECT_EQ(m->currentframe, 5);
    EXPECT_EQ(m->nextframe, 3);
    EXPECT_FLOAT_EQ(m->blend, 0.0f);

    // With this flag the sprite rests on the animation's start frame whatever the clock says. The
    // next frame is 3 as well, so blending can't cause movement.
    spriteextras[5].flags = SPRITEEXTRA_NOANIM;
    for (uint32_t t : {6000u, 6150u, 6250u}) {
        fakenow = t;
        mdanimate(m, &sprite);
        EXPECT_EQ(m->currentframe, 3);
        EXPECT_EQ(m->nextframe, 3);
    }
    // A tile bound to a frame no animation starts on shows that frame.
    ASSERT_EQ(mdbindframe("f1", kTile, 0), 0);
    mdanimate(m, &sprite);
    EXPECT_EQ(m->currentframe, 1);
    EXPECT_EQ(m->blend, 0.0f);
}

TEST_F(ModelRegistry, SkinRankPrefersPaletteZeroOfTheSameSkin) {
    ASSERT_EQ(loadcurrent("a.md2", support::makemd2({})), 0);
    writeskin("pal7skin0.tga", 0x0000FF);
    writeskin("pal0skin1.tga", 0x00FF00);
    writeskin("pal0skin0.tga", 0xFF0000);
    writeskin("pal7skin1.tga", 0xFFFFFF);
    ASSERT_EQ(mdaddskin("pal0skin0.tga", 0, 0, 0), 0);
    ASSERT_EQ(mdaddskin("pal7skin0.tga", 7, 0, 0), 0);
    ASSERT_EQ(mdaddskin("pal0skin1.tga", 0, 1, 0), 0);
    mdmodel* m = model(0);
    // Names the skin file behind a fetched picture by looking for its pointer in the pictures of
    // each definition. "none" is a failed fetch, and "own" a picture that belongs to no
    // definition.
    auto fetched = [&](int32_t skin, int32_t pal) -> std::string {
        pthpic* p = fetchmodelskin(m, skin, pal, 0);
        if (!p) return "none";
        for (const mdskin& s : m->skins)
            for (pthpic* q : s.pics)
                if (q == p) return s.filename;
        return "own";
    };
    // Skin 1 has no palette 7 definition yet, and its own palette 0 beats palette 7 of skin 0.
    // Skin 2 has no definitions, so skin 0 answers for it, first with the same palette and then
    // with palette 0.
    EXPECT_EQ(fetched(1, 7), "pal0skin1.tga");
    EXPECT_EQ(fetched(2, 7), "pal7skin0.tga");
    EXPECT_EQ(fetched(2, 3), "pal0skin0.tga");
    ASSERT_EQ(mdaddskin("pal7skin1.tga", 7, 1, 0), 0);
    EXPECT_EQ(fetched(1, 7), "pal7skin1.tga");  // an exact match wins
    // A palette outside 0 to 255 is refused and does not reach the fallbacks.
    EXPECT_EQ(fetched(1, 256), "none");
}

TEST_F(ModelRegistry, OwnSkinsComeFromTheModelFolderAndStayInside) {
    ASSERT_EQ(mkdir(dir.file("models").c_str(), 0755), 0);
    support::md2file f;
    f.skins = {"skin.tga", "../../etc/secret.tga", "/abs.tga"};
    ASSERT_TRUE(support::writefile(dir.file("models/a.md2"), support::makemd2(f)));
    writeskin("models/skin.tga", 0x808080);
    // These two files exist so that null means a refused path and not just a missing file:
    // dropping the folders or the leading slash from the names above would find them.
    writeskin("secret.tga", 0x808080);
    writeskin("abs.tga", 0x808080);
    defcurrentmodel = mdloadfile("models/a.md2");
    ASSERT_EQ(defcurrentmodel, 0);
    mdmodel* m = model(0);
    EXPECT_NE(fetchmodelskin(m, 0, 0, 0), nullptr);
    // The picture is kept in the model, so a second fetch returns the same pointer.
    EXPECT_EQ(fetchmodelskin(m, 0, 0, 0), m->ownpics[0]);
    EXPECT_EQ(fetchmodelskin(m, 9, 0, 0), m->ownpics[0]);  // past the skin count: skin 0
    EXPECT_EQ(fetchmodelskin(m, 1, 0, 0), nullptr);
    EXPECT_EQ(fetchmodelskin(m, 2, 0, 0), nullptr);
}

TEST_F(ModelRegistry, MissingSkinIsReportedWhenVerbose) {
    ASSERT_EQ(loadcurrent("a.md2", support::makemd2({})), 0);
    ASSERT_EQ(mdaddskin("gone.tga", 0, 0, 0), 0);
    polyrendtexverbosity = 1;
    EXPECT_EQ(fetchmodelskin(model(0), 0, 0, 0), nullptr);
    // SetUp already took what the log held, so this text comes from the test itself.
    EXPECT_NE(log.fresh().find("MDSprite: gone.tga"), std::string::npos);
}

TEST_F(ModelRegistry, MD2DrawsItsCommandListOrFallsBackWithoutSkin) {
    ASSERT_EQ(loadcurrent("a.md2", support::makemd2({})), 0);
    ASSERT_EQ(mdbindframe("frame0", kTile, 0), 0);
    support::clearfakeglcalllog();
    EXPECT_EQ(modeldrawbykind(&sprite), 0);  // no skin file
    EXPECT_EQ(support::fakeglcalls("glBegin"), 0);
    // The same model draws once its skin file exists, so a failed fetch must not be remembered as
    // final.
    writeskin("skin.tga", 0x404040);
    EXPECT_EQ(modeldrawbykind(&sprite), 1);
    auto begins = support::fakeglcallsof("glBegin");
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].args[0], GL_TRIANGLE_STRIP);
    EXPECT_EQ(support::fakeglcalls("glVertex3fv"), 3);
    // Every pushed attribute set has to be popped, and the matrix is reset last, or this model's
    // state would leak into whatever is drawn next.
    EXPECT_EQ(support::fakeglcalls("glPushAttrib"), support::fakeglcalls("glPopAttrib"));
    EXPECT_EQ(support::fakeglcalllog().back().name, "glLoadIdentity");
    sprite.picnum = kTile + 1;  // an unbound tile
    EXPECT_EQ(modeldrawbykind(&sprite), 0);
}

TEST_F(ModelRegistry, MD3SurfaceWithoutSkinIsSkipped) {
    support::md3file f;
    f.surfaces.push_back({"head", 4, {}});
    ASSERT_EQ(loadcurrent("a.md3", support::makemd3(f)), 0);
    ASSERT_EQ(mdbindframe("idle0", kTile, 0), 0);
    // The second binding replaces the first and leaves the tile on skin 1, the skin that head.tga
    // is defined for below.
    ASSERT_EQ(mdbindframe("idle0", kTile, 1), 0);
    writeskin("head.tga", 0x404040);
    // Only the head has a skin for palette 7 (no palette-0 or skin-0 definition stands in).
    ASSERT_EQ(mdaddskin("head.tga", 7, 1, 1), 0);
    support::clearfakeglcalllog();
    // drawpal is a global that the fixture doesn't reset. The check before the restore is an
    // EXPECT, which carries on after a failure, where an ASSERT would return with palette 7 still
    // set.
    int32_t savedpal = drawpal;
    drawpal = 7;
    EXPECT_EQ(modeldrawbykind(&sprite), 1);
    drawpal = savedpal;
    // Two surfaces give one glBegin: the surface without a skin is passed over, and the draw still
    // reports success.
    EXPECT_EQ(support::fakeglcalls("glBegin"), 1);
    EXPECT_EQ(support::fakeglcalls("glVertex3fv"), 6);  // the head's two triangles
}

TEST_F(ModelRegistry, FreeingTexturesDeletesSkinAndVoxelTextures) {
    ASSERT_EQ(loadcurrent("a.md2", support::makemd2({})), 0);
    writeskin("skin.tga", 0x404040);
    pthpic* p = fetchmodelskin(model(0), 0, 0, 0);
    ASSERT_TRUE(p);
    ASSERT_NE(p->glpic, 0u);
    int count = 0;
    // The callback captures nothing, so it reaches the local counter through a static pointer.
    static int* seen;
    seen = &count;
    mdforeachskintexture([](GLuint) { (*seen)++; });
    EXPECT_EQ(count, 1);
    // The two makevox temporaries live until the end of the full expression, so the pointer stays
    // valid during the call. Both calls build the same bytes, which keeps data and size in step.
    voxelmodels[7] = voxloadmemory(".vox", support::makevox(support::solidgrid(1, 1, 1, 1)).data(),
                                   support::makevox(support::solidgrid(1, 1, 1, 1)).size());
    ASSERT_TRUE(voxelmodels[7]);
    // A made-up texture name, enough to show that freeing also reaches the voxel models and zeroes
    // their slots.
    voxelmodels[7]->textures[3] = 99;
    mdfreetextures();
    // The picture record survives and loses its GL name alone, which is why p can still be read
    // here.
    EXPECT_EQ(p->glpic, 0u);
    EXPECT_EQ(voxelmodels[7]->textures[3], 0u);
    // The test filled this slot by hand, so it frees the model and clears the pointer, or a later
    // walk over the voxel table would follow a dangling one.
    voxfree(voxelmodels[7]);
    voxelmodels[7] = nullptr;
    EXPECT_NE(fetchmodelskin(model(0), 0, 0, 0), nullptr);  // made again on the next use
}

}  // namespace
