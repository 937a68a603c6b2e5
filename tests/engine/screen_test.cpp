/*
 * Checks what reaches the frame: tiles, text, pixels, lines, clears and screenshots, first on a
 * 320 by 200 software screen and then over a fake GL library. Many of the software tests install
 * small tiles of one known colour, draw, and read pixels back or count a colour over the frame;
 * the queue tests look mainly at the engine's globals. Screenshot tests work in a temporary
 * directory, and some decode the saved pictures to compare them with the frame. Some globals, such
 * as framebuffercount and screenwidth, are put back at the end of the tests that change them.
 */
#include "engine/screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/drawers.h"
#include "engine/engine.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "platform/font8x8.h"
#include "platform/glapi.h"
#include "platform/osd.h"
#include "platform/picture.h"
#include "platform/png.h"
#include "platform/video.h"
#include "tests/support/artwriter.h"
#include "tests/support/fakegl.h"
#include "tests/support/palettewriter.h"
#include "tests/support/pngwriter.h"
#include "tests/support/screens.h"
#include "tests/support/support.h"

namespace {

class Screen : public ::testing::Test {
protected:
    void SetUp() override {
        support::installpalette(support::makepalette());
        ASSERT_TRUE(support::opensoftwarescreen(320, 200));
    }
    void TearDown() override {
        support::closesoftwarescreen();
    }
    uint8_t at(int32_t x, int32_t y) { return uint8_t(getscreenpixel(x, y)); }
    int32_t countcolour(uint8_t colour) {
        int32_t n = 0;
        for (uint8_t p : support::framepixels()) n += p == colour;
        return n;
    }
};

TEST_F(Screen, RejectedTilesDrawNothing) {
    support::installtile(30, support::blanktile(8, 8, 9));
    support::installtile(31, support::ArtTile{0, 8, 0, {}});
    struct Case {
        const char* name;
        int32_t zoom, tile, x1, y1, x2, y2;
    };
    // Each row departs in one respect from the valid call made at the end of the test.
    const Case cases[] = {
        {"zoom 16", 16, 30, 0, 0, 319, 199},
        {"zoom 0", 0, 30, 0, 0, 319, 199},
        {"clip right of left reversed", 65536, 30, 100, 0, 99, 199},
        {"clip bottom above top", 65536, 30, 0, 100, 319, 99},
        {"empty tile", 65536, 31, 0, 0, 319, 199},
        {"tile beyond the tables", 65536, MAXTILES, 0, 0, 319, 199},
        {"negative tile", 65536, -1, 0, 0, 319, 199},
    };
    for (const Case& c : cases) {
        drawscreentile(100 << 16, 100 << 16, c.zoom, 0, c.tile, 0, 0, 0x10 | 8, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(countcolour(9), 0) << c.name;
    }
    // The control: the same place and flags with good arguments give 8 * 8 = 64 pixels, so the
    // zeros above come from the rejection and not from the setup.
    drawscreentile(100 << 16, 100 << 16, 65536, 0, 30, 0, 0, 0x10 | 8, 0, 0, 319, 199);
    EXPECT_EQ(countcolour(9), 64);
}

TEST_F(Screen, AnimatedTileDrawsItsCurrentFrame) {
    support::ArtTile first = support::blanktile(2, 2, 9);
    first.anim = 1 | (2u << 6);  // one more frame, kind 2 (forwards)
    support::installtile(40, first);
    support::installtile(41, support::blanktile(2, 2, 10));
    // With two frames the clock counts modulo 2: 1 picks the next tile, 41, and 2 returns to 40.
    animclock = 1;
    drawscreentile(10 << 16, 10 << 16, 65536, 0, 40, 0, 0, 0x10 | 8, 0, 0, 319, 199);
    EXPECT_EQ(at(10, 10), 10);
    animclock = 2;
    drawscreentile(10 << 16, 10 << 16, 65536, 0, 40, 0, 0, 0x10 | 8, 0, 0, 319, 199);
    EXPECT_EQ(at(10, 10), 9);
}

TEST_F(Screen, OpaqueFullScreenTileEmptiesTheQueue) {
    support::installtile(30, support::blanktile(8, 8, 9));
    support::installtile(32, support::blanktile(320, 200, 11));
    framebuffercount = 2;
    beforeworldview = 0;
    // Flag 0x80 asks for the tile to be queued; the calls below lack it and add no entry, so from
    // here the tail moves only when the queue is emptied.
    for (int i = 0; i < 5; i++) drawscreentile(i << 16, 0, 65536, 0, 30, 0, 0, 0x80 | 0x10, 0, 0, 319, 199);
    EXPECT_EQ(screentilequeuetail, 5);
    // Translucent, or not full screen: the queue stays.
    drawscreentile(160 << 16, 100 << 16, 65536, 0, 32, 0, 0, 0x40 | 1 | 2, 0, 0, 319, 199);
    drawscreentile(160 << 16, 100 << 16, 65536, 0, 32, 0, 0, 0x40 | 2, 1, 0, 319, 199);
    EXPECT_EQ(screentilequeuetail, 5);
    drawscreentile(160 << 16, 100 << 16, 65536, 0, 32, 0, 0, 0x40 | 2, 0, 0, 319, 199);
    EXPECT_EQ(screentilequeuehead, 0);
    EXPECT_EQ(screentilequeuetail, 0);
    framebuffercount = 1;
}

TEST_F(Screen, SinglePageDisplaysQueueNothing) {
    support::installtile(30, support::blanktile(8, 8, 9));
    beforeworldview = 0;
    // The flags and beforeworldview would allow queueing, but the page count is 1. The tile is
    // still drawn at once.
    drawscreentile(0, 0, 65536, 0, 30, 0, 0, 0x80 | 0x10 | 8, 0, 0, 319, 199);
    EXPECT_EQ(screentilequeuetail, 0);
    EXPECT_EQ(at(0, 0), 9);
}

TEST_F(Screen, OpaqueTileHidesTheEntriesItCovers) {
    support::installtile(30, support::blanktile(8, 8, 9));
    support::installtile(33, support::blanktile(16, 16, 12));
    framebuffercount = 2;
    beforeworldview = 0;
    // Positions are tile middles: the 16 by 16 tile at (10, 10) spans 2 to 17. The second entry
    // spans 10 to 17 by 8 to 15 and is inside; the third reaches 23 and is not.
    drawscreentile(10 << 16, 10 << 16, 65536, 0, 30, 0, 0, 0x80, 0, 0, 319, 199);       // same place, smaller
    drawscreentile(14 << 16, 12 << 16, 65536, 0, 30, 0, 0, 0x80, 0, 0, 319, 199);       // inside the new tile
    drawscreentile(20 << 16, 20 << 16, 65536, 0, 30, 0, 0, 0x80, 0, 0, 319, 199);       // sticks out
    drawscreentile(10 << 16, 10 << 16, 65536, 0, 30, 0, 0, 0x80, 0, 0, 319, 199);
    // Changed by hand so that this entry, otherwise equal to the first, could show pixels outside
    // the new tile's clip rectangle. It has to survive.
    screentilequeue[3].clipx1 = -1;  // clip rectangle larger than the new one's
    drawscreentile(10 << 16, 10 << 16, 65536, 0, 33, 0, 0, 0x80 | 0x40, 0, 0, 319, 199);
    EXPECT_EQ(screentilequeue[0].pagesleft, 0);
    EXPECT_EQ(screentilequeue[1].pagesleft, 0);
    EXPECT_EQ(screentilequeue[2].pagesleft, 2);
    EXPECT_EQ(screentilequeue[3].pagesleft, 2);
    EXPECT_EQ(screentilequeue[4].pagesleft, 2);
    framebuffercount = 1;
}

TEST_F(Screen, FullQueueDropsItsOldestEntry) {
    support::installtile(30, support::blanktile(8, 8, 9));
    framebuffercount = 2;
    beforeworldview = 0;
    for (int i = 0; i < 600; i++) drawscreentile(i << 16, 0, 65536, 0, 30, 0, 0, 0x80 | 0x10, 0, 0, 319, 199);
    int32_t live = (screentilequeuetail - screentilequeuehead + SCREENTILEQUEUESIZE) % SCREENTILEQUEUESIZE;
    // A ring with head equal to tail is empty, so one slot stays free and a full queue holds one
    // less than its size.
    EXPECT_EQ(live, SCREENTILEQUEUESIZE - 1);
    EXPECT_EQ(screentilequeue[(screentilequeuetail + SCREENTILEQUEUESIZE - 1) % SCREENTILEQUEUESIZE].x, 599 << 16);
    // The newest entry is number 599 and 511 are held, so the oldest is number 89.
    EXPECT_EQ(screentilequeue[screentilequeuehead].x, (600 - 511) << 16);
    framebuffercount = 1;
}

TEST_F(Screen, FontColumnWidths) {
    struct Case {
        int32_t small, first, last;
    };
    // The small font starts one column left of x and is 4 wide; the large one starts at x and is 8
    // wide.
    const Case cases[] = {{1, 9, 12}, {0, 10, 17}};
    int32_t y = 20;
    for (const Case& c : cases) {
        drawscreentext(10, y, 15, 3, "H", c.small);
        for (int32_t x = 0; x < 30; x++) {
            bool written = false;
            for (int32_t r = 0; r < 8; r++) written |= at(x, y + r) != 0;
            EXPECT_EQ(written, x >= c.first && x <= c.last) << "font " << c.small << " column " << x;
        }
        EXPECT_EQ(at(c.first, y + 7), 3);  // background below the glyph
        EXPECT_EQ(at(10, y + 8), 0);
        y += 20;
    }
    // Characters advance 4 and 8 pixels; a negative background draws none.
    drawscreentext(100, 100, 15, -21, "HH", 1);
    // Small "H": stems in the glyph's first and third columns, 99 and 101 for the first.
    EXPECT_EQ(at(99, 101), 15);
    EXPECT_EQ(at(101, 101), 15);
    EXPECT_EQ(at(100, 101), 0);
    EXPECT_EQ(at(103, 101), 15);  // the second H starts 4 columns on
    EXPECT_EQ(at(102, 101), 0);
    EXPECT_EQ(countcolour(15) > 0, true);
}

TEST_F(Screen, SmallFontGlyphs) {
    // Lower case letters use the capitals; every printable character has a glyph.
    EXPECT_EQ(smallfont['a'], smallfont['A']);
    for (int c = 33; c < 127; c++) {
        int lit = 0;
        for (uint8_t row : smallfont[size_t(c)]) {
            // Glyph pixels live in bits 4 to 6, three columns; the fourth column of the cell is
            // the gap.
            EXPECT_EQ(row & 0x8F, 0) << c;
            lit += row != 0;
        }
        EXPECT_GT(lit, 0) << char(c);
    }
    for (uint8_t row : smallfont[' ']) EXPECT_EQ(row, 0);
}

TEST_F(Screen, TextIsClippedToTheTarget) {
    drawscreentext(-6, -4, 15, 3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!?", 0);
    // The second W starts at 318 and crosses the edge at 320. Unclipped, its pixels of row 195
    // would land at the start of row 196.
    drawscreentext(310, 195, 15, 3, "WWWW", 0);
    // Nothing wrapped into the row below the right edge's rows.
    EXPECT_EQ(at(0, 196), 0);
    EXPECT_EQ(at(0, 3), 3);  // the blank last row of the glyph is background
    // A tile as the target: rows and columns beyond it are never touched.
    std::vector<uint8_t> tile(20 * 10 + 64, 0);
    framebuffer = tile.data();
    drawingoffscreen = 1;
    targetwidth = 20;
    targetheight = 10;
    for (int32_t r = 0; r <= 10; r++) rowoffsets[r] = r * 20;
    drawscreentext(15, 5, 15, 3, "MMMM", 0);
    drawscreentext(-3, -3, 15, 3, "MMMM", 1);
    putscreenpixel(20, 0, 15);
    putscreenpixel(-1, 3, 15);
    putscreenpixel(5, 10, 15);
    EXPECT_EQ(getscreenpixel(25, 2), 0);
    for (size_t i = 200; i < tile.size(); i++) EXPECT_EQ(tile[i], 0) << i;
    EXPECT_EQ(tile[5 * 20 + 15], 3);
    // Off-screen drawing ends before the vector goes away, since framebuffer points into it.
    drawingoffscreen = 0;
    framebuffer = nullptr;
}

TEST_F(Screen, PixelsInsideAndOutside) {
    putscreenpixel(5, 6, 77);
    EXPECT_EQ(getscreenpixel(5, 6), 77);
    // With rows stored end to end, (320, 0) is the first pixel of row 1, so writing it would raise
    // the count.
    putscreenpixel(320, 0, 77);
    putscreenpixel(0, 200, 77);
    putscreenpixel(-1, -1, 77);
    EXPECT_EQ(countcolour(77), 1);
    EXPECT_EQ(getscreenpixel(320, 5), 0);
    EXPECT_EQ(getscreenpixel(5, -1), 0);
}

TEST_F(Screen, LinesStayInTheViewWindow) {
    setviewwindow(50, 40, 99, 89);
    // The line's colour goes through shade table 0, so the frame holds the mapped value and not 44
    // itself.
    const uint8_t colour = palettemaps[0][44];
    // Across the whole screen along row 60: only the window's columns.
    drawscreenline(-100 << 12, (60 << 12) + 100, 500 << 12, (60 << 12) + 100, 44);
    for (int32_t x = 0; x < 320; x++) EXPECT_EQ(at(x, 60) == colour, x >= 50 && x <= 99) << x;
    // A steep line: one pixel per row, inside the window only.
    drawscreenline(70 << 12, -50 << 12, 72 << 12, 300 << 12, 44);
    int32_t rows = 0;
    for (int32_t y = 0; y < 200; y++)
        for (int32_t x = 60; x < 80; x++)
            if (at(x, y) == colour && y != 60) {
                EXPECT_TRUE(y >= 40 && y <= 89) << y;
                rows++;
            }
    // The window has 50 rows, 40 to 89; row 60 is left out because the first line already coloured
    // it.
    EXPECT_EQ(rows, 49);
    // Wholly outside: nothing; a point: nothing.
    int32_t before = countcolour(colour);
    drawscreenline(0, 0, 40 << 12, 30 << 12, 44);
    drawscreenline(60 << 12, 60 << 12, 60 << 12, 60 << 12, 44);
    EXPECT_EQ(countcolour(colour), before);
}

TEST_F(Screen, ClearsCoverTheScreenOrTheWindow) {
    support::installtile(32, support::blanktile(320, 200, 11));
    // Filled with 11 first, so that cleared pixels can be told from untouched ones.
    drawscreentile(0, 0, 65536, 0, 32, 0, 0, 0x10 | 8 | 0x40, 0, 0, 319, 199);
    setviewwindow(10, 10, 19, 19);
    clearviewwindow();
    EXPECT_EQ(countcolour(0), 100);
    EXPECT_EQ(at(10, 10), 0);
    EXPECT_EQ(at(9, 10), 11);
    clearscreen();
    EXPECT_EQ(countcolour(0), 320 * 200);
}

// A frame with distinct colours for the screenshot tests.
void drawtestframe() {
    support::installtile(34, support::noisetile(320, 200, 5));
    drawscreentile(0, 0, 65536, 0, 34, 0, 0, 0x10 | 8 | 0x40, 0, 0, 319, 199);
}

std::vector<uint32_t> decoded(const std::string& path, int32_t w, int32_t h) {
    std::vector<uint8_t> bytes = support::readfile(path);
    std::vector<uint32_t> pixels(size_t(w) * h, 0);
    // A failed decode returns an empty vector, which cannot equal a frame, so a broken file fails
    // the comparison. The top byte is masked off below since alpha is not compared.
    if (picdecode(bytes.data(), int32_t(bytes.size()), pixels.data(), w * 4, w, h) != 0) pixels.clear();
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

std::vector<uint32_t> shown() {
    std::vector<uint32_t> out;
    for (uint8_t p : support::framepixels()) out.push_back(support::displaycolour(p));
    return out;
}

class Screenshot : public Screen {
protected:
    void SetUp() override {
        Screen::SetUp();
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        oldcwd = buf;
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(oldcwd.c_str()), 0);
        Screen::TearDown();
    }
    support::TempDir dir;
    std::string oldcwd;
};

TEST_F(Screenshot, TgaAndPcxDecodeBackToTheFrame) {
    drawtestframe();
    ASSERT_EQ(OSD_OpenLogFile("screen.log"), 0);
    for (uint8_t format : {0, 1}) {
        captureformat = format;
        // The same template serves both formats: on the second pass the number moves on to 1 and
        // the ending becomes .pcx, so the name given is a pattern rather than the file written.
        ASSERT_EQ(savescreenshot("kovo0000.tga", 0), 0);
        const std::string name = format ? "kovo0001.pcx" : "kovo0000.tga";
        int32_t w = 0, h = 0;
        std::vector<uint8_t> bytes = support::readfile(name);
        picgetsize(bytes.data(), int32_t(bytes.size()), &w, &h);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 200);
        EXPECT_EQ(decoded(name, 320, 200), shown()) << name;
    }
    std::vector<uint8_t> log = support::readfile("screen.log");
    std::string out(log.begin(), log.end());
    EXPECT_NE(out.find("Saved screenshot to kovo0000.tga\n"), std::string::npos);
    EXPECT_NE(out.find("Saved screenshot to kovo0001.pcx\n"), std::string::npos);
}

TEST_F(Screenshot, PcxOfOddWidthPadsItsRows) {
    drawtestframe();
    const std::vector<uint32_t> frame = shown();
    screenwidth = 317;  // narrower than the surface
    captureformat = 1;
    ASSERT_EQ(savescreenshot("odd_0000.pcx", 0), 0);
    std::vector<uint8_t> bytes = support::readfile("odd_0000.pcx");
    ASSERT_GT(bytes.size(), 128u);
    // A PCX line has an even number of bytes, stored low byte first at offset 66: 317 pixels take
    // 318.
    EXPECT_EQ(bytes[66] | bytes[67] << 8, 318);  // bytes per line, even
    std::vector<uint32_t> expected;
    for (int32_t y = 0; y < 200; y++)
        for (int32_t x = 0; x < 317; x++) expected.push_back(frame[size_t(y * 320 + x)]);
    EXPECT_EQ(decoded("odd_0000.pcx", 317, 200), expected);
    screenwidth = 320;
}

TEST_F(Screenshot, ExistingFilesAreNeverReplaced) {
    ASSERT_TRUE(support::writefile("shot0000.tga", std::string("keep")));
    ASSERT_TRUE(support::writefile("shot0002.tga", std::string("keep too")));
    // Number 0 is taken, so 1 is used; the next save finds 2 taken and goes to 3. A TGA header has
    // 18 bytes, so a larger file has more than its header.
    ASSERT_EQ(savescreenshot("shot0000.tga", 0), 0);
    EXPECT_GT(support::readfile("shot0001.tga").size(), 18u);
    ASSERT_EQ(savescreenshot("shot0000.tga", 0), 0);
    EXPECT_GT(support::readfile("shot0003.tga").size(), 18u);
    EXPECT_EQ(support::readfile("shot0000.tga").size(), 4u);
    EXPECT_EQ(support::readfile("shot0002.tga").size(), 8u);
    // No temporary file is left beside them.
    int32_t files = 0;
    for (const char* name : {"shot0000.tga", "shot0001.tga", "shot0002.tga", "shot0003.tga"})
        files += access(name, F_OK) == 0;
    EXPECT_EQ(files, 4);
    // The listing includes hidden files, so a leftover under any name makes the count exceed 4.
    EXPECT_EQ(std::system("test $(ls -A | wc -l) -eq 4"), 0);
    // The counter moves past the last saved number.
    ASSERT_EQ(savescreenshot("shot0000.tga", 0), 0);
    EXPECT_GT(support::readfile("shot0004.tga").size(), 18u);
}

TEST_F(Screenshot, BadTemplatesAndFolders) {
    // The four characters before the ending hold the number. The name abc has three, and dir/ab
    // has two after the slash, as the folder part does not count.
    EXPECT_EQ(savescreenshot("abc.tga", 0), -1);
    EXPECT_EQ(savescreenshot("noending", 0), -1);
    EXPECT_EQ(savescreenshot("dir/ab.tga", 0), -1);
    EXPECT_EQ(savescreenshot("missing/kovo0000.tga", 0), -1);
    EXPECT_EQ(savescreenshot(nullptr, 0), -1);
}

// One frame of tiles and text, compared with the stored picture that this
// test wrote when run with KOVO_WRITE_GOLDEN=1.
TEST_F(Screen, GoldenFrame) {
    support::installtile(50, support::checkertile(16, 16, 4, 0x25, 0x4A));
    support::installtile(51, support::bricktile(32, 16, 8, 4, 0x34, 0x0C));
    support::ArtTile masked = support::gradienttile(12, 20, 0x60, 12);
    // Puts one pixel of 255 in each column, row i of column i, as tiles are stored by column, 20
    // pixels each.
    for (int i = 0; i < 12; i++) masked.pixels[size_t(i * 20 + (i % 20))] = 255;
    support::installtile(52, masked);

    for (int32_t x = 0; x < 320; x += 32)
        drawscreentile(x << 16, 0, 65536, 0, 51, x / 16, 0, 0x10 | 8 | 0x40, 0, 0, 319, 199);
    drawscreentile(60 << 16, 90 << 16, 3 * 32768, 300, 50, 0, 0, 8, 0, 0, 319, 199);
    drawscreentile(200 << 16, 80 << 16, 2 * 65536, 1024 + 200, 52, 4, 0, 8 | 4, 0, 0, 319, 199);
    drawscreentile(260 << 16, 140 << 16, 65536, 0, 50, 0, 0, 8 | 1, 0, 0, 319, 199);
    drawscreentile(260 << 16, 60 << 16, 2 * 65536, 512, 52, 0, 0, 8 | 1 | 0x20, 240, 40, 300, 90);
    // The window set here also limits the line drawn last, which starts left of it.
    setviewwindow(20, 110, 179, 189);
    drawscreentile(160 << 16, 100 << 16, 65536, 100, 51, 2, 0, 2, 20, 110, 179, 189);
    drawscreentext(4, 170, 0x0F, 0x02, "Kovo Tarsk 3D", 0);
    drawscreentext(180, 190, 0x5F, -1, "SMALL font: 42!", 1);
    drawscreenline(2 << 12, 100 << 12, 300 << 12, 196 << 12, 0x2F);

    const std::vector<uint8_t> frame = support::framepixels();
    ASSERT_EQ(frame.size(), 320u * 200u);
    uint8_t rgb[768];
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) rgb[3 * i + c] = fadedpalette[i][c];
    const std::string path = std::string(KOVO_SOURCE_DIR) + "/tests/engine/golden/screenframe.png";
    // With the variable set the picture is written and then read back by the same run, so that run
    // compares the frame with itself.
    if (std::getenv("KOVO_WRITE_GOLDEN")) {
        ASSERT_TRUE(support::writepng(path, frame.data(), 320, 200, 320, rgb));
    }
    std::vector<uint8_t> png = support::readfile(path);
    ASSERT_FALSE(png.empty()) << path;
    std::vector<uint32_t> stored(frame.size());
    ASSERT_EQ(pngdecode(png.data(), int32_t(png.size()), makepicdest(stored.data(), 320 * 4, 320, 200)), 0);
    int32_t differences = 0;
    // Colours are compared rather than indices, so a change to the palette counts as a difference
    // too. Counting first gives one failure instead of thousands.
    for (size_t i = 0; i < frame.size(); i++) differences += (stored[i] & 0xFFFFFF) != support::displaycolour(frame[i]);
    EXPECT_EQ(differences, 0);
}

// The OpenGL paths, over the stand-in GL library.
class ScreenGL : public ::testing::Test {
protected:
    // The fake library is installed before glapiload runs, and TearDown unloads the functions
    // before removing it.
    void SetUp() override {
        support::installfakegl();
        ASSERT_EQ(glapiload(nullptr), 0);
        support::installpalette(support::makepalette());
        bpp = 32;
        rendermode = 3;
        xdim = screenwidth = targetwidth = 64;
        ydim = screenheight = targetheight = 48;
        graphicsmodestate = 200;
    }
    void TearDown() override {
        bpp = 0;
        rendermode = 0;
        glapiunload();
        support::removefakegl();
    }
};

TEST_F(ScreenGL, TextBecomesPointsAndClearsClearTheColourBuffer) {
    int before = support::fakeglcalls("glVertex2f");
    drawscreentext(0, 0, 15, -1, "I", 0);
    int lit = 0;
    for (uint8_t row : font8x8['I']) lit += __builtin_popcount(row);
    // One vertex for each set bit of the glyph; the negative background adds none.
    EXPECT_EQ(support::fakeglcalls("glVertex2f") - before, lit);
    drawscreentext(0, 0, 15, 3, "I", 1);
    EXPECT_EQ(support::fakeglcalls("glVertex2f") - before, lit + 32);  // every pixel of a small cell
    EXPECT_EQ(support::fakeglcalls("glOrtho"), 1);  // the 2D view is set once
    clearscreen();
    clearviewwindow();
    EXPECT_EQ(support::fakeglcalls("glClear"), 2);
    EXPECT_EQ(getscreenpixel(1, 1), 0);
    putscreenpixel(1, 1, 5);
    drawscreenline(0, 0, 4096, 4096, 5);
    // The two texts, the pixel and the line make four batches.
    EXPECT_EQ(support::fakeglcalls("glBegin"), 4);
}

TEST_F(ScreenGL, ScreenshotIsTrueColour) {
    support::TempDir dir;
    captureformat = 0;
    ASSERT_EQ(savescreenshot((dir.path() + "/gl__0000.tga").c_str(), 0), 0);
    EXPECT_EQ(support::fakeglcalls("glReadPixels"), 1);
    std::vector<uint8_t> bytes = support::readfile(dir.file("gl__0000.tga"));
    // 18 header bytes and three bytes for each of 64 * 48 pixels, 9234 in all, so the rows are not
    // compressed.
    ASSERT_EQ(bytes.size(), 18u + 64 * 48 * 3);
    EXPECT_EQ(bytes[1], 0);   // no colour map
    EXPECT_EQ(bytes[2], 2);   // true colour
    EXPECT_EQ(bytes[16], 24);
    captureformat = 1;
    ASSERT_EQ(savescreenshot((dir.path() + "/gl__0000.tga").c_str(), 0), 0);
    bytes = support::readfile(dir.file("gl__0001.pcx"));
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(bytes[65], 3);  // colour planes
    captureformat = 0;
}

}  // namespace
