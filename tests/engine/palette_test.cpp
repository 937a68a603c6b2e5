/*
 * Checks the palette code by writing small data files into a temporary directory, reading them
 * through the engine and comparing its global tables with the source data or with arithmetic done
 * here. A fake display takes the place of the video layer; its static counters and switches show
 * when a palette is sent or textures are invalidated and decide how gamma requests are answered.
 * Order matters: the computed tables come from readtablesfile and the colours and shade tables
 * from readpalettefile, so the brightness and fade tests load both before they act.
 */
#include "engine/palette.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "engine/engine.h"
#include "engine/drawers.h"
#include "engine/internal.h"
#include "engine/walls.h"
#include "tests/support/palettewriter.h"
#include "tests/support/support.h"

namespace {

// Runs a test inside a fresh directory, where the data files are looked up.
class PaletteTest : public ::testing::Test {
protected:
    // The counters and switches are static, so they outlive the fixture object and have to be
    // reset before each test. The old directory is saved before chdir because TearDown needs it to
    // get back.
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
        oldcwd = buf;
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        sends = 0;
        invalidations = 0;
        gammaworks = false;
        programgamma = false;
        setpalettedisplay(&fake);
    }
    // The display is detached and the tables freed so that a later test starts with neither. The
    // working directory goes back last, and still before dir is destroyed, since members are
    // destroyed after TearDown returns.
    void TearDown() override {
        setpalettedisplay(nullptr);
        freepalettetables();
        ASSERT_EQ(chdir(oldcwd.c_str()), 0);
    }

    void writepalette(const support::PaletteData& p) { ASSERT_TRUE(support::writepalettefile("palette.dat", p)); }

    static inline int sends, invalidations;
    static inline bool gammaworks, programgamma;
    // The entries in order: try to set the display gamma, 0 for success and -1 for failure; send
    // the palette; tell whether the gamma is the program's own; invalidate the textures. They
    // capture nothing, which is why the state they use is static.
    static constexpr palettedisplay fake = {
        [](float, float, float) { return gammaworks ? 0 : -1; },
        [] { sends++; },
        [] { return programgamma ? 1 : 0; },
        [] { invalidations++; },
    };

    support::TempDir dir;
    std::string oldcwd;
};

TEST_F(PaletteTest, TablesFileGivesSineArctangentAndComputedTables) {
    ASSERT_TRUE(support::writetablesfile("tables.dat"));
    ASSERT_EQ(readtablesfile(), 0);
    EXPECT_EQ(sinetable[0], 0);
    EXPECT_EQ(sinetable[512], 16384);
    EXPECT_EQ(sinetable[1536], -16384);
    EXPECT_EQ(sinetable[(0 + 512) & 2047], 16384);  // cos 0
    for (int k = 0; k < 640; k++) {
        EXPECT_EQ(arctantable[k], support::arctanentry(k));
        EXPECT_EQ(arctantable[1279 - k], -arctantable[k]);
    }
    EXPECT_EQ(arctantable[640 + 160] >> 6, 256);  // slope 1 is an eighth of a turn
    EXPECT_EQ(arctantable[640] >> 6, 0);        // slope 0
    // Both ends fit 2^41 / (2048 + i): entry 0 is 2^41 / 2048 = 2^30, and entry 2047 divides by
    // 4095.
    EXPECT_EQ(reciprocaltable[0], 1 << 30);
    EXPECT_EQ(reciprocaltable[2047], int32_t((int64_t(1) << 41) / 4095));
    for (int j = 0; j < 256; j++) EXPECT_EQ(gammatables[0][j], j);
    // Level 15 uses the exponent 8 / (8 + 15), which brightens: 128 becomes 200.6, cut to 200.
    // Level 0 above leaves values as they are.
    EXPECT_EQ(gammatables[15][128], uint8_t(255.0 * std::pow(128.0 / 255.0, 8.0 / 23.0)));
    EXPECT_EQ(readtablesfile(), 0);  // runs once
}

