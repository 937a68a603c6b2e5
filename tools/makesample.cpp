// Writes the project's sample data set into a directory: makesample <outdir>.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/sampledata.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makesample <outdir>\n");
        return 2;
    }
    if (mkdir(argv[1], 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "makesample: cannot make %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    if (!support::writesampledata(argv[1])) {
        std::fprintf(stderr, "makesample: cannot write the sample data into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
