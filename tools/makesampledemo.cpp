// Records the sample game's attract-loop demo and packs it into the sample
// group: makesampledemo <dir>, where <dir> holds the "kovo3d.grp" that
// makesample wrote. The game runs headless on SDL's dummy drivers.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/layers.h"
#include "tools/sampledemo.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makesampledemo <dir>\n");
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    installlayers();
    if (!support::loadsamplegameheadless()) {
        std::fprintf(stderr, "makesampledemo: cannot load %s in %s\n", support::SAMPLEGROUPNAME, argv[1]);
        return 1;
    }
    if (!support::recordsampledemo()) {
        std::fprintf(stderr, "makesampledemo: the recording failed\n");
        return 1;
    }
    const std::vector<uint8_t> demo = support::readfile(support::SAMPLEDEMONAME);
    std::remove(support::SAMPLEDEMONAME);
    closeallgroups();
    if (demo.empty() || !support::writefile(support::SAMPLEGROUPNAME, support::samplegroupwithdemo(demo))) {
        std::fprintf(stderr, "makesampledemo: cannot write %s\n", support::SAMPLEGROUPNAME);
        return 1;
    }
    return 0;
}
