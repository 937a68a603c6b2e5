// Times the game's start-up: from the moment the process is started to its
// first buffer swap, on the sample game (its first level, as ./setup.sh starts
// it), over several runs; prints the median and the range in milliseconds.
// A library preloaded into the game stamps the swap and ends the process.
// Needs an X display: tests/with-display.sh build/release/bench_startup
//   bench_startup [-runs N] [PROGRAM]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "tools/samplegame.h"

extern char** environ;

namespace {

int64_t nowns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::string besideself(const char* name) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return name;
    self[n] = 0;
    std::string dir(self);
    return dir.substr(0, dir.rfind('/') + 1) + name;
}

// One start of the game in `dir`: milliseconds to its first swap, or a
// negative number when it ended without one.
double onerun(const std::string& program, const std::string& dir) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    // The write end stays open in the child only.
    const int childfd = dup(fds[1]);
    close(fds[1]);
    std::vector<std::string> env;
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "KOVO_FIRSTSWAP_FD=", 18) != 0)
            env.push_back(*e);
    env.push_back("LD_PRELOAD=" + std::string(KOVO_FIRSTSWAP_LIBRARY));
    env.push_back("KOVO_FIRSTSWAP_FD=" + std::to_string(childfd));
    if (!std::getenv("SDL_AUDIODRIVER")) env.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string arg0 = program, v = "/v1", l = "/l1";
    char* argv[] = {arg0.data(), v.data(), l.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devnull, 1);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    pid_t pid;
    const int64_t start = nowns();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(childfd);
    close(devnull);
    if (spawned != 0) {
        close(fds[0]);
        return -1;
    }
    char line[64] = {};
    size_t got = 0;
    ssize_t n;
    while (got < sizeof line - 1 && (n = read(fds[0], line + got, sizeof line - 1 - got)) > 0) got += size_t(n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got == 0) return -1;
    return double(std::atoll(line) - start) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    int32_t runs = 15;
    std::string program = besideself("kovo3d");
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            program = argv[i];
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_startup needs an X display (run it under tests/with-display.sh)\n");
        return 1;
    }
    support::TempDir dir;
    if (!support::writesamplegame(dir.path())) {
        std::fprintf(stderr, "bench_startup: cannot write the sample game\n");
        return 1;
    }
    // The first start writes the settings file and fills the file cache.
    if (onerun(program, dir.path()) < 0) {
        std::fprintf(stderr, "bench_startup: %s ended without drawing a frame\n", program.c_str());
        return 1;
    }
    std::vector<double> times;
    for (int32_t r = 0; r < runs; r++) {
        const double ms = onerun(program, dir.path());
        if (ms < 0) {
            std::fprintf(stderr, "bench_startup: run %d ended without drawing a frame\n", r + 1);
            return 1;
        }
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    const double median = runs % 2 ? times[size_t(runs / 2)] : (times[size_t(runs / 2 - 1)] + times[size_t(runs / 2)]) / 2;
    std::printf("start-up to the first buffer swap, %d runs: median %.1f ms, range %.1f-%.1f ms\n", runs, median,
                times.front(), times.back());
    return 0;
}
