// The GL renderer's settings, console commands and lasting GL state.
#include "glrender/glstate.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "glrender/glapi.h"
#include "glrender/hightile.h"
#include "glrender/models.h"
#include "glrender/polyrender.h"
#include "glrender/texcache.h"
#include "glrender/textures.h"
#include "platform/glcaps.h"
#include "platform/osd.h"
#include "platform/util.h"

// Keeps the GL renderer's settings and lets the console change them. polyregistercvars registers
// the rows of kCommands; plain settings share osdcmd_variable, which finds its target in
// kVariables and only stores the number, so it takes effect when some code next reads it. The
// filter mode and anisotropy have their own handlers, because a change must be pushed to existing
// textures through polyapplytexfilter. The rest sets up and resets GL state and marks textures in
// the shared hash to be made again.
int32_t usemodels = 1;
int32_t usehightile = 1;
int32_t glusetexcompr = 1;
int32_t gltexcomprquality = 0;
int32_t glredbluemode = 0;
int32_t gltexturemodeindex = 5;
int32_t texanisotropy = 0;
int32_t gltexturemaxsize = 0;
int32_t gltexturemiplevel = 0;
int32_t usegoodalpha = 0;
int32_t glpolygonmode = 0;
int32_t glusetexcache = 1;
int32_t glmultisample = 0;
int32_t glnvmultisamplehint = 0;
int32_t polyrendtexverbosity = 1;