TEST_F(PaletteTest, MissingOrShortTablesFileFails) {
    EXPECT_EQ(readtablesfile(), 1);
    EXPECT_STREQ(engineerror, "Failed to load TABLES.DAT!");
    std::vector<uint8_t> bytes = support::tablesfile();
    bytes.resize(bytes.size() - 1);
    ASSERT_TRUE(support::writefile("tables.dat", bytes));
    EXPECT_EQ(readtablesfile(), 1);
    EXPECT_STREQ(engineerror, "TABLES.DAT is too short!");
    // Only the length is restored, the last byte being zero whatever it was. Success here also
    // shows that a failed read is not remembered as done.
    bytes.push_back(0);
    ASSERT_TRUE(support::writefile("tables.dat", bytes));
    EXPECT_EQ(readtablesfile(), 0);
}

TEST_F(PaletteTest, TableSquareRoot) {
    readtablesfile();  // the computed tables are made even without the file
    // The roots are what the tables give, not exact ones: 2^31 has the root 46341 but gives 46346,
    // and the largest input gives 65530 instead of about 65536.
    struct Case {
        uint32_t n;
        int32_t root;
    } cases[] = {{0, 0}, {1, 1}, {100, 10}, {10000, 100}, {1u << 31, 46346}, {0xFFFFFFFFu, 65530}};
    for (const Case& c : cases) EXPECT_EQ(tablesqrt(c.n), c.root) << c.n;
    std::mt19937 random(5);
    for (int i = 0; i < 20000; i++) {
        // Setting this bit keeps n at 1024 or more. For small roots the rounding to a whole number
        // would outweigh the 1.6 percent allowed: at 1024 the root is 32 and the allowance is
        // 0.512, just over half a unit.
        uint32_t n = random() | 1024;
        double exact = std::sqrt(double(n));
        EXPECT_LE(std::fabs(tablesqrt(n) - exact) / exact, 0.016) << n;
    }
}

TEST_F(PaletteTest, FastReciprocal) {
    readtablesfile();
    // Results are 2^30 / n cut to a whole number, so 3 gives 357913941. A negative n gives the
    // complement of the positive result, one below its negation: -3 gives -357913942.
    struct Case {
        int32_t n;
        int32_t result;
    } cases[] = {{1, 1 << 30}, {3, 357913941}, {1000, 1073741}, {-1, ~(1 << 30)}, {-3, ~357913941}, {-1000, ~1073741}};
    for (const Case& c : cases) EXPECT_EQ(fastreciprocal(c.n), c.result) << c.n;
}

TEST_F(PaletteTest, PaletteFileLoadsEveryTable) {
    support::PaletteData p = support::makepalette(32);
    writepalette(p);
    readpalettefile();
    ASSERT_EQ(palettefileloaded, 1);
    EXPECT_EQ(shadecount, 32);
    EXPECT_EQ(std::memcmp(basepalette, p.colours.data(), 768), 0);
    ASSERT_NE(palettemaps[0], nullptr);
    ASSERT_NE(blendtable, nullptr);
    EXPECT_EQ(std::memcmp(palettemaps[0], p.shades.data(), p.shades.size()), 0);
    EXPECT_EQ(std::memcmp(blendtable, p.blend.data(), 65536), 0);
    EXPECT_EQ(drawerpalette, palettemaps[0]);
    EXPECT_EQ(drawerblendtable, blendtable);
    for (int q = 1; q < MAXPALETTES; q++) EXPECT_EQ(palettemaps[q], nullptr);

    // A second read replaces the first.
    writepalette(support::makepalette(8));
    readpalettefile();
    EXPECT_EQ(shadecount, 8);
}

