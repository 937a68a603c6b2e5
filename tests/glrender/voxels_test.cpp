/*
 * Encodes small voxel grids in three model formats, loads them back from memory and checks the
 * quads, the texels and the refusal of damaged bytes. The support writers supply the bytes, load
 * hands them to the loader and owns the result, and expectsoundmesh holds the checks that the mesh
 * tests share. A fixture then draws a loaded model through a recording GL and counts the calls.
 * The drawing tests share the global drawpal, the gamma table and the call log, so SetUp must run
 * before any count means something.
 */
#include "glrender/voxels.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/world.h"
#include "glrender/glapi.h"
#include "glrender/hightile.h"
#include "tests/support/fakegl.h"
#include "tests/support/modelwriter.h"
#include "tests/support/support.h"

namespace {

using support::voxelgrid;

// Lets unique_ptr release a model through voxfree instead of delete. unique_ptr skips the deleter
// for null, so a refused load needs no care.
struct Freed {
    void operator()(voxmodel* m) const { voxfree(m); }
};
using voxptr = std::unique_ptr<voxmodel, Freed>;

// A null result means the loader refused the bytes, so tests use the pointer's truth value as the
// verdict.
voxptr load(const char* kind, const std::vector<uint8_t>& bytes) {
    return voxptr(voxloadmemory(kind, bytes.data(), bytes.size()));
}

// Every kind other than .vox and .kvx falls through to the KV6 writer, so a mistyped kind would
// give KV6 bytes rather than an error.
std::vector<uint8_t> writeformat(const char* kind, const voxelgrid& g) {
    if (!std::strcmp(kind, ".vox")) return support::makevox(g);
    if (!std::strcmp(kind, ".kvx")) return support::makekvx(g);
    return support::makekv6(g);
}

// Each quad's corners lie on one face plane and its texels inside the texture.
void expectsoundmesh(const voxmodel& m) {
    // A failed ASSERT leaves only this helper; the calling test carries on after it.
    ASSERT_EQ(m.quadcount, int32_t(m.quads.size()));
    // The quads are grouped by direction: those of direction d run from firstquad[d] up to
    // firstquad[d + 1]. Six directions need seven entries, the last being the total.
    EXPECT_EQ(m.firstquad[0], 0);
    EXPECT_EQ(m.firstquad[6], m.quadcount);
    EXPECT_GE(m.texwidth, 32);
    EXPECT_GE(m.texheight, 32);
    // Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, but 48 & 47
    // is 32. Zero would pass too, which the minimum of 32 above rules out.
    EXPECT_EQ(m.texwidth & (m.texwidth - 1), 0);
    EXPECT_EQ(m.texheight & (m.texheight - 1), 0);
    for (const voxquad& q : m.quads)
        for (const voxcorner& c : q.corner) {
            EXPECT_GE(c.u, 1);
            EXPECT_LT(c.u, m.texwidth);
            EXPECT_GE(c.v, 1);
            EXPECT_LT(c.v, m.texheight);
            // Corners lie on voxel boundaries, so the upper limit is included: a grid 2 wide has
            // corners at x = 0 and x = 2.
            EXPECT_TRUE(c.x >= 0 && c.x <= m.xsize && c.y >= 0 && c.y <= m.ysize && c.z >= 0 && c.z <= m.zsize);
        }
}

// The 24 exposed unit faces of the 2 x 2 x 2 cube must merge into one quad per direction.
TEST(VoxelModels, SolidCubeGivesSixQuadsInEveryFormat) {
    for (const char* kind : {".vox", ".kvx", ".kv6"}) {
        SCOPED_TRACE(kind);
        voxptr m = load(kind, writeformat(kind, support::solidgrid(2, 2, 2, 7)));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->kind, 1);
        EXPECT_EQ(m->quadcount, 6);
        for (int32_t d = 0; d < 6; d++) EXPECT_EQ(m->firstquad[d + 1] - m->firstquad[d], 1);
        EXPECT_EQ(m->xsize, 2);
        EXPECT_EQ(m->zsize, 2);
        expectsoundmesh(*m);
        // Each quad spans a whole 2 x 2 side.
        for (const voxquad& q : m->quads) {
            // Corners that fell together in the texture would collapse in the set and leave fewer
            // than four entries.
            std::set<std::pair<int, int>> uv;
            for (const voxcorner& c : q.corner) uv.insert({c.u, c.v});
            EXPECT_EQ(uv.size(), 4u);
        }
    }
}

