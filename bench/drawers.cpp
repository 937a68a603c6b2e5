// Times the pixel drawers, the screen-tile rasteriser and the polygon fill
// on a 1024 x 768 target in memory, once with rows 1024 bytes apart and once
// 1040 bytes apart, and prints nanoseconds per pixel at each pitch and their
// ratio, beside a memset of the same frame. A ratio well above 1 means the
// drawer slows down when the rows of a frame fall into the same cache sets.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/drawers.h"
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "engine/walls.h"
#include "platform/video.h"
#include "tests/support/artwriter.h"
#include "tests/support/palettewriter.h"
#include "tests/support/screens.h"

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr int32_t kPitches[2] = {1024, 1040};
std::vector<uint8_t> storage(size_t(kPitches[1]) * kHeight + 64);
// The target, aligned to a cache line.
uint8_t* const targetstart =
    storage.data() + ((64 - (reinterpret_cast<uintptr_t>(storage.data()) & 63)) & 63);
int32_t pitch = kWidth;

// The frame in memory becomes the render target, as while drawing into a tile.
void settarget(int32_t p) {
    pitch = p;
    framebuffer = targetstart;
    drawingoffscreen = 1;
    screenwidth = targetwidth = kWidth;
    screenheight = targetheight = kHeight;
    pixelratio = 78643;
    drawerpitch = p;
    for (int32_t i = 0; i <= kHeight; i++) rowoffsets[i] = i * p;
    setviewwindow(0, 0, kWidth - 1, kHeight - 1);
}

// Runs the drawing until a quarter second has passed; the time per pixel.
double nanoseconds(int64_t pixelsperrun, const std::function<void()>& run) {
    run();  // untimed: the cache and the tables
    int64_t runs = 0;
    auto begin = std::chrono::steady_clock::now();
    double elapsed = 0;
    do {
        run();
        runs++;
        asm volatile("" : : "r"(targetstart) : "memory");
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    } while (elapsed < 0.25);
    return elapsed * 1e9 / (double(pixelsperrun) * double(runs));
}

// Times the drawing at both pitches; the set-up runs before each, as the
// row offsets and the drawer pitch change with the pitch.
void measure(const char* name, int64_t pixelsperrun, const std::function<void()>& run,
             const std::function<void()>& setup = [] {}) {
    double ns[2];
    for (int32_t i = 0; i < 2; i++) {
        settarget(kPitches[i]);
        setup();
        ns[i] = nanoseconds(pixelsperrun, run);
    }
    std::printf("%-34s %12.3f %12.3f %8.2f\n", name, ns[0], ns[1], ns[0] / ns[1]);
}

}  // namespace