TEST_F(PaletteTest, MissingOrMalformedPaletteFileLeavesNoTables) {
    readpalettefile();
    EXPECT_EQ(palettefileloaded, 0);
    EXPECT_EQ(palettemaps[0], nullptr);

    support::PaletteData good = support::makepalette(4);
    std::vector<uint8_t> bytes = support::palettefile(good);
    struct Case {
        const char* what;
        int32_t shades;  // written into the shade count field, -1000 to keep it
        size_t cut;      // bytes removed from the end
        int bigcolour;   // palette byte set to 64, or -1
    } cases[] = {
        {"shade count 0", 0, 0, -1},    {"shade count 257", 257, 0, -1}, {"shade count 65535", 65535, 0, -1},
        {"one byte short", -1000, 1, -1}, {"header only", -1000, bytes.size() - 770, -1},
        {"colour above 63", -1000, 0, 100},
    };
    // No case succeeds, so each starts without tables. The checks therefore show that a bad file
    // adds none.
    for (const Case& c : cases) {
        std::vector<uint8_t> b = bytes;
        if (c.shades != -1000) {
            // The count follows the 768 colour bytes, low byte first: 257 is stored as 1, 1. The
            // header therefore ends at 770, which is what the header only case keeps.
            b[768] = uint8_t(c.shades);
            b[769] = uint8_t(c.shades >> 8);
        }
        b.resize(b.size() - c.cut);
        // Components have six bits, so 64 is the first value out of range. Byte 100 is the green
        // of colour 33.
        if (c.bigcolour >= 0) b[size_t(c.bigcolour)] = 64;
        ASSERT_TRUE(support::writefile("palette.dat", b));
        testing::internal::CaptureStdout();
        readpalettefile();
        std::string said = testing::internal::GetCapturedStdout();
        if (c.shades != -1000) {
            EXPECT_NE(said.find("shade count " + std::to_string(c.shades) + " outside 1..256"), std::string::npos)
                << said;
        }
        EXPECT_EQ(palettefileloaded, 0) << c.what;
        EXPECT_EQ(palettemaps[0], nullptr) << c.what;
    }
}

TEST_F(PaletteTest, ShadeCountsAtTheLimitsAreAccepted) {
    for (int shades : {1, 256}) {
        writepalette(support::makepalette(shades));
        readpalettefile();
        EXPECT_EQ(palettefileloaded, 1) << shades;
        EXPECT_EQ(shadecount, shades);
    }
}

TEST_F(PaletteTest, NearestColorMatchesAPlainSearch) {
    support::PaletteData p = support::makepalette(4);
    writepalette(p);
    readpalettefile();
    // A colour in the palette gives the lowest index holding that colour.
    for (int i = 0; i < 256; i++) {
        int r = p.colours[3 * i], g = p.colours[3 * i + 1], b = p.colours[3 * i + 2];
        EXPECT_EQ(nearestcolor(r, g, b), support::nearestpalettecolour(p.colours, r, g, b)) << i;
    }
    // Any colour: the distance found is the smallest there is.
    auto distance = [&](int i, int r, int g, int b) {
        // Squared differences are weighted 30, 59 and 11 for red, green and blue, so an error in
        // green costs most.
        int dr = r - p.colours[3 * i], dg = g - p.colours[3 * i + 1], db = b - p.colours[3 * i + 2];
        return 30 * dr * dr + 59 * dg * dg + 11 * db * db;
    };
    for (int r = 0; r < 64; r += 3)
        for (int g = 0; g < 64; g += 3)
            for (int b = 0; b < 64; b += 3) {
                int best = support::nearestpalettecolour(p.colours, r, g, b);
                // Distances are compared, not indices, because two colours may be equally near and
                // the search through cells need not pick the one the plain search does.
                ASSERT_EQ(distance(nearestcolor(r, g, b), r, g, b), distance(best, r, g, b)) << r << " " << g << " " << b;
            }
}

