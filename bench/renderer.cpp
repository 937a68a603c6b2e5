// Renders the sample map from fixed sets of viewpoints at a few screen
// sizes and prints milliseconds per frame, frames per second, and the ratio
// to the frame-write floor (a memset of the same frame buffer, timed in the
// same run): the world alone, and views that also draw the sprites, the
// grate, the sloped ceiling and the sky with the masked pass.
#include <chrono>
#include <iterator>
#include <cstdio>
#include <cstring>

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

}  // namespace

int main() {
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

    struct size {
        int32_t width, height, frames;
    };
    constexpr size kSizes[] = {{320, 200, 400}, {640, 480, 200}, {1920, 1080, 60}};
    std::printf("%-10s %-8s %12s %10s %12s %10s\n", "size", "views", "ms/frame", "fps", "floor ms", "ratio");
    for (const size& s : kSizes) {
        if (!harness.setmode(s.width, s.height)) {
            std::fprintf(stderr, "bench_renderer: cannot set %dx%d\n", s.width, s.height);
            return 1;
        }
        for (const viewset& set : kSets) {
            // One untimed pass brings every tile into the cache.
            for (int32_t k = 0; k < set.count; k++) draw(set.views[k], set.masked);

            int32_t frames = 0;
            auto begin = std::chrono::steady_clock::now();
            for (int32_t i = 0; i < s.frames; i++)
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

            char name[32];
            std::snprintf(name, sizeof(name), "%dx%d", s.width, s.height);
            std::printf("%-10s %-8s %12.3f %10.1f %12.4f %10.1f\n", name, set.name, render * 1000.0, 1.0 / render,
                        floor * 1000.0, render / floor);
        }
    }
    return 0;
}
