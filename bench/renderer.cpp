// Renders the sample map from fixed sets of viewpoints at a range of screen
// sizes. Each size is timed in interleaved rounds: per round the frame-write
// floor (a memset of the same frame buffer), the world set and the masked set
// (views that also draw the sprites, the voxel barrel, the grate, the sloped
// ceiling and the sky with the masked pass), each set with the drawing
// threads and with one thread. Per set it prints the median and range over
// the rounds of milliseconds per frame, of the ratio to the floor, and of the
// processor time per frame (all threads); per size a summary line with the
// speed-up of the threads over one thread and their processor time over one
// thread's and, for a size whose width is a power of two, its cost per pixel
// over that of the size 16 pixels wider. Rows are labelled with the size
// drawn, which the mode list may cap below the size asked for. The drawing
// threads are the engine's default unless "-threads N" is given; "-rounds N"
// sets the rounds (5 by default); sizes ("1920x1080") or a view set
// ("world", "masked") on the command line run those alone.
#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// Wall-clock and processor time (every thread of the process), in seconds.
struct clocks {
    double wall, cpu;
};
double readclock(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
clocks now() { return {readclock(CLOCK_MONOTONIC), readclock(CLOCK_PROCESS_CPUTIME_ID)}; }

// Milliseconds of wall-clock and processor time per frame.
struct timing {
    double ms, cpums;
};

// Draws every view of the set, passes times over, with the given drawing
// threads (0: the engine's default). Kept out of line, so that a profiler
// can take the frames of one call ("valgrind --tool=callgrind
// --toggle-collect='*timeset*' --dump-after='*timeset*'").
[[gnu::noinline]] timing timeset(const viewset& set, int32_t passes, int32_t threads) {
    const int32_t saved = renderthreads;
    renderthreads = threads;
    // Untimed: a change of thread count starts the workers.
    draw(set.views[0], set.masked);
    int32_t frames = 0;
    const clocks begin = now();
    for (int32_t i = 0; i < passes; i++)
        for (int32_t k = 0; k < set.count; k++) {
            draw(set.views[k], set.masked);
            frames++;
        }
    const clocks end = now();
    renderthreads = saved;
    return {(end.wall - begin.wall) * 1000.0 / frames, (end.cpu - begin.cpu) * 1000.0 / frames};
}

// Milliseconds per fill of the whole frame buffer.
double timefloor(int32_t fills) {
    lockframe();
    uint8_t* frame = framebuffer;
    const size_t bytes = size_t(framepitch) * size_t(ydim);
    const clocks begin = now();
    for (int32_t i = 0; i < fills; i++) {
        std::memset(frame, i & 255, bytes);
        asm volatile("" : : "r"(frame) : "memory");
    }
    const clocks end = now();
    unlockframe();
    return (end.wall - begin.wall) * 1000.0 / fills;
}

// Median, least and greatest of a figure over the rounds.
struct spread {
    double median, low, high;
};
spread summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// "median (low-high)" with the given precision.
const char* show(const spread& s, int32_t digits, char* out, size_t size) {
    std::snprintf(out, size, "%.*f (%.*f-%.*f)", digits, s.median, digits, s.low, digits, s.high);
    return out;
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

    // Each power-of-two width is followed by its neighbour 16 pixels wider;
    // the last is the largest mode of the mode list.
    struct size {
        int32_t width, height;
    };
    constexpr size kSizes[] = {{320, 200},   {640, 480},   {1024, 768},  {1040, 768},  {1920, 1080},
                               {2048, 1152}, {2064, 1152}, {2560, 1440}, {2560, 1600}};
    // About the same number of pixels drawn per set and round at every size.
    constexpr double kPixels = 1.0e8;
    // Sizes named on the command line ("2048x1152") replace the list, and a
    // view set named there runs alone, for profiling; "-threads N" sets the
    // drawing threads, "-rounds N" the rounds.
    std::vector<size> sizes;
    int32_t threads = 0, rounds = 5;
    // The view sets to run: both unless one is named ("world", "masked").
    bool chosen[2] = {false, false};
    for (int32_t i = 1; i < argc; i++) {
        bool named = false;
        for (int32_t j = 0; j < 2; j++)
            if (std::strcmp(argv[i], kSets[j].name) == 0) chosen[j] = named = true;
        if (named) continue;
        if (std::strcmp(argv[i], "-threads") == 0 && i + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        if (std::strcmp(argv[i], "-rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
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
    if (!chosen[0] && !chosen[1]) chosen[0] = chosen[1] = true;
    renderthreads = threads;
    std::printf("drawing threads: up to %d (fewer for a small view), compared with 1; %d interleaved rounds; "
                "median (least-greatest) of the rounds\n",
                drawingthreadcount(), rounds);
    std::printf("%-10s %-7s %-7s %-24s %-24s %-24s\n", "size", "views", "threads", "ms/frame", "x floor",
                "cpu ms/frame");
    double pow2cost = 0;  // ms per pixel of the last power-of-two width
    int32_t pow2width = 0, pow2height = 0;
    for (const size& s : sizes) {
        if (!harness.setmode(s.width, s.height)) {
            std::fprintf(stderr, "bench_renderer: cannot set %dx%d\n", s.width, s.height);
            return 1;
        }
        char name[32];
        std::snprintf(name, sizeof(name), "%dx%d", xdim, ydim);
        if (xdim != s.width || ydim != s.height)
            std::printf("%dx%d asked for: the mode list gives %s\n", s.width, s.height, name);
        const double pixels = double(xdim) * ydim;
        // The threads that draw a view of this size.
        const int32_t drawing = viewdrawingthreads();

        // Per set (world, masked) and thread count (drawing, one): the times
        // of each round; the floor of each round.
        std::vector<double> floors, ms[2][2], cpums[2][2], ratio[2][2], speedup[2], cpushare[2];
        int32_t passes[2];
        for (int32_t i = 0; i < 2; i++) {
            if (!chosen[i]) continue;
            passes[i] = std::max(1, int32_t(kPixels / (pixels * kSets[i].count)));
            // Untimed: every tile into the cache.
            for (int32_t k = 0; k < kSets[i].count; k++) draw(kSets[i].views[k], kSets[i].masked);
        }
        const int32_t fills = std::max(8, int32_t(kPixels / pixels));
        for (int32_t round = 0; round < rounds; round++) {
            const double floorms = timefloor(fills);
            floors.push_back(floorms);
            for (int32_t i = 0; i < 2; i++) {
                if (!chosen[i]) continue;
                timing t[2];
                // Alternate which goes first, so that neither always follows the floor.
                for (int32_t j = 0; j < 2; j++) {
                    const int32_t which = (round & 1) ? 1 - j : j;
                    t[which] = timeset(kSets[i], passes[i], which == 0 ? threads : 1);
                }
                for (int32_t which = 0; which < 2; which++) {
                    ms[i][which].push_back(t[which].ms);
                    cpums[i][which].push_back(t[which].cpums);
                    ratio[i][which].push_back(t[which].ms / floorms);
                }
                speedup[i].push_back(t[1].ms / t[0].ms);
                cpushare[i].push_back(t[0].cpums / t[1].cpums);
            }
        }

        char a[64], b[64], c[64], d[64];
        std::printf("%-10s %-7s %-7s %-24s\n", name, "floor", "", show(summarise(floors), 5, a, sizeof(a)));
        double medians[2] = {0, 0};
        for (int32_t i = 0; i < 2; i++)
            for (int32_t which = 0; which < 2 && chosen[i]; which++) {
                const spread t = summarise(ms[i][which]);
                if (which == 0) medians[i] = t.median;
                std::printf("%-10s %-7s %-7d %-24s %-24s %-24s\n", name, kSets[i].name, which == 0 ? drawing : 1,
                            show(t, 3, a, sizeof(a)), show(summarise(ratio[i][which]), 1, b, sizeof(b)),
                            show(summarise(cpums[i][which]), 3, c, sizeof(c)));
            }
        // Per-pixel cost of both sets together, for the power-of-two comparison.
        const double cost = (medians[0] + medians[1]) / pixels;
        char neighbour[64] = "";
        if ((xdim & (xdim - 1)) == 0) {
            pow2cost = cost;
            pow2width = xdim;
            pow2height = ydim;
        } else if (pow2cost > 0 && xdim - 16 == pow2width && ydim == pow2height) {
            std::snprintf(neighbour, sizeof(neighbour), "  %dx%d/this per pixel %.3f", pow2width, pow2height,
                          pow2cost / cost);
            pow2cost = 0;
        }
        for (int32_t i = 0; i < 2; i++) {
            if (!chosen[i]) continue;
            std::printf("summary %-10s %-6s %d thread%s %s x floor, 1 thread %s; speed-up %s, cpu %s of 1 thread's%s\n",
                        name, kSets[i].name, drawing, drawing == 1 ? "" : "s",
                        show(summarise(ratio[i][0]), 1, a, sizeof(a)), show(summarise(ratio[i][1]), 1, b, sizeof(b)),
                        show(summarise(speedup[i]), 2, c, sizeof(c)),
                        show(summarise(cpushare[i]), 2, d, sizeof(d)), i == (chosen[1] ? 1 : 0) ? neighbour : "");
        }
        std::printf("\n");
    }
    return 0;
}