int main() {
    support::installpalette(support::makepalette());
    settarget(kWidth);
    support::installtile(100, support::noisetile(256, 256, 7));
    support::ArtTile masked = support::noisetile(256, 256, 8);
    for (size_t i = 0; i < masked.pixels.size(); i += 3) masked.pixels[i] = 255;
    support::installtile(101, masked);
    const uint8_t* texture = tilepixels[100];
    const uint8_t* maskedtexture = tilepixels[101];
    const uint8_t* shaderow = palettemaps[0] + 256 * 4;
    const int64_t frame = int64_t(kWidth) * kHeight;

    std::printf("%-34s %12s %12s %8s\n", "drawer (1024 x 768), ns/pixel", "pitch 1024", "pitch 1040", "ratio");
    measure("memset of the frame", frame, [] {
        for (int32_t y = 0; y < kHeight; y++) std::memset(targetstart + rowoffsets[y], 7, kWidth);
    });

    drawershift = 24;  // a v of 32 bits over 256 rows
    auto columns = [&](auto drawer, const uint8_t* tex) {
        return [=] {
            for (int32_t x = 0; x < kWidth; x++)
                drawer(targetstart + x, kHeight - 1, tex + 256 * (x & 255), uint32_t(x) << 20, 0x00555555,
                       shaderow);
        };
    };
    measure("columnpixels", frame, columns(columnpixels, texture));
    measure("maskedcolumnpixels", frame, columns(maskedcolumnpixels, maskedtexture));
    measure("translucentcolumnpixels", frame, columns(translucentcolumnpixels, maskedtexture));
    // The same columns in batches of adjacent columns, as the renderer draws them.
    auto batches = [&](columnkind kind, const uint8_t* tex) {
        return [=] {
            columnrun runs[MAXCOLUMNRUNS];
            for (int32_t x0 = 0; x0 < kWidth; x0 += MAXCOLUMNRUNS) {
                for (int32_t i = 0; i < MAXCOLUMNRUNS; i++) {
                    int32_t x = x0 + i;
                    runs[i] = {targetstart + x, 0, kHeight, tex + 256 * (x & 255), shaderow, uint32_t(x) << 20,
                               0x00555555};
                }
                drawcolumnruns(runs, MAXCOLUMNRUNS, kind, 0);
            }
        };
    };
    measure("drawcolumnruns opaque", frame, batches(columnkind::opaque, texture));
    measure("drawcolumnruns masked", frame, batches(columnkind::masked, maskedtexture));
    measure("drawcolumnruns translucent", frame, batches(columnkind::translucent, maskedtexture));

    drawertexture = texture;
    drawerushift = drawershift = 8;
    drawerpalette = palettemaps[0];
    rowshaderow = shaderow;
    drawerustep = rowustep = 0x00C00000;
    drawervstep = rowvstep = 0x00310000;
    measure("rowpixels", frame, [] {
        for (int32_t y = 0; y < kHeight; y++)
            rowpixels(targetstart + rowoffsets[y] + kWidth - 1, kWidth - 1, uint32_t(y) << 22, 0, 4 * 256);
    });
    drawertexture = maskedtexture;
    measure("maskedrowpixels", frame, [] {
        for (int32_t y = 0; y < kHeight; y++)
            maskedrowpixels(targetstart + rowoffsets[y], kWidth << 16, uint32_t(y) << 22, 0);
    });
    measure("translucentrowpixels", frame, [] {
        for (int32_t y = 0; y < kHeight; y++)
            translucentrowpixels(targetstart + rowoffsets[y], kWidth << 16, uint32_t(y) << 22, 0);
    });

    std::vector<const uint8_t*> sloperows(2056, shaderow);
    measure(
        "slopecolumnpixels", frame,
        [&] {
            for (int32_t x = 0; x < kWidth; x++)
                slopecolumnpixels(targetstart + rowoffsets[kHeight - 1] + x, kHeight, sloperows.data() + 1500,
                                  1 << 24, -(1 << 12), 0x1000, 0x700, uint32_t(x) << 22, 0);
        },
        [&] { setupslopecolumnpixels(8 | 8 << 8, texture, -pitch); });

    setupspanpixels(0x4000, shaderow, 0x3000, 256);  // 768 rows stay within the tile
    auto spans = [&](auto drawer, const uint8_t* tex) {
        return [=] {
            for (int32_t x = 0; x < kWidth; x++)
                drawer(targetstart + x, kHeight + 1, tex, uint32_t(x % 100) << 16, 0);
        };
    };
    measure("spanpixels", frame, spans(spanpixels, texture));
    measure("maskedspanpixels", frame, spans(maskedspanpixels, maskedtexture));
    measure("translucentspanpixels", frame, spans(translucentspanpixels, maskedtexture));

    drawershaderow = shaderow;
    measure("drawslab 16 x 16 blocks", frame, [&] {
        for (int32_t y = 0; y < kHeight; y += 16)
            for (int32_t x = 0; x < kWidth; x += 16)
                drawslab(targetstart + rowoffsets[y] + x, 16, 16, texture, 0, 0x4000);
    });

    // A 256 x 256 tile at zoom 4 covers the whole frame.
    struct tilecase {
        const char* name;
        int32_t tile, angle, flags;
    };
    constexpr tilecase kTiles[] = {
        {"rasterscreentile opaque", 100, 0, 0x10 | 8 | 0x40},
        {"rasterscreentile opaque turned", 100, 100, 0x10 | 8 | 0x40},
        {"rasterscreentile masked", 101, 0, 0x10 | 8},
        {"rasterscreentile translucent", 101, 0, 0x10 | 8 | 1},
    };
    for (const tilecase& t : kTiles)
        measure(t.name, frame, [&] {
            int32_t x = t.angle ? -(200 << 16) : 0, y = t.angle ? -(300 << 16) : 0;
            rasterscreentile(x, y, 5 << 16, t.angle, t.tile, 0, 0, t.flags, 0, 0, kWidth - 1, kHeight - 1, 0);
        });

    planetexture = texture;
    drawerushift = drawershift = 8;
    planeremap = palettemaps[0];
    rowshaderow = shaderow;
    rowustep = 0x00C00000;
    rowvstep = 0x00310000;
    planeustep = 0x00040000;
    planevstep = 0x00110000;
    const int32_t corners[4][2] = {{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}};
    for (int32_t mode = 0; mode < 3; mode++) {
        static const char* names[] = {"fillscreenpolygon opaque", "fillscreenpolygon masked",
                                      "fillscreenpolygon translucent"};
        measure(names[mode], frame, [&] {
            for (int32_t i = 0; i < 4; i++) {
                polypointx[i] = corners[i][0] << 12;
                polypointy[i] = corners[i][1] << 12;
                polypointnext[i] = (i + 1) & 3;
            }
            fillmode = mode;
            viewposx = viewposy = 0;
            fillscreenpolygon(4);
        });
    }
    return 0;
}
