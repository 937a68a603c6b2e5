// Frames per second of the OpenGL polygon renderer on the views of the
// sample map, next to the classic renderer's on the same views, and of the
// whole frame as the game draws it on the first level of the sample game
// (the world, the masked pass with its sprites, the status bar and the
// weapon, and the buffer swap), at 1280 x 720 and 1920 x 1080 (or the sizes
// given as "WxH" arguments). Needs an X display with OpenGL (run it through
// tests/with-display.sh for Xvfb with Mesa's software renderer). Each GL
// frame ends with a one-pixel read, so that the time counts the drawing,
// not only the queueing of it.
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/benchworld.h"
#include "engine/engine.h"
#include "game/gamerecords.h"
#include "game/layers.h"
#include "game/overlay.h"
#include "game/playerview.h"
#include "engine/sectorscan.h"
#include "glrender/fog.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/polydraw.h"
#include "glrender/polyrender.h"
#include "glrender/textures.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "tests/support/mapwriter.h"
#include "tests/support/renderharness.h"
#include "tools/sampledata.h"
#include "tools/sampledemo.h"

namespace {

struct viewpoint {
    int32_t x, y, z, angle, horizon, sector;
};

// The world views of the classic renderer's benchmark.
constexpr viewpoint kViews[] = {
    {1024, 2048, -6144, 0, 100, 0},  {600, 3500, -6144, 1800, 100, 0},    {2048, 2048, -9000, 300, 40, 0},
    {4600, 2048, -8192, 0, 100, 1},  {8700, -1500, -10000, 300, 100, 2},  {11800, 5800, -10000, 1300, 110, 2},
    {7800, 1900, -8192, 1024, 100, 1}, {2048, 1000, -6144, 512, 100, 0},
};
constexpr int32_t kViewCount = int32_t(sizeof kViews / sizeof kViews[0]);

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Frames per second over every view, passes times, after one untimed pass.
double measure(int32_t passes, bool gl) {
    auto frame = [gl](const viewpoint& v) {
        renderworld(v.x, v.y, v.z, v.angle, v.horizon, v.sector);
        if (gl) {
            GLubyte px[4];
            glapi.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        }
    };
    for (const viewpoint& v : kViews) frame(v);
    auto begin = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < passes; i++)
        for (const viewpoint& v : kViews) frame(v);
    return passes * kViewCount / seconds(std::chrono::steady_clock::now() - begin);
}

// Frames per second of the game's own frame on the sample game's first
// level: the player turns a step each frame, so that the views vary.
double measuregame(int32_t passes) {
    gameplayer& p = gameplayers[localplayer];
    const int16_t start = p.ang;
    auto frame = [&](int32_t k) {
        p.ang = p.prevang = int16_t((start + k * 256) & 2047);
        renderplayerview(localplayer, 65536);
        drawoverlay(65536);
        GLubyte px[4];
        glapi.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        presentframe();
    };
    for (int32_t k = 0; k < kViewCount; k++) frame(k);
    auto begin = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < passes; i++)
        for (int32_t k = 0; k < kViewCount; k++) frame(k);
    const double fps = passes * kViewCount / seconds(std::chrono::steady_clock::now() - begin);
    p.ang = p.prevang = start;
    return fps;
}

// The game's frame rate at each size on the sample game, loaded as the game
// loads it, its first level started; 0 where it could not be measured.
std::vector<double> gameframes(const std::vector<std::pair<int32_t, int32_t>>& sizes, int32_t passes) {
    std::vector<double> fps(sizes.size(), 0.0);
    bench::quietstdout quiet;  // the game's own log lines
    support::TempDir dir;
    char cwd[4096];
    installlayers();
    if (!getcwd(cwd, sizeof cwd) || !support::writesamplegame(dir.path()) || chdir(dir.path().c_str()) != 0 ||
        !support::loadsamplegameheadless()) {
        std::fprintf(stderr, "bench_glrender: the sample game could not be loaded; no game frames\n");
        return fps;
    }
    for (size_t k = 0; k < sizes.size(); k++) {
        auto [w, h] = sizes[k];
        if (setgraphicsmode(0, w, h, 32, 1) == 0 && rendermode == 3 && support::startsamplelevel(0, MODE_GAME) == 0)
            fps[k] = measuregame(passes);
        pthfreeall();
    }
    if (chdir(cwd) != 0) std::fprintf(stderr, "bench_glrender: cannot return to %s\n", cwd);
    return fps;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<int32_t, int32_t>> sizes;
    int32_t passes = 5;
    for (int i = 1; i < argc; i++) {
        int32_t w = 0, h = 0;
        if (std::strcmp(argv[i], "-passes") == 0 && i + 1 < argc)
            passes = std::max(1, std::atoi(argv[++i]));
        else if (std::sscanf(argv[i], "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
            sizes.push_back({w, h});
    }
    if (sizes.empty()) sizes = {{1280, 720}, {1920, 1080}};

    support::RenderHarness harness;
    if (!harness.start(nullptr, false)) {
        std::fprintf(stderr, "bench_glrender: cannot set up the engine\n");
        return 1;
    }
    if (startplatform() != 0) {
        std::fprintf(stderr, "bench_glrender: no OpenGL display\n");
        return 1;
    }
    polyrenderer_t row{};
    row.drawview = polydrawview;
    row.fogmode = [] { return polyfogmode; };
    row.initgl = polyinitgl;
    row.resetgl = polyresetgl;
    installpolyrenderer(&row);
    polyresetsettings();
    hightileinit();
    skytilebits = 2;
    const char* renderer = nullptr;

    std::vector<std::pair<double, double>> worldfps;
    for (auto [w, h] : sizes) {
        double classic = 0, gl = 0;
        if (setgraphicsmode(0, w, h, 8, 1) == 0 &&
            support::loadmapbytes(support::encodemap(support::samplemap(), 7)) == 0)
            classic = measure(passes, false);
        if (setgraphicsmode(0, w, h, 32, 1) == 0 && rendermode == 3 &&
            support::loadmapbytes(support::encodemap(support::samplemap(), 7)) == 0) {
            gl = measure(passes, true);
            if (!renderer && glapi.glGetString)
                renderer = reinterpret_cast<const char*>(glapi.glGetString(GL_RENDERER));
        }
        worldfps.push_back({classic, gl});
        pthfreeall();
    }

    const std::vector<double> gamefps = gameframes(sizes, passes);

    std::printf("%-11s %14s %14s %8s %18s\n", "size", "classic fps", "OpenGL fps", "ratio", "OpenGL game fps");
    for (size_t k = 0; k < sizes.size(); k++) {
        auto [classic, gl] = worldfps[k];
        std::printf("%4dx%-6d %14.1f %14.1f %8.2f %18.1f\n", int(sizes[k].first), int(sizes[k].second), classic, gl,
                    classic > 0 ? gl / classic : 0.0, gamefps[k]);
    }
    std::printf("OpenGL renderer: %s; %d views, %d passes each; world views only, then the game's whole frame\n",
                renderer ? renderer : "none", int(kViewCount), int(passes));
    installpolyrenderer(nullptr);
    return 0;
}