TEST(VoxelModels, IndexedColourHoldsPaletteIndexAndColour) {
    voxptr m = load(".vox", support::makevox(support::solidgrid(1, 1, 1, 8)));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->indexed, 1);
    // Texels are stored row by row, at v * texwidth + u. The palette index goes in the top byte
    // and each 6-bit component is multiplied by 4: 2, 61, 8 become 8, 244, 32.
    const voxquad& q = m->quads[0];
    // Colour 8 of the writer's palette: (2, 61, 8) in 6-bit components.
    EXPECT_EQ(m->texels[size_t(q.corner[0].v) * m->texwidth + q.corner[0].u], 0x08u << 24 | 8u << 16 | 244u << 8 | 32u);
    // KV6 carries colours directly, so the model is not indexed and the texel's top byte stays
    // zero.
    voxptr direct = load(".kv6", support::makekv6(support::solidgrid(1, 1, 1, 8)));
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->indexed, 0);
    const voxquad& d = direct->quads[0];
    EXPECT_EQ(direct->texels[size_t(d.corner[0].v) * direct->texwidth + d.corner[0].u], 0x080808u);
}

TEST(VoxelModels, EnclosedVoxelHasNoFaceAndNoColour) {
    voxelgrid g = support::solidgrid(3, 3, 3, 1);
    // The centre voxel has a neighbour on all six sides. Its colour differs from the rest, so a
    // single texel with index 200 would betray a hidden face.
    g.at(1, 1, 1) = 200;
    voxptr m = load(".vox", support::makevox(g));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->quadcount, 6);
    for (uint32_t t : m->texels) EXPECT_NE(t >> 24, 200u);
    expectsoundmesh(*m);
}

TEST(VoxelModels, HollowAndSeparateShapesMeshIntoSoundRectangles) {
    // Two cubes apart, and an L of three voxels: faces of separate parts do
    // not merge, and an L's long side is one rectangle.
    voxelgrid apart = support::solidgrid(3, 1, 1, 255);
    // Colour 255 is an empty cell here, so only the cells set afterwards are solid. The two cubes
    // share four side planes, yet the gap keeps their faces apart: 2 * 6 = 12 quads.
    apart.at(0, 0, 0) = apart.at(2, 0, 0) = 3;
    voxptr a = load(".vox", support::makevox(apart));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->quadcount, 12);
    expectsoundmesh(*a);

    voxelgrid l = support::solidgrid(2, 2, 1, 255);
    // Towards low x, two voxels lie in one plane and merge into one quad; towards high x, their
    // faces lie at different depths and give two. The same holds for y, so the total is 3 + 3 + 4
    // = 10.
    l.at(0, 0, 0) = l.at(1, 0, 0) = l.at(0, 1, 0) = 3;
    voxptr b = load(".kvx", support::makekvx(l));
    ASSERT_TRUE(b);
    // z sides: two rectangles each (a 2 x 1 and a 1 x 1); x and y sides: 1 + 2 each.
    EXPECT_EQ(b->quadcount, 10);
    expectsoundmesh(*b);
}

TEST(VoxelModels, LargeGridGrowsItsTexture) {
    voxelgrid g = support::solidgrid(40, 3, 40, 255);
    // Steps of two leave an empty cell between neighbours, so nothing merges: 20 * 20 = 400 voxels
    // with six quads each.
    for (int x = 0; x < 40; x += 2)
        for (int z = 0; z < 40; z += 2) g.at(x, 1, z) = 5;
    voxptr m = load(".vox", support::makevox(g));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->quadcount, 400 * 6);
    // At 9 texels a quad this asks for 21600 texels, far beyond the smallest texture of 32 x 32 =
    // 1024.
    EXPECT_GE(int64_t(m->texwidth) * m->texheight, 400 * 6 * 9);
    expectsoundmesh(*m);
}