TEST_F(PaletteTest, NearestColorTiesGoToTheLowestIndex) {
    std::array<uint8_t, 768> colours{};
    for (int i = 0; i < 256; i++) colours[3 * i] = colours[3 * i + 1] = colours[3 * i + 2] = 63;
    auto set = [&](int i, int r, int g, int b) {
        colours[3 * i] = uint8_t(r);
        colours[3 * i + 1] = uint8_t(g);
        colours[3 * i + 2] = uint8_t(b);
    };
    set(20, 10, 10, 10);
    set(7, 10, 10, 10);
    set(90, 10, 10, 10);
    set(40, 17, 17, 17);  // same cell as (17, 17, 16) and (17, 17, 18)
    set(30, 17, 17, 18);
    set(35, 17, 17, 16);
    writepalette(support::palettefromcolours(colours, 1));
    readpalettefile();
    EXPECT_EQ(nearestcolor(10, 10, 10), 7);
    EXPECT_EQ(nearestcolor(17, 17, 17), 40);
    EXPECT_EQ(nearestcolor(63, 63, 63), 0);
    // Equally near 30 and 35 (and both in the cell): the lower index.
    set(40, 0, 40, 0);
    writepalette(support::palettefromcolours(colours, 1));
    readpalettefile();
    EXPECT_EQ(nearestcolor(17, 17, 17), 30);

    // Across cells the first met wins: the colour's own cell is searched
    // first, whatever the indices; and when no neighbouring cell has a colour
    // near enough, the scan from 255 down keeps the highest index.
    set(40, 63, 63, 63);
    set(30, 63, 63, 63);
    set(35, 63, 63, 63);
    set(50, 15, 16, 16);  // the cell west of (16, 16, 16)
    set(60, 17, 16, 16);  // the same cell, equally near
    set(5, 12, 40, 40);   // far cells, equally near (40, 40, 40)
    set(9, 52, 40, 40);
    writepalette(support::palettefromcolours(colours, 1));
    readpalettefile();
    // Both candidates are one red step away, a distance of 30, so the lower index 50 would win by
    // index alone.
    EXPECT_EQ(nearestcolor(16, 16, 16), 60);
    EXPECT_EQ(nearestcolor(40, 40, 40), 9);
}

TEST_F(PaletteTest, PaletteRemap) {
    uint8_t remap[256];
    for (int i = 0; i < 256; i++) remap[i] = uint8_t(255 - i);
    makepaletteremap(5, remap);  // before the palette: nothing
    EXPECT_EQ(palettemaps[5], nullptr);

    writepalette(support::makepalette(16));
    readpalettefile();
    // A copy, because the remap of table 0 onto itself writes over it and both comparisons need
    // the original.
    std::vector<uint8_t> table0(palettemaps[0], palettemaps[0] + 16 * 256);
    // The remapped palette's fog is made black through the polygon renderer.
    static int32_t fogcleared;
    fogcleared = -1;
    polyrenderer_t row{};
    row.clearpalettefog = [](int32_t pal) { fogcleared = pal; };
    installpolyrenderer(&row);
    makepaletteremap(5, remap);
    installpolyrenderer(nullptr);
    ASSERT_NE(palettemaps[5], nullptr);
    for (int s = 0; s < 16; s++)
        for (int i = 0; i < 256; i++) ASSERT_EQ(palettemaps[5][s * 256 + i], table0[size_t(s * 256 + remap[i])]);
    EXPECT_EQ(fogcleared, 5);

    // Remapping table 0 onto itself reads the table as it was.
    makepaletteremap(0, remap);
    // Filling the table in place in ascending order would go wrong in the second half: entry 255
    // needs the old entry 0, which has been overwritten by then.
    for (int s = 0; s < 16; s++)
        for (int i = 0; i < 256; i++) ASSERT_EQ(palettemaps[0][s * 256 + i], table0[size_t(s * 256 + remap[i])]);
    makepaletteremap(256, remap);
    makepaletteremap(-1, remap);
}

TEST_F(PaletteTest, BrightnessSetsTheCurveWhenTheDisplayGammaFails) {
    ASSERT_TRUE(support::writetablesfile("tables.dat"));
    ASSERT_EQ(readtablesfile(), 0);
    writepalette(support::makepalette(4));
    readpalettefile();
    applybrightness(20, &basepalette[0][0], 0);
    EXPECT_EQ(brightness, 15);
    EXPECT_EQ(sends, 1);
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) {
            ASSERT_EQ(currentpalette[i][c], basepalette[i][c] * 4);
            ASSERT_EQ(fadedpalette[i][c], gammatables[15][currentpalette[i][c]]);
        }
    EXPECT_EQ(currentpalette[0][3], 0);

    gammaworks = true;
    applybrightness(-4, &basepalette[0][0], 1);  // not sent
    EXPECT_EQ(brightness, 0);
    EXPECT_EQ(sends, 1);
    applybrightness(9, &basepalette[0][0], 4);  // brightness kept
    EXPECT_EQ(brightness, 0);
    applybrightness(9, &basepalette[0][0], 0);
    EXPECT_EQ(brightness, 9);
    for (int i = 0; i < 256; i++) ASSERT_EQ(fadedpalette[i][0], currentpalette[i][0]);  // the display curves it
}

