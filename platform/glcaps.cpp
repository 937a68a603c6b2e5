// The OpenGL capabilities and the base console commands.
#include "platform/glcaps.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/glapi.h"
#include "platform/hooks.h"
#include "platform/osd.h"
#include "platform/util.h"
#include "platform/video.h"

// Keeps what the driver can do and offers console commands to view or change rendering settings.
// After an OpenGL mode set, detectglextensions sets base state, stores the driver's texts in
// glcaps and cuts the extension list into names, which noteextension turns into flags and limits.
// The glinfo command later prints that stored state without asking the driver again. The commands
// for rendering mode and capture format pass through platformhooks, while the two voxel commands
// write their variables directly.
glcaps_t glcaps = {"Unknown", "Unknown", "Unknown", "Unknown", 1.0f, 0, 0, 0, 0, 0, 0, 0, 0};
uint8_t glnofog = 0;
int32_t novoxmips = 0;
int32_t usevoxels = 1;

namespace {

constexpr GLenum kMaxAnisotropy = 0x84FF;  // GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT

// Detection runs again after each OpenGL mode set; this keeps the fog message to one per run.
bool fognoticeshown = false;

// Gives null when the driver has no text for the name, which lets callers tell a missing list from
// an empty one.
const char* glstring(GLenum which) {
    const GLubyte* s = glapi.glGetString(which);
    return s ? reinterpret_cast<const char*>(s) : nullptr;
}

// Extensions that set a flag of glcaps.
struct extensionrow {
    const char* name;
    // A pointer to member, so that one loop can set or clear whichever flag a row names.
    uint8_t glcaps_t::*flag;
};
// Two rows share hasedgeclamp because either extension is enough. Besides setting flags, the table
// drives the clearing of them when the driver gives no list.
constexpr extensionrow kFlagExtensions[] = {
    {"GL_EXT_texture_edge_clamp", &glcaps_t::hasedgeclamp},
    {"GL_SGIS_texture_edge_clamp", &glcaps_t::hasedgeclamp},
    {"GL_EXT_bgra", &glcaps_t::hasbgra},
    {"GL_ARB_texture_compression", &glcaps_t::hascompression},
    {"GL_ARB_texture_non_power_of_two", &glcaps_t::hasnonpow2},
    {"GL_ARB_multisample", &glcaps_t::hasmultisample},
    {"GL_NV_multisample_filter_hint", &glcaps_t::hasmultisamplehint},
    {"GL_ARB_multitexture", &glcaps_t::hasmultitexture},
    {"GL_ARB_texture_env_combine", &glcaps_t::hasenvcombine},
};

// Compares whole names, so a longer name that begins with a listed one does not count:
// "GL_ARB_texture_compression_bptc" leaves hascompression alone.
void noteextension(const std::string& name) {
    if (name == "GL_EXT_texture_filter_anisotropic") {
        // The limit may be asked for only once the extension is known to exist; without it the
        // query is an invalid enum and the 1.0 set before the scan stays.
        glapi.glGetFloatv(kMaxAnisotropy, &glcaps.anisotropylimit);
        return;
    }
    if (name == "WGL_3DFX_gamma_control") {
        glnofog = 1;
        if (!fognoticeshown) {
            fognoticeshown = true;
            logprintf("3dfx card detected: OpenGL fog disabled\n");
        }
        return;
    }
    for (const extensionrow& r : kFlagExtensions)
        if (name == r.name) glcaps.*r.flag = 1;
}

// 0..3 from a text of decimal digits only, else -1.
int32_t rendermodeargument(const char* text) {
    // Null and empty text are refused here, as the loop below would otherwise accept them as 0.
    if (!text || !text[0]) return -1;
    int32_t v = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9') return -1;
        v = v * 10 + (*p - '0');
        // Tested after each digit, so a long number is refused before v can overflow: "12" gives
        // 1, then 12, and returns -1. Leading zeros pass, so "03" is 3.
        if (v > 3) return -1;
    }
    return v;
}

// Indexed by the mode number 0 to 3, in the order the help text of setrendermode lists them.
constexpr const char* kRenderModeNames[] = {
    "classic software",
    "polygonal flat-shaded software",
    "polygonal textured software",
    "polygonal OpenGL",
};

const char* supported(uint8_t flag) { return flag ? "supported" : "not supported"; }

// The variable commands: set from the argument's decimal value, else print.
int togglevariable(const consoleargs_t* args, int32_t* variable, const char* format) {
    // Any non-zero value is stored as 1, so "5" switches the variable on. The format needs exactly
    // one %d, for the current value.
    if (args->argc > 0)
        *variable = decimaltoint(args->argv[0]) != 0 ? 1 : 0;
    else
        OSD_Print(format, int(*variable));
    return 1;
}

}  // namespace

void detectglextensions() {
    if (!glapi.glGetString) return;  // no binding: nothing to ask
    glapi.glEnable(GL_TEXTURE_2D);
    glapi.glShadeModel(GL_SMOOTH);
    glapi.glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glapi.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glapi.glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glapi.glDisable(GL_DITHER);

    const char* vendor = glstring(GL_VENDOR);
    const char* renderer = glstring(GL_RENDERER);
    const char* version = glstring(GL_VERSION);
    const char* extensions = glstring(GL_EXTENSIONS);
    // Only the pointers are kept, so the texts remain the driver's memory; glinfo reads them later
    // through glcaps.
    glcaps.vendortext = vendor ? vendor : "Unknown";
    glcaps.renderertext = renderer ? renderer : "Unknown";
    glcaps.versiontext = version ? version : "Unknown";
    glcaps.extensionlist = extensions ? extensions : "Unknown";
    // noteextension only raises these three, so a driver without the extension keeps the values
    // set here.
    glcaps.anisotropylimit = 1.0f;
    glcaps.hasbgra = 0;
    glcaps.hascompression = 0;
    if (!extensions) {
        for (const extensionrow& r : kFlagExtensions) glcaps.*r.flag = 0;
        return;
    }

    // Cuts the list at blanks; the end > start test drops the empty pieces that double blanks
    // make. "A  B" gives "A" from 0 to 1, nothing at 2, then "B" from 3 to the end.
    std::string list(extensions);
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(' ', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) noteextension(list.substr(start, end - start));
        start = end + 1;
    }
}

