// Preloaded into the game by bench_startup: at the first buffer swap (an
// OpenGL swap or a flip of the software surface) it writes the monotonic
// clock, in nanoseconds, to the descriptor named by KOVO_FIRSTSWAP_FD and
// ends the process at once.
#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

[[noreturn]] void stampandexit() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const int64_t ns = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    const char* fd = std::getenv("KOVO_FIRSTSWAP_FD");
    if (fd) {
        char line[32];
        const int n = std::snprintf(line, sizeof line, "%lld\n", static_cast<long long>(ns));
        if (write(std::atoi(fd), line, size_t(n)) != n) _exit(3);
    }
    _exit(0);
}

}  // namespace

extern "C" void SDL_GL_SwapBuffers() {
    auto real = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
    if (real) real();
    stampandexit();
}

extern "C" int SDL_Flip(SDL_Surface* screen) {
    auto real = reinterpret_cast<int (*)(SDL_Surface*)>(dlsym(RTLD_NEXT, "SDL_Flip"));
    if (real) real(screen);
    stampandexit();
}