// The row order is part of the console interface, since gltexturemode accepts row numbers, and
// applyfiltersofheader counts on row 5 being the smoothest mode. Magnification has no mipmap
// variants in GL, so each row keeps just nearest or linear for it.
const glfiltermode glfiltermodes[kGLFilterModes] = {
    {"GL_NEAREST", GL_NEAREST, GL_NEAREST},
    {"GL_LINEAR", GL_LINEAR, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_NEAREST", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
    {"GL_LINEAR_MIPMAP_NEAREST", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_LINEAR", GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
    {"GL_LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
};

GLuint polyfonttexture = 0;
float polyviewleft = -1.0f;
float polycos = 0.0625f, polysin = 0.0f, polycosrange = 0.0625f, polysinrange = 0.0f;

namespace {

constexpr GLenum kMultisample = 0x809D;            // GL_MULTISAMPLE_ARB
constexpr GLenum kMultisampleFilterHint = 0x8534;  // GL_MULTISAMPLE_FILTER_HINT_NV
constexpr int32_t kPictureSlots = 6;

// True until the first polyresetgl, when there is nothing of the renderer's to free yet;
// polyresetsettings sets it again.
bool firstreset = true;

// Picture slot i of a texture header (the texture manager keeps slot 0).
pthpic* slotpicture(pth* header, int32_t i) { return header->pic[i]; }

// Every texture header of the hash, bucket by bucket.
template <typename F>
void foreachheader(F fn) {
    // The next pointer is read after fn returns, so fn must not free or unlink the header it is
    // given.
    for (pth* bucket : pthhash)
        for (pth* h = bucket; h; h = h->next) fn(h);
}

// A limit of 1 or less counts as no support, and then the anisotropy parameter is never sent to
// GL.
bool cardhasanisotropy() { return glcaps.anisotropylimit > 1.0f; }

// Binds a texture and gives it the filters of a row and an anisotropy.
void setfilters(GLuint texture, int32_t row, float anisotropy) {
    // Texture parameters go to the bound texture, so the bind comes first; the texture stays bound
    // afterwards. The row is used unchecked and must lie in 0 to kGLFilterModes - 1, which
    // polyapplytexfilter ensures by clamping the setting.
    glapi.glBindTexture(GL_TEXTURE_2D, texture);
    glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, glfiltermodes[row].magfilter);
    glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, glfiltermodes[row].minfilter);
    if (cardhasanisotropy()) glapi.glTexParameterf(GL_TEXTURE_2D, kTextureMaxAnisotropy, anisotropy);
}

// Gives mdforeachskintexture a callback that takes only a texture; the settings are read at the
// time of each call.
void setskinfilters(GLuint texture) { setfilters(texture, gltexturemodeindex, float(texanisotropy)); }

// The variable commands: {name, variable, kind}. Kinds tell how a value is stored.
enum VariableKind { kBool, kQuality, kVerbosity, kSamples, kPlain };
struct variablerow {
    const char* name;
    int32_t* variable;
    VariableKind kind;
};
// Each name must match a command in kCommands that uses osdcmd_variable, or that command finds no
// row and returns 1. A new plain setting therefore needs a row in both tables.
constexpr variablerow kVariables[] = {
    {"usemodels", &usemodels, kBool},
    {"usehightile", &usehightile, kBool},
    {"glusetexcompr", &glusetexcompr, kBool},
    {"gltexcomprquality", &gltexcomprquality, kQuality},
    {"glredbluemode", &glredbluemode, kBool},
    {"gltexturemaxsize", &gltexturemaxsize, kPlain},
    {"gltexturemiplevel", &gltexturemiplevel, kPlain},
    {"usegoodalpha", &usegoodalpha, kBool},
    {"glpolygonmode", &glpolygonmode, kPlain},
    {"glusetexcache", &glusetexcache, kBool},
    {"glmultisample", &glmultisample, kSamples},
    {"glnvmultisamplehint", &glnvmultisamplehint, kBool},
    {"polyrendtexverbosity", &polyrendtexverbosity, kVerbosity},
};

// Values out of range fall back to a default instead of the nearest limit: quality 3 becomes 0,
// verbosity 5 becomes 1, samples -4 become 0. A kPlain value is stored as given, so its readers
// must bound it, as gltexturemaxsizeshift does.
int32_t storedvalue(VariableKind kind, int32_t v) {
    switch (kind) {
        case kBool: return v != 0;
        case kQuality: return v < 0 || v > 2 ? 0 : v;
        case kVerbosity: return v < 0 || v > 2 ? 1 : v;
        case kSamples: return v < 0 ? 0 : v;
        case kPlain: break;
    }
    return v;
}

// One handler serves every plain setting and tells them apart by the command name, ignoring case.
// argv[0] is the first word after the command, so argc 0 means a query.
int osdcmd_variable(const consoleargs_t* args) {
    for (const variablerow& r : kVariables) {
        if (strcasecmp(args->command, r.name) != 0) continue;
        if (args->argc < 1) OSD_Print("%s is %d\n", r.name, int(*r.variable));
        else *r.variable = storedvalue(r.kind, decimaltoint(args->argv[0]));
        return 0;
    }
    return 1;
}

// 1 and the value when the text is wholly a decimal number (with a sign).
bool decimalnumber(const char* text, int32_t* value) {
    // An empty text or a lone sign is no number, and "2x" is refused whole. On failure the value
    // is left untouched, which lets osdcmd_gltexturemode keep its -1 for "not found yet".
    const char* p = text;
    if (*p == '-' || *p == '+') p++;
    if (!*p) return false;
    for (; *p; p++)
        if (*p < '0' || *p > '9') return false;
    *value = decimaltoint(text);
    return true;
}

void applyfiltersofheader(pth* h) {
    // Textures with this flag always get row 5 and anisotropy 1, whatever the user's filter
    // settings are.
    bool replacement = h->flags & 2;
    for (int32_t i = 0; i < kPictureSlots; i++) {
        pthpic* pic = slotpicture(h, i);
        if (!pic || !pic->glpic) continue;
        if (replacement) setfilters(pic->glpic, 5, 1.0f);
        else setfilters(pic->glpic, gltexturemodeindex, float(texanisotropy));
    }
}

void applyfilterseverywhere() {
    // Without a loaded GL binding the settings are still stored, but there are no textures to
    // change.
    if (!glapi.glBindTexture) return;
    foreachheader(applyfiltersofheader);
    mdforeachskintexture(setskinfilters);
}

int osdcmd_gltexturemode(const consoleargs_t* args) {
    int32_t current = std::clamp(gltexturemodeindex, 0, kGLFilterModes - 1);
    if (args->argc < 1) {
        OSD_Print("Current texturing mode is %s\n", glfiltermodes[current].name);
        OSD_Print("  Vaild modes are:\n");
        for (int32_t i = 0; i < kGLFilterModes; i++) OSD_Print("     %d - %s\n", int(i), glfiltermodes[i].name);
        return 0;
    }
    int32_t row = -1;
    if (decimalnumber(args->argv[0], &row)) {
        // Numbers are held to the table, so 9 selects row 5 and -3 selects row 0.
        row = std::clamp(row, 0, kGLFilterModes - 1);
    } else {
        for (int32_t i = 0; i < kGLFilterModes && row < 0; i++)
            if (!strcasecmp(args->argv[0], glfiltermodes[i].name)) row = i;
        // An unknown name changes nothing; the message then reports the mode still in use.
        if (row < 0) {
            OSD_Print("Texture filtering mode changed to %s\n", glfiltermodes[current].name);
            return 0;
        }
    }
    // Applying the filters rebinds every texture, so it is skipped when the mode stays the same.
    if (row != gltexturemodeindex) {
        gltexturemodeindex = row;
        polyapplytexfilter();
    }
    OSD_Print("Texture filtering mode changed to %s\n", glfiltermodes[row].name);
    return 0;
}

int osdcmd_gltextureanisotropy(const consoleargs_t* args) {
    int32_t maximum = int32_t(glcaps.anisotropylimit);
    if (args->argc < 1) {
        OSD_Print("Current texture anisotropy is %d\n", int(texanisotropy));
        OSD_Print("  Maximum is %d\n", int(maximum));
        return 0;
    }
    int32_t v = decimaltoint(args->argv[0]);
    // An unusable value becomes 0, which polyapplytexfilter turns into the card's maximum where
    // anisotropy is supported. With a limit of 16, asking for 32 stores 0, then 16, and the
    // message below prints 16.
    if (v < 0 || float(v) > glcaps.anisotropylimit) v = 0;
    if (v != texanisotropy) {
        texanisotropy = v;
        polyapplytexfilter();
    }
    OSD_Print("Texture anisotropy changed to %d\n", int(texanisotropy));
    return 0;
}

int osdcmd_forcetexcacherebuild(const consoleargs_t*) {
    texcacheinvalidate();
    OSD_Print("Compressed texture cache invalidated. Use 'restartvid' to reinitialise it.\n");
    return 0;
}

int osdcmd_dumptexturedefs(const consoleargs_t*) {
    if (!hightileinited) return 0;
    logprintf("// Begin Texture Dump\n");
    for (int32_t tile = 0; tile < 9500; tile++) {
        const repldef* list = hightilereplacements[tile];
        if (!list) continue;
        logprintf("texture %d {\n", int(tile));
        for (const repldef* d = list; d; d = d->next) {
            // A definition that holds only a skybox has no file name and is left out of the dump.
            if (!d->filename) continue;
            logprintf("    pal %d { name \"%s\" ", int(d->palnum), d->filename);
            // A negative alphacut is not written, while 0 is.
            if (d->alphacut >= 0.0f) logprintf("alphacut %g ", double(d->alphacut));
            logprintf("}\n");
        }
        logprintf("}\n");
    }
    logprintf("// End Texture Dump\n");
    return 0;
}

int osdcmd_debugtexturehash(const consoleargs_t*) {
    if (!hightileinited) return 0;
    OSD_Print("// Begin texture hash dump\n");
    foreachheader([](pth* h) {
        OSD_Print(" picnum:%d palnum:%d flags:%04X repldef:%p\n", int(h->picnum), int(h->palnum), unsigned(h->flags),
                  static_cast<void*>(h->repldef));
        for (int32_t i = 0; i < kPictureSlots; i++) {
            pthpic* p = slotpicture(h, i);
            if (!p) continue;
            OSD_Print("   pic[%d]: %p => glpic:%d flags:%x sizx/y:%d/%d tsizx/y:%d/%d\n", int(i),
                      static_cast<void*>(p), int(p->glpic), unsigned(p->flags), int(p->sizx), int(p->sizy),
                      int(p->tsizx), int(p->tsizy));
        }
    });
    OSD_Print("// End texture hash dump\n");
    return 0;
}

struct commandrow {
    const char* name;
    const char* help;
    consolehandler_t handler;
};
constexpr commandrow kCommands[] = {
    {"glusetexcompr", "glusetexcompr: enable/disable OpenGL texture compression", osdcmd_variable},
    {"gltexcomprquality",
     "gltexcomprquality: sets texture compression quality. 0 = fast (default), 1 = slow, 2 = very slow",
     osdcmd_variable},
    {"glredbluemode", "glredbluemode: enable/disable experimental OpenGL red-blue glasses mode", osdcmd_variable},
    {"gltexturemode", "gltexturemode: changes the texture filtering settings", osdcmd_gltexturemode},
    {"gltextureanisotropy", "gltextureanisotropy: changes the OpenGL texture anisotropy setting",
     osdcmd_gltextureanisotropy},
    {"gltexturemaxsize", "gltexturemaxsize: changes the maximum OpenGL texture size limit", osdcmd_variable},
    {"gltexturemiplevel", "gltexturemiplevel: changes the highest OpenGL mipmap level used", osdcmd_variable},
    {"usegoodalpha", "usegoodalpha: enable/disable better looking OpenGL alpha hack", osdcmd_variable},
    {"glpolygonmode", "glpolygonmode: debugging feature", osdcmd_variable},
    {"glusetexcache", "glusetexcache: enable/disable OpenGL compressed texture cache", osdcmd_variable},
    {"glmultisample", "glmultisample: sets the number of samples used for antialiasing (0 = off)", osdcmd_variable},
    {"glnvmultisamplehint", "glnvmultisamplehint: enable/disable Nvidia multisampling hinting", osdcmd_variable},
    {"polyrendtexverbosity",
     "polyrendtexverbosity: sets the level of chatter during texture loading. 0 = none, 1 = errors (default), 2 = "
     "all",
     osdcmd_variable},
    {"forcetexcacherebuild", "forcetexcacherebuild: invalidates the compressed texture cache",
     osdcmd_forcetexcacherebuild},
    {"usemodels", "usemodels: enable/disable model rendering in >8-bit mode", osdcmd_variable},
    {"usehightile", "usehightile: enable/disable hightile texture rendering in >8-bit mode", osdcmd_variable},
    {"dumptexturedefs", "dumptexturedefs: dumps all texture definitions in the new style", osdcmd_dumptexturedefs},
    {"debugtexturehash", "debugtexturehash: dumps all the entries in the texture hash", osdcmd_debugtexturehash},
};

}  // namespace

// With the setting at 0, a card limit of 2048 (shift 11) gives 11; a setting of 20 is cut to 15.
int32_t gltexturemaxsizeshift(int32_t cardlog2) {
    return std::clamp(gltexturemaxsize > 0 ? gltexturemaxsize : cardlog2, 1, 15);
}

void polyregistercvars(int32_t) {
    for (const commandrow& r : kCommands) {
        // A second engine start finds its own commands still registered.
        const consolesymbol_t* existing = OSD_FindSymbol(r.name);
        // The handler is compared as well as the name, so a symbol of the same name with another
        // handler does not stop the registration.
        if (existing && existing->handler == r.handler) continue;
        OSD_RegisterFunction(r.name, r.help, r.handler);
    }
}

void polyinitgl() {
    if (!glapi.glHint) return;
    // A missing vendor text is read as empty, since strcmp needs a real string.
    const char* vendor = glcaps.vendortext ? glcaps.vendortext : "";
    glapi.glHint(GL_FOG_HINT, std::strcmp(vendor, "NVIDIA Corporation") == 0 ? GL_NICEST : GL_DONT_CARE);
    // Only a starting value: polycomputefog sets linear or exponential mode for each surface it
    // handles.
    glapi.glFogi(GL_FOG_MODE, GL_EXP2);
    glapi.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (glmultisample > 0 && glcaps.hasmultisample) {
        // The hint belongs to a vendor extension, and GL reports an error for a name it does not
        // know, so it is sent only where the card has the extension.
        if (glcaps.hasmultisamplehint)
            glapi.glHint(kMultisampleFilterHint, glnvmultisamplehint ? GL_NICEST : GL_FASTEST);
        glapi.glEnable(kMultisample);
    }
}

void polyresetgl() {
    // The first call puts the camera constants at no turn (cosine 0.0625, sine 0) and frees
    // nothing. Later calls drop all textures, whose GL names would mean nothing in a new context.
    if (firstreset) {
        polycos = polycosrange = 0.0625f;
        polysin = polysinrange = 0.0f;
        firstreset = false;
    } else {
        pthfreeall();
        mdfreetextures();
    }
    if (polyfonttexture) {
        if (glapi.glDeleteTextures) glapi.glDeleteTextures(1, &polyfonttexture);
        // Zeroed even when GL offers no delete call, so that a name from an old context is not
        // used again.
        polyfonttexture = 0;
    }
    polyviewleft = -1.0f;
}

void polyapplytexfilter() {
    // This must come before the filters are applied, because setfilters sends the stored value as
    // it is. Without card support the setting is left alone.
    if (cardhasanisotropy() && (texanisotropy < 1 || float(texanisotropy) > glcaps.anisotropylimit))
        texanisotropy = int32_t(glcaps.anisotropylimit);
    gltexturemodeindex = std::clamp(gltexturemodeindex, 0, kGLFilterModes - 1);
    applyfilterseverywhere();
}

void pthinvalidateall() {
    foreachheader([](pth* h) {
        // Only slot 0 is marked and its GL texture is not deleted here, whereas the model skins
        // below are deleted at once.
        if (pthpic* pic = slotpicture(h, 0)) pic->flags |= 0x80;
    });
    mdfreetextures();
}

void polyinvalidatetile(int32_t tile, int32_t palette, int32_t flags) {
    // The bucket is the tile's low 12 bits, so tiles 1 and 4097 share one and picnum still has to
    // be compared.
    for (pth* h = pthhash[tile & 0xFFF]; h; h = h->next) {
        // Bit 2 of flags is moved down to meet bit 0 of the header's: flags 4 matches only headers
        // with bit 0 set, flags 0 only those without. The loop goes on after a match, so every
        // matching header is marked.
        if (h->picnum != tile || h->palnum != palette || (h->flags & 1) != ((flags >> 2) & 1)) continue;
        if (pthpic* pic = slotpicture(h, 0)) pic->flags |= 0x80;
    }
}

// Touches variables only: no GL texture is freed or given new filters, and the font texture's name
// is simply forgotten. As firstreset is true again, the next polyresetgl restores the camera
// constants and skips the freeing.
void polyresetsettings() {
    usemodels = 1;
    usehightile = 1;
    glusetexcompr = 1;
    gltexcomprquality = 0;
    glredbluemode = 0;
    gltexturemodeindex = 5;
    texanisotropy = 0;
    gltexturemaxsize = 0;
    gltexturemiplevel = 0;
    usegoodalpha = 0;
    glpolygonmode = 0;
    glusetexcache = 1;
    glmultisample = 0;
    glnvmultisamplehint = 0;
    polyrendtexverbosity = 1;
    polyfonttexture = 0;
    polyviewleft = -1.0f;
    firstreset = true;
}
