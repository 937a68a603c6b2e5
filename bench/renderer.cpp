// Renders the sample map from fixed sets of viewpoints at a range of screen
// sizes and prints, per view set, milliseconds per frame, frames per second,
// the frame-write floor (a memset of the same frame buffer, timed in the same
// run) and the ratio to it: the world alone, and views that also draw the
// sprites, the voxel barrel, the grate, the sloped ceiling and the sky with
// the masked pass. Each size ends with a summary line: milliseconds per frame
// and ratio to the floor of both sets and, for a size whose width is a power
// of two, its cost per pixel over that of the size 16 pixels wider. The
// drawing threads are the engine's default unless "-threads N" is given.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/drawers.h"
#include "engine/engine.h"
#include "engine/sectorscan.h"
#include "engine/sprites.h"
#include "platform/video.h"
#include "tests/support/renderharness.h"
#include "tools/sampledata.h"

namespace {

struct viewpoint {
    const char* name;
    int32_t x, y, z, angle, horizon, sector;
};

// Views of the sample map: the start room, down the corridor, the hall and
// its pillar, and back towards the start.
constexpr viewpoint kViews[] = {
    {"start, east", 1024, 2048, -6144, 0, 100, 0},
    {"start, north-east", 600, 3500, -6144, 1800, 100, 0},
    {"start, looking down", 2048, 2048, -9000, 300, 40, 0},
    {"corridor, east", 4600, 2048, -8192, 0, 100, 1},
    {"hall, pillar", 8700, -1500, -10000, 300, 100, 2},
    {"hall, back west", 11800, 5800, -10000, 1300, 110, 2},
    {"corridor, back west", 7800, 1900, -8192, 1024, 100, 1},
    {"start, south", 2048, 1000, -6144, 512, 100, 0},
};

// Views with the lamp, poster, rug and barrel, the grate into the
// corridor, the corridor's sloped ceiling and the courtyard's sky.
constexpr viewpoint kMaskedViews[] = {
    {"start, grate", 1024, 2048, -6144, 0, 100, 0},
    {"start, south-east", 600, 1200, -6144, 300, 100, 0},
    {"start, north wall", 2048, 3000, -6144, 1536, 100, 0},
    {"yard, sky and room", 2048, 7600, -6144, 1536, 180, 3},
    {"corridor, slope", 4600, 2048, -8192, 0, 100, 1},
    {"start, barrel up close", 2400, 2400, -6144, 210, 100, 0},
};

struct viewset {
    const char* name;
    const viewpoint* views;
    int32_t count;
    bool masked;
};
constexpr viewset kSets[] = {
    {"world", kViews, int32_t(std::size(kViews)), false},
    {"masked", kMaskedViews, int32_t(std::size(kMaskedViews)), true},
};

void draw(const viewpoint& v, bool masked) {
    renderworld(v.x, v.y, v.z, v.angle, v.horizon, v.sector);
    if (masked) rendermasked();
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct figures {
    double ms, floorms;
};

// Draws every view of the set, frames times over, and the floor of as many
// frames; one untimed pass first brings every tile into the cache.
figures measure(const viewset& set, int32_t passes) {
    for (int32_t k = 0; k < set.count; k++) draw(set.views[k], set.masked);

    int32_t frames = 0;
    auto begin = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < passes; i++)
        for (int32_t k = 0; k < set.count; k++) {
            draw(set.views[k], set.masked);
            frames++;
        }
    double render = seconds(std::chrono::steady_clock::now() - begin) / frames;

    lockframe();
    uint8_t* frame = framebuffer;
    size_t bytes = size_t(framepitch) * size_t(ydim);
    int32_t fills = frames * 4;
    begin = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < fills; i++) {
        std::memset(frame, i & 255, bytes);
        asm volatile("" : : "r"(frame) : "memory");
    }
    double floor = seconds(std::chrono::steady_clock::now() - begin) / fills;
    unlockframe();
    return {render * 1000.0, floor * 1000.0};
}

}  // namespace

int main(int argc, char** argv) {
    support::RenderHarness harness;
    if (!harness.start()) {
        std::fprintf(stderr, "bench_renderer: cannot set up the engine\n");
        return 1;
    }
    support::MapData map = support::samplemap();
    if (support::loadmapbytes(support::encodemap(map, 7)) != 0) {
        std::fprintf(stderr, "bench_renderer: cannot load the sample map\n");
        return 1;
    }

    // Each power-of-two width is followed by its neighbour 16 pixels wider.
    struct size {
        int32_t width, height;
    };
    constexpr size kSizes[] = {{320, 200},   {640, 480},   {1024, 768},  {1040, 768},  {1920, 1080},
                               {2048, 1152}, {2064, 1152}, {2560, 1440}, {3840, 2160}};
    // About the same number of pixels drawn at every size.
    constexpr double kPixels = 2.0e8;
    std::printf("%-10s %-8s %12s %10s %12s %10s\n", "size", "views", "ms/frame", "fps", "floor ms", "ratio");
    double pow2cost = 0;  // ms per pixel of the last power-of-two width
    // Sizes named on the command line ("2048x1152") replace the list, for
    // profiling one size; "-threads N" sets the drawing threads.
    std::vector<size> sizes;
    for (int32_t i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-threads") == 0 && i + 1 < argc) {
            renderthreads = std::atoi(argv[++i]);
            continue;
        }
        size s{};
        if (std::sscanf(argv[i], "%dx%d", &s.width, &s.height) != 2 || s.width < 1 || s.height < 1) {
            std::fprintf(stderr, "bench_renderer: sizes are WIDTHxHEIGHT, not %s\n", argv[i]);
            return 1;
        }
        sizes.push_back(s);
    }
    if (sizes.empty()) sizes.assign(std::begin(kSizes), std::end(kSizes));
    std::printf("drawing threads: %d\n", drawingthreadcount());
    for (const size& s : sizes) {
        if (!harness.setmode(s.width, s.height)) {
            std::fprintf(stderr, "bench_renderer: cannot set %dx%d\n", s.width, s.height);
            return 1;
        }
        char name[32];
        std::snprintf(name, sizeof(name), "%dx%d", s.width, s.height);
        const double pixels = double(s.width) * s.height;
        figures f[2];
        for (int32_t i = 0; i < 2; i++) {
            const viewset& set = kSets[i];
            int32_t passes = std::max(2, int32_t(kPixels / (pixels * set.count)));
            f[i] = measure(set, passes);
            std::printf("%-10s %-8s %12.3f %10.1f %12.5f %10.1f\n", name, set.name, f[i].ms, 1000.0 / f[i].ms,
                        f[i].floorms, f[i].ms / f[i].floorms);
        }
        // Per-pixel cost of both sets together, for the power-of-two comparison.
        const double cost = (f[0].ms + f[1].ms) / pixels;
        const bool pow2 = (s.width & (s.width - 1)) == 0;
        char neighbour[48] = "";
        if (pow2)
            pow2cost = cost;
        else if (pow2cost > 0 && s.width - 16 > 0 && ((s.width - 16) & (s.width - 17)) == 0) {
            std::snprintf(neighbour, sizeof(neighbour), "  %dx%d/this per pixel %.3f", s.width - 16, s.height,
                          pow2cost / cost);
            pow2cost = 0;
        }
        std::printf("summary %-10s world %.3f ms (%.1f x floor)  masked %.3f ms (%.1f x floor)%s\n\n", name,
                    f[0].ms, f[0].ms / f[0].floorms, f[1].ms, f[1].ms / f[1].floorms, neighbour);
    }
    return 0;
}