static int osdcmd_setrendermode(const consoleargs_t* args) {
    if (args->argc != 1) return 1;
    int32_t mode = rendermodeargument(args->argv[0]);
    if (mode < 0) return 1;
    // The message names the mode the hook returns, not the one asked for. A value outside 0 to 3
    // becomes 0 so that the name index stays within the table.
    int32_t now = platformhooks.setrendermode(mode);
    if (now < 0 || now > 3) now = 0;
    OSD_Print("Rendering method changed to %s\n", kRenderModeNames[now]);
    return 0;
}

// With an argument the format is set: "TGA" or "0", "PCX" or "1".
static int osdcmd_screencaptureformat(const consoleargs_t* args) {
    if (args->argc == 0) {
        OSD_Print("captureformat is %s\n", platformhooks.getcaptureformat() ? "PCX" : "TGA");
        return 0;
    }
    const char* a = args->argv[0];
    // Only the first argument is looked at; letters match in either case, and a text that fits
    // neither format returns 1 without calling the hook.
    if (!strcasecmp(a, "TGA") || !std::strcmp(a, "0")) {
        platformhooks.setcaptureformat(0);
        return 0;
    }
    if (!strcasecmp(a, "PCX") || !std::strcmp(a, "1")) {
        platformhooks.setcaptureformat(1);
        return 0;
    }
    return 1;
}

static int osdcmd_novoxmips(const consoleargs_t* args) { return togglevariable(args, &novoxmips, "novoxmips is %d\n"); }

static int osdcmd_usevoxels(const consoleargs_t* args) { return togglevariable(args, &usevoxels, "usevoxels is %d\n"); }

static int osdcmd_glinfo(const consoleargs_t*) {
    // At 8 bits per pixel or fewer no OpenGL mode is active, and glcaps would show its start
    // values or those of an earlier mode.
    if (bpp <= 8) {
        OSD_Print("glinfo: Not in OpenGL mode.\n");
        return 0;
    }
    OSD_Print("OpenGL Information:\n"
              " Version:  %s\n"
              " Vendor:   %s\n"
              " Renderer: %s\n"
              " Maximum anisotropy:      %.1f%s\n"
              " BGRA textures:           %s\n"
              " Non-x^2 textures:        %s\n"
              " Texure compression:      %s\n"
              " Clamp-to-edge:           %s\n"
              " Multisampling:           %s\n"
              " Nvidia multisample hint: %s\n"
              " Multitexturing:          %s\n"
              " Env combine extension:   %s\n"
              " Extensions:\n",
              glcaps.versiontext, glcaps.vendortext, glcaps.renderertext, double(glcaps.anisotropylimit),
              glcaps.anisotropylimit > 1.0f ? "" : " (no anisotropic filtering)", supported(glcaps.hasbgra),
              supported(glcaps.hasnonpow2), supported(glcaps.hascompression), supported(glcaps.hasedgeclamp),
              supported(glcaps.hasmultisample), supported(glcaps.hasmultisamplehint),
              supported(glcaps.hasmultitexture), supported(glcaps.hasenvcombine));

    // Two names to a line: the list is cut at every second blank.
    const char* list = glcaps.extensionlist ? glcaps.extensionlist : "";
    // The cutting below writes zero bytes into the text, which must not happen in the driver's own
    // string. If the copy fails, the whole list goes out as one line.
    char* copy = strdup(list);
    if (!copy) {
        OSD_Print("   %s\n", list);
        return 0;
    }
    size_t n = std::strlen(copy);
    while (n > 0 && copy[n - 1] == ' ') copy[--n] = 0;
    char* start = copy;
    int blanks = 0;
    for (char* p = copy; *p; p++) {
        // For "A B C" the first blank is only counted, the second is overwritten and prints "A B",
        // and "C" is left for the print after the loop.
        if (*p == ' ' && ++blanks % 2 == 0) {
            *p = 0;
            OSD_Print("   %s\n", start);
            start = p + 1;
        }
    }
    if (*start) OSD_Print("   %s\n", start);
    std::free(copy);
    return 0;
}

int registerbasecommands() {
    // The mode numbers in this help text must agree with the range rendermodeargument accepts and
    // with kRenderModeNames.
    OSD_RegisterFunction("setrendermode",
                         "setrendermode <number>: sets the engine's rendering mode.\n"
                         "Mode numbers are:\n"
                         "   0 - Classic Brelk software\n"
                         "   1 - Polygonal flat-shaded software\n"
                         "   2 - Polygonal textured software\n"
                         "   3 - Polygonal OpenGL\n",
                         osdcmd_setrendermode);
    OSD_RegisterFunction("screencaptureformat",
                         "screencaptureformat: sets the output format for screenshots (TGA or PCX)",
                         osdcmd_screencaptureformat);
    OSD_RegisterFunction("novoxmips", "novoxmips: turn off/on the use of mipmaps when rendering 8-bit voxels",
                         osdcmd_novoxmips);
    OSD_RegisterFunction("usevoxels", "usevoxels: enable/disable automatic sprite->voxel rendering", osdcmd_usevoxels);
    OSD_RegisterFunction("glinfo", "glinfo: shows OpenGL information about the current OpenGL mode", osdcmd_glinfo);
    return 0;
}
