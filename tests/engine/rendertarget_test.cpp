/*
 * Exercises mirror drawing and drawing into tiles against a 320 by 200 byte vector that takes the
 * place of the screen. The fixture sets the engine's frame globals to match that vector, and each
 * test then moves the view or the target and checks the globals or the pixels. For mirrors,
 * beginmirror gives the reflected camera and finishmirror turns the drawn columns round; for
 * tiles, rendertotile stacks the current target and rendertoscreen restores it.
 */
#include "engine/rendertarget.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/drawers.h"
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/sectorscan.h"
#include "engine/tiles.h"
#include "tests/support/enginetables.h"
#include "tests/support/mapwriter.h"
#include "platform/video.h"

namespace {

using support::MapBuilder;

class RenderTargetTest : public ::testing::Test {
protected:
    // Pitch, row offsets and sizes describe the same buffer and must agree. Row offset 200, one
    // past the last row, is filled too, and setviewwindow takes inclusive corners.
    void SetUp() override {
        ASSERT_TRUE(support::loadenginetables());
        screenwidth = targetwidth = 320;
        screenheight = targetheight = 200;
        pixelratio = 65536;
        screen.assign(320 * 200, 0);
        framebuffer = screen.data();
        framepitch = 320;
        setupdrawerpitch(320);
        for (int32_t i = 0; i <= 200; i++) rowoffsets[i] = i * 320;
        setviewwindow(0, 0, 319, 199);
    }
    // These globals point at vectors owned by the fixture or by a finished test body, so they are
    // cleared rather than left dangling.
    void TearDown() override {
        framebuffer = nullptr;
        for (int32_t t : {100, 101}) tilepixels[t] = nullptr;
    }
    std::vector<uint8_t> screen;
};

TEST_F(RenderTargetTest, MirrorReflectsTheCameraInTheWall) {
    MapBuilder b;
    b.addsector(MapBuilder::box(0, 0, 1024, 1024), -8192, 0);
    b.addsector({{2000, 0}, {2000, 0}, {3000, 0}, {3000, 1000}}, -8192, 0);  // its first wall has no length
    ASSERT_EQ(b.load(), 0);
    int32_t mx = 0, my = 0, ma = 0;
    mirrorpending = 0;
    beginmirror(300, 200, -4000, 512, 100, 0, 0, &mx, &my, &ma);  // wall 0 runs (0, 0) -> (1024, 0)
    EXPECT_EQ(mx, 300);
    EXPECT_EQ(my, -200);
    EXPECT_EQ(ma, 1536);
    EXPECT_EQ(mirrorpending, 1);
    // The wall lies on x = 1024: x becomes 2 * 1024 - 900 = 1148, and the angle is taken from half
    // a turn, giving 924.
    beginmirror(900, 300, -4000, 100, 100, 1, 0, &mx, &my, &ma);  // wall 1 runs (1024, 0) -> (1024, 1024)
    EXPECT_EQ(mx, 1148);
    EXPECT_EQ(my, 300);
    EXPECT_EQ(ma, (1024 - 100) & 2047);

    mirrorpending = 0;
    // The marks of 7 show that a wall without length leaves the outputs alone, as it has no
    // direction to reflect in.
    mx = my = ma = 7;
    beginmirror(300, 200, -4000, 512, 100, sectors[1].firstwall, 1, &mx, &my, &ma);
    EXPECT_EQ(mx, 7);
    EXPECT_EQ(my, 7);
    EXPECT_EQ(ma, 7);
    EXPECT_EQ(mirrorpending, 0);
    beginmirror(300, 200, -4000, 512, 100, -1, 0, &mx, &my, &ma);
    EXPECT_EQ(mirrorpending, 0);
}

TEST_F(RenderTargetTest, FinishMirrorFlipsTheMirrorColumns) {
    setviewwindow(100, 50, 115, 53);  // 16 columns, 4 rows
    // Inside the window a pixel holds its own column number, so the result tells where it came
    // from.
    for (int32_t r = 0; r < 200; r++)
        for (int32_t c = 0; c < 320; c++) screen[size_t(r * 320 + c)] = uint8_t(c - 100);
    std::vector<uint8_t> before = screen;
    rendermode = 0;
    mirrorpending = 0;
    // The range 4..9 is widened by one column at each side to 3..10, eight columns. The bottom is
    // exclusive: rows 1 and 2 of the view, 51 and 52 of the screen, change.
    mirrorminx = 4, mirrormaxx = 9, mirrortop = 1, mirrorbottom = 3;
    finishmirror();
    EXPECT_EQ(mirrorminx, 3);
    EXPECT_EQ(mirrormaxx, 10);
    // The copy is offset by one column: 10 comes twice and 3 is left out.
    const std::vector<uint8_t> flipped = {10, 10, 9, 8, 7, 6, 5, 4};  // written from column 16 - 1 - 10
    for (int32_t r = 0; r < 200; r++)
        for (int32_t c = 0; c < 320; c++) {
            size_t at = size_t(r * 320 + c);
            bool mirrored = (r == 51 || r == 52) && c >= 105 && c < 113;
            uint8_t expected = mirrored ? flipped[size_t(c - 105)] : before[at];
            ASSERT_EQ(screen[at], expected) << "row " << r << " column " << c;
        }

    // A pending mirror that no view consumed is only cleared; other modes do nothing.
    before = screen;
    framebuffer = screen.data();
    mirrorpending = 1;
    finishmirror();
    EXPECT_EQ(mirrorpending, 0);
    framebuffer = screen.data();
    rendermode = 3;
    finishmirror();
    EXPECT_EQ(screen, before);
    rendermode = 0;
}

TEST_F(RenderTargetTest, FinishMirrorStaysInsideAViewAtTheFrameEdge) {
    // The view fills a frame of exactly its own size; the mirror reaches its last column.
    std::vector<uint8_t> frame(16 * 4);
    for (size_t i = 0; i < frame.size(); i++) frame[i] = uint8_t(i % 16);
    framebuffer = frame.data();
    for (int32_t i = 0; i <= 4; i++) rowoffsets[i] = i * 16;
    setviewwindow(0, 0, 15, 3);
    rendermode = 0;
    mirrorpending = 0;
    // Widening this range would reach column 16, past the end of the row, so it has to stop at 15.
    mirrorminx = 0, mirrormaxx = 15, mirrortop = 0, mirrorbottom = 4;
    finishmirror();
    for (int32_t r = 0; r < 4; r++) {
        EXPECT_EQ(frame[size_t(r * 16)], 15);
        EXPECT_EQ(frame[size_t(r * 16 + 15)], 1);
    }
}

TEST_F(RenderTargetTest, RenderToTileAndBack) {
    std::vector<uint8_t> pixels(64 * 100), inner(8 * 10);
    tilepixels[100] = pixels.data();
    tilepixels[101] = inner.data();
    // View, aspect and column limits get values of their own, so that the return to the screen can
    // be seen to restore them.
    setviewwindow(10, 20, 300, 180);
    setviewaspect(70000, 80000);
    columntop[15] = 30;
    columnbottom[15] = 40;
    rendermode = 3;

    rendertotile(100, 64, 100);
    // Tiles are stored by column, so each tile column is a row of the target: 64 rows of pitch
    // 100.
    EXPECT_EQ(framebuffer, pixels.data());
    EXPECT_EQ(drawerpitch, 100);
    for (int32_t i = 0; i <= 64; i++) ASSERT_EQ(rowoffsets[i], i * 100);
    EXPECT_EQ(tilewidths[100], 64);
    EXPECT_EQ(tileheights[100], 100);
    EXPECT_EQ(rendermode, 0);
    EXPECT_EQ(drawingoffscreen, 1);
    EXPECT_EQ(viewleft, 0);
    EXPECT_EQ(viewtop, 0);
    EXPECT_EQ(viewright, 99);  // the view is ysize wide and xsize high
    EXPECT_EQ(viewbottom, 63);
    EXPECT_EQ(viewrange, 65536);
    EXPECT_EQ(yxratio, 65536);
    EXPECT_EQ(targetwidth, 100);
    EXPECT_EQ(targetheight, 64);

    // A nested level returns to the outer tile, not the screen.
    rendertotile(101, 8, 10);
    EXPECT_EQ(framebuffer, inner.data());
    rendertoscreen();
    EXPECT_EQ(framebuffer, pixels.data());
    EXPECT_EQ(drawerpitch, 100);
    // The inner level's pitch of 10 would give 80 here, so the offsets have to be put back on
    // return.
    EXPECT_EQ(rowoffsets[8], 800);
    EXPECT_EQ(drawingoffscreen, 1);
    EXPECT_EQ(rendermode, 0);
    EXPECT_EQ(viewright, 99);

    rendertoscreen();
    EXPECT_EQ(framebuffer, screen.data());
    EXPECT_EQ(drawerpitch, 320);
    for (int32_t i = 0; i <= 200; i++) ASSERT_EQ(rowoffsets[i], i * 320);
    EXPECT_EQ(rendermode, 3);
    EXPECT_EQ(drawingoffscreen, 0);
    EXPECT_EQ(viewleft, 10);
    EXPECT_EQ(viewtop, 20);
    EXPECT_EQ(viewright, 300);
    EXPECT_EQ(viewbottom, 180);
    EXPECT_EQ(viewrange, 70000);
    EXPECT_EQ(yxratio, 80000);
    EXPECT_EQ(columntop[15], 30);
    EXPECT_EQ(columnbottom[15], 40);
    EXPECT_EQ(targetwidth, 320);
    EXPECT_EQ(targetheight, 200);

    rendertoscreen();  // no level left: nothing
    EXPECT_EQ(framebuffer, screen.data());
    EXPECT_EQ(rendermode, 3);
}

TEST_F(RenderTargetTest, RenderToTileRefusesWhatItCannotDrawInto) {
    std::vector<uint8_t> pixels(16 * 16);
    tilepixels[100] = pixels.data();
    // Tile 101 has no pixels. The size limits are crossed because xsize counts rows, held to
    // MAXYDIM, and ysize columns, held to MAXXDIM.
    struct Case {
        int32_t tile, xsize, ysize;
    } cases[] = {{-1, 16, 16}, {MAXTILES, 16, 16}, {101, 16, 16}, {100, 0, 16},
                 {100, 16, 0}, {100, MAXYDIM + 1, 1}, {100, 1, MAXXDIM + 1}};
    for (const Case& c : cases) {
        rendertotile(c.tile, c.xsize, c.ysize);
        EXPECT_EQ(framebuffer, screen.data()) << c.tile << " " << c.xsize << " " << c.ysize;
        EXPECT_EQ(drawingoffscreen, 0);
    }
    // Four levels nest; a fifth is refused, so four returns reach the screen.
    std::vector<uint8_t> other(16 * 16);
    tilepixels[101] = other.data();
    for (int32_t level = 0; level < 4; level++) rendertotile(100, 16, 16);
    rendertotile(101, 16, 16);
    EXPECT_EQ(framebuffer, pixels.data());
    for (int32_t level = 0; level < 4; level++) rendertoscreen();
    EXPECT_EQ(framebuffer, screen.data());
    EXPECT_EQ(drawingoffscreen, 0);
}

}  // namespace