TEST_F(PaletteTest, FadeMovesTowardsTheColour) {
    ASSERT_TRUE(support::writetablesfile("tables.dat"));
    ASSERT_EQ(readtablesfile(), 0);
    writepalette(support::makepalette(4));
    readpalettefile();
    applybrightness(0, &basepalette[0][0], 0);
    fadepalette(63, 0, 0, 63);
    // The colour is given in six bits and stored scaled by 4, 63 * 4 = 252; the strength is scaled
    // the same way.
    EXPECT_EQ(fadecolor[0], 252);
    EXPECT_EQ(fadeamount, 252);
    for (int i = 0; i < 256; i++) {
        int r = currentpalette[i][0], g = currentpalette[i][1];
        // Strength 63 of 64 stops just short: a red of 0 becomes 252 * 63 >> 6 = 248. For falling
        // values the shift rounds down, so a green of 252 changes by -249 and ends at 3.
        ASSERT_EQ(fadedpalette[i][0], r + (((252 - r) * 63) >> 6));
        ASSERT_EQ(fadedpalette[i][1], g + (((0 - g) * 63) >> 6));
    }
    fadepalette(63, 0, 0, 64);  // the target itself
    fadepalette(63, 0, 0, 200);  // no further
    for (int i = 0; i < 256; i++) ASSERT_EQ(fadedpalette[i][0], 252);
    fadepalette(10, 20, 30, 0);
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) ASSERT_EQ(fadedpalette[i][c], currentpalette[i][c]);
    // One applybrightness and four fadepalette calls, each sending once.
    EXPECT_EQ(sends, 5);

    // applybrightness cancels the fade.
    fadepalette(63, 63, 63, 32);
    applybrightness(0, &basepalette[0][0], 0);
    EXPECT_EQ(fadeamount, 0);
    EXPECT_EQ(fadecolor[0], 0);
}

TEST_F(PaletteTest, FadeUsesTheCurveUnlessTheDisplayGammaIsTheProgramsOwn) {
    ASSERT_TRUE(support::writetablesfile("tables.dat"));
    ASSERT_EQ(readtablesfile(), 0);
    writepalette(support::makepalette(4));
    readpalettefile();
    applybrightness(12, &basepalette[0][0], 0);
    fadepalette(0, 0, 0, 0);
    EXPECT_EQ(fadedpalette[100][1], gammatables[12][currentpalette[100][1]]);
    // When the gamma belongs to the program, the display already applies the curve, and applying
    // it here too would brighten twice.
    programgamma = true;
    fadepalette(0, 0, 0, 0);
    EXPECT_EQ(fadedpalette[100][1], currentpalette[100][1]);
}

TEST_F(PaletteTest, OpenGlTexturesAreInvalidatedWhenTheShownPaletteChanges) {
    ASSERT_TRUE(support::writetablesfile("tables.dat"));
    ASSERT_EQ(readtablesfile(), 0);
    writepalette(support::makepalette(4));
    readpalettefile();
    applybrightness(3, &basepalette[0][0], 0);  // classic mode: never
    EXPECT_EQ(invalidations, 0);
    rendermode = 3;
    // The first call in mode 3 invalidates although palette and brightness repeat the call before
    // it: what was shown in mode 0 does not count.
    applybrightness(3, &basepalette[0][0], 0);
    EXPECT_EQ(invalidations, 1);
    applybrightness(3, &basepalette[0][0], 0);  // unchanged
    EXPECT_EQ(invalidations, 1);
    // Flag 2 suppresses the invalidation but the new palette is still remembered, so the next
    // identical one finds no change.
    applybrightness(5, &basepalette[0][0], 2);  // changed, but told not to
    EXPECT_EQ(invalidations, 1);
    applybrightness(5, &basepalette[0][0], 0);  // the same as the last call
    EXPECT_EQ(invalidations, 1);
    applybrightness(6, &basepalette[0][0], 0);
    EXPECT_EQ(invalidations, 2);
    rendermode = 0;
}

}  // namespace