// Damaged files: every one is refused, none is read past.
TEST(VoxelModels, DamagedFilesAreRefused) {
    std::vector<uint8_t> vox = support::makevox(support::solidgrid(2, 2, 2, 1));
    std::vector<uint8_t> kvx = support::makekvx(support::solidgrid(2, 2, 2, 1));
    std::vector<uint8_t> kv6 = support::makekv6(support::solidgrid(2, 2, 2, 1));
    struct Case {
        const char* name;
        const char* kind;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Only the first element names std::pair; it fixes the type that the other braces convert to.
    for (auto [kind, bytes] : {std::pair{".vox", vox}, {".kvx", kvx}, {".kv6", kv6}}) {
        // The data pointer of an empty vector may be null, so this also covers null with length 0.
        cases.push_back({"empty", kind, {}});
        cases.push_back({"truncated", kind, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)});
        cases.push_back({"half", kind, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)});
    }
    // Works on a copy and writes v low byte first, so 0x10000000 at 28 puts 0x10 in byte 31. The
    // caller must keep at + 4 within the bytes.
    auto patched = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
        return b;
    };
    cases.push_back({"vox zero size", ".vox", patched(vox, 0, 0)});
    // The header now claims 1024 * 1024 * 2 voxels where the file holds 8.
    cases.push_back({"vox size product", ".vox", patched(patched(vox, 0, 1024), 4, 1024)});
    cases.push_back({"vox negative size", ".vox", patched(vox, 8, 0xFFFFFFFF)});
    cases.push_back({"kv6 magic", ".kv6", patched(kv6, 0, 0)});
    cases.push_back({"kv6 voxel count", ".kv6", patched(kv6, 28, 0x10000000)});
    // The grid is 2 high, so z may be 0 or 1, and 2 is the first value outside.
    cases.push_back({"kv6 z outside", ".kv6", patched(kv6, 32 + 4, 2)});
    std::vector<uint8_t> kv6counts = kv6;
    kv6counts[kv6counts.size() - 2] = 9;  // the last column claims more voxels than the file has
    cases.push_back({"kv6 column counts", ".kv6", kv6counts});
    // The KVX column offsets start at 40, the column data at 52: top + length past z size.
    std::vector<uint8_t> kvxtop = kvx;
    // The slab still has length 2, so it would end at 1 + 2 = 3 in a column 2 high.
    kvxtop[52] = 1;
    cases.push_back({"kvx top + length", ".kvx", kvxtop});
    std::vector<uint8_t> kvxlen = kvx;
    kvxlen[53] = 200;
    cases.push_back({"kvx slab length", ".kvx", kvxlen});
    std::vector<uint8_t> kvxoffset = kvx;
    // Low byte first, these two bytes read 0x7FFF, or 32767.
    kvxoffset[42] = 0xFF, kvxoffset[43] = 0x7F;  // column offset past the file
    cases.push_back({"kvx column offset", ".kvx", kvxoffset});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.name);
        EXPECT_FALSE(load(c.kind, c.bytes));
    }
}

// Both files hold the same valid bytes, so only the name can decide. The ending matches in
// capitals too, and "x" is shorter than any ending.
TEST(VoxelModels, LoadsByNameEndingOnly) {
    support::TempDir dir;
    std::vector<uint8_t> bytes = support::makevox(support::solidgrid(1, 1, 1, 1));
    ASSERT_TRUE(support::writefile(dir.file("cube.VOX"), bytes));
    ASSERT_TRUE(support::writefile(dir.file("cube.md2"), bytes));
    // With a null buffer getcwd allocates the result itself, hence the free at the end. The
    // working directory belongs to the whole process and must be restored for later tests.
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_TRUE(voxptr(voxloadmodel("cube.VOX")));
    EXPECT_FALSE(voxptr(voxloadmodel("cube.md2")));
    EXPECT_FALSE(voxptr(voxloadmodel("missing.kvx")));
    EXPECT_FALSE(voxptr(voxloadmodel("x")));
    EXPECT_EQ(chdir(previous), 0);
    std::free(previous);
}

class VoxelDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(support::loadfakegl());
        hightileinit();
        savedpal = drawpal;
        // An identity gamma table, so that gamma leaves colours unchanged.
        for (int i = 0; i < 256; i++) gammatables[0][i] = uint8_t(i);
        model.reset(load(".vox", support::makevox(support::solidgrid(2, 2, 2, 4))).release());
        ASSERT_TRUE(model);
        sprite = {};
        sprite.scalex = sprite.scaley = 64;
        sprite.parent = -1;
        // Cleared last, so that the counts in a test start with its own drawing.
        support::clearfakeglcalllog();
    }
    void TearDown() override {
        model.reset();
        drawpal = savedpal;
        hightileinit();
        hightileinited = 0;
        glapiunload();
        support::removefakegl();
    }
    voxptr model;
    spriterecord sprite;
    int32_t savedpal = 0;
};

TEST_F(VoxelDrawing, DrawsEveryQuadWithOneTexturePerPalette) {
    drawpal = 0;
    EXPECT_EQ(voxdraw(model.get(), &sprite), 1);
    // Six quads of four corners make 24 vertices. The log is not cleared between draws, so the
    // counts below are running totals: an unchanged texture count means the texture was reused.
    EXPECT_EQ(support::fakeglcalls("glVertex3fv"), 24);
    EXPECT_EQ(support::fakeglcalls("glTexImage2D"), 1);
    EXPECT_EQ(voxdraw(model.get(), &sprite), 1);
    EXPECT_EQ(support::fakeglcalls("glTexImage2D"), 1);
    drawpal = 7;
    EXPECT_EQ(voxdraw(model.get(), &sprite), 1);
    EXPECT_EQ(support::fakeglcalls("glTexImage2D"), 2);
    EXPECT_NE(model->textures[0], 0u);
    EXPECT_NE(model->textures[7], 0u);
    // The push and pop of the polygon state pair up, and the view is reset.
    EXPECT_EQ(support::fakeglcalls("glPushAttrib"), support::fakeglcalls("glPopAttrib"));
    EXPECT_EQ(support::fakeglcalllog().back().name, "glLoadIdentity");
    voxfreetextures(model.get());
    EXPECT_EQ(model->textures[0], 0u);
    EXPECT_EQ(support::fakeglcalls("glDeleteTextures"), 2);
}

TEST_F(VoxelDrawing, FloorAlignedSpriteFallsBackToFlat) {
    sprite.cstat = 0x20;
    // A result of 0 tells the caller that nothing was drawn, so no polygon may have been begun.
    EXPECT_EQ(voxdraw(model.get(), &sprite), 0);
    EXPECT_EQ(support::fakeglcalls("glBegin"), 0);
}

TEST_F(VoxelDrawing, TranslucentSpriteBlendsAndFrontSpriteNarrowsDepth) {
    sprite.cstat = 0x2 | 0x200 | 0x400;
    EXPECT_EQ(voxdraw(model.get(), &sprite), 1);
    auto colours = support::fakeglcallsof("glColor4f");
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_FLOAT_EQ(float(colours[0].args[3]), 0.33f);
    auto ranges = support::fakeglcallsof("glDepthRange");
    // The first call pulls the far limit in for the model and the second sets 0.99999 again, so
    // that later drawing does not inherit the narrowed range.
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_FLOAT_EQ(float(ranges[0].args[1]), 0.9999f);
    EXPECT_FLOAT_EQ(float(ranges[1].args[1]), 0.99999f);
    bool blend = false;
    for (const auto& c : support::fakeglcallsof("glEnable")) blend |= c.args[0] == GL_BLEND;
    EXPECT_TRUE(blend);
}

}  // namespace
