// Writes the project's sample game into a directory: makesample <outdir>.
// The game is the one group file "kovo3d.grp"; with -fixtures the loose
// files of the small test set are written as well.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/sampledata.h"
#include "tools/samplegame.h"

int main(int argc, char** argv) {
    bool fixtures = argc == 3 && std::strcmp(argv[1], "-fixtures") == 0;
    if (argc != 2 && !fixtures) {
        std::fprintf(stderr, "usage: makesample [-fixtures] <outdir>\n");
        return 2;
    }
    const char* out = argv[argc - 1];
    if (mkdir(out, 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "makesample: cannot make %s: %s\n", out, std::strerror(errno));
        return 1;
    }
    if (fixtures && !support::writesampledata(out)) {
        std::fprintf(stderr, "makesample: cannot write the test files into %s\n", out);
        return 1;
    }
    // Loose files of the test set from an earlier run would be read before the group's own.
    if (!fixtures)
        for (const char* name : {"palette.dat", "tables.dat", "lookup.dat", "tiles000.art", "tiles001.art",
                                 "tiles002.art", "game.con", "sample.map", "sample.kvx"})
            std::remove((std::string(out) + "/" + name).c_str());
    if (!support::writesamplegame(out)) {
        std::fprintf(stderr, "makesample: cannot write %s into %s\n", support::SAMPLEGROUPNAME, out);
        return 1;
    }
    return 0;
}
