// The program's main, the start and shutdown of SDL, and the small
// services of a desktop program.
#include "platform/platform.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/glapi.h"
#include "platform/glcaps.h"
#include "platform/hooks.h"
#include "platform/osd.h"
#include "platform/oslayer.h"
#include "platform/util.h"
#include "platform/video.h"

int32_t programargc = 1;
char** programargv = nullptr;

namespace {

bool shutdownregistered = false;

// SDL 1.2's layer over SDL2 reads, when SDL starts, whether it scales
// OpenGL programs: with scaling, every OpenGL mode draws into an off-screen
// buffer that is stretched over the window at every swap; without it, the
// program draws into the window itself and a full-screen mode takes the
// chosen mode, as SDL 1.2 itself does with the modes it lists. The
// desktop-size default then shows the same picture without a copy per frame
// (and the first swap without the compile of the copy's shader).
constexpr const char* kGLScalingVariable = "SDL12COMPAT_OPENGL_SCALING";

}  // namespace

int platformmain(int argc, char** argv) {
    platformhooks.startservice();
    initscancodemap();
    programargc = argc;
    programargv = argv;
    registerbasecommands();
    return platformhooks.gamemain(argc, argv);
}

void setsdlstartsettings() {
    if (!std::getenv(kGLScalingVariable)) setenv(kGLScalingVariable, "0", 1);
}

int startplatform() {
    SDL_version compiled;
    SDL_VERSION(&compiled);
    const SDL_version* linked = SDL_Linked_Version();
    logprintf("Initialising SDL system interface (compiled with SDL version %d.%d.%d, DLL version %d.%d.%d)\n",
              compiled.major, compiled.minor, compiled.patch, linked ? linked->major : 0, linked ? linked->minor : 0,
              linked ? linked->patch : 0);

    setsdlstartsettings();
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
        logprintf("Initialisation failed! (%s)\n", SDL_GetError());
        return -1;
    }
    catchterminationsignals();
    notedesktopsize();
    videograbinput(SDL_GRAB_ON);
    videoshowcursor(SDL_DISABLE);
    if (!shutdownregistered) {
        shutdownregistered = true;
        std::atexit(platformshutdown);
    }
    framebuffer = nullptr;
    framelockcount = 0;

    if (glapiload(std::getenv("BRELK_GLDRV")) != 0) {
        logprintf("Failed loading OpenGL driver. Exiting...\n");
        return 1;
    }

    char driver[33];
    if (SDL_VideoDriverName(driver, 32)) logprintf("Using \"%s\" video driver\n", driver);
    return 0;
}

void platformshutdown() {
    // No joystick is ever opened, so there is none to close between the two releases.
    releasemouse();
    releasemouse();
    if (timerisrunning()) endtimerperiod();
    oskeeploadedlibraries();
    platformhooks.finishdrawing();
    SDL_Quit();
    screensurface = nullptr;
    glapiunload();
}

void errormessage(const char* caption, const char* format, ...) {
    char text[2001] = "";
    if (format) {
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(text, sizeof(text), format, ap);
        va_end(ap);
    }
    errormessagetext(caption, text);
}

void errormessagetext(const char* caption, const char* text) { osmessagebox(caption, text); }

int askyesno(const char* format, ...) {
    char question[1001] = "";
    if (format) {
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(question, sizeof(question), format, ap);
        va_end(ap);
    }
    std::printf("%s", question);
    std::printf("   (type 'Y' or 'N', and press Return or Enter to continue)\n");
    std::fflush(stdout);
    for (;;) {
        int c = std::getchar();
        if (c == EOF) return 0;
        if (c == 'Y' || c == 'y') return 1;
        if (c == 'N' || c == 'n') return 0;
    }
}

int fileexists(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return 0;
    return S_ISDIR(st.st_mode) ? 0 : 1;
}

int splitarguments(const char* text, char** out, int max, char* storage, int storagesize) {
    if (!out || !storage || max <= 0 || storagesize <= 0) return -1;
    int count = 0, used = 0;
    const char* p = text ? text : "";
    for (;;) {
        while (*p == ' ' || *p == '\t') p++;
        if (!*p) break;
        if (count >= max) return -1;
        out[count++] = storage + used;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '"') {
                quoted = !quoted;
                p++;
                continue;
            }
            if (used >= storagesize - 1) return -1;
            storage[used++] = *p++;
        }
        if (used >= storagesize) return -1;
        storage[used++] = 0;
    }
    return count;
}

int relaunchprogram(const char* arguments) {
    size_t length = arguments ? std::strlen(arguments) : 0;
    std::vector<char> storage(length + 1);
    std::vector<char*> argv(length / 2 + 3, nullptr);
    int n = splitarguments(arguments, argv.data() + 1, int(argv.size()) - 2, storage.data(), int(storage.size()));
    if (n < 0) return -1;
    char program[] = "kovo3d";
    argv[0] = programargv && programargv[0] ? programargv[0] : program;
    argv[n + 1] = nullptr;

    // The new run replaces this process: close the window and flush first.
    platformshutdown();
    std::fflush(nullptr);
    osrelaunch(argv.data());
    FatalError("Could not start the program again.");
}
