// The definitions-script loader.
#include "glrender/defs.h"

#include <lz4.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/palette.h"
#include "engine/tiles.h"
#include "glrender/hightile.h"
#include "glrender/models.h"
#include "platform/cache.h"
#include "platform/deftok.h"
#include "platform/dirlist.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "platform/picture.h"

// Reads definition scripts and hands what they define to the model, replacement-texture, voxel and
// tile code. loaddefscript opens a script and parsedefscript runs over its statements; flat
// statements read their values in place, block statements go to a function of their own that loops
// over keywords up to the closing brace, and includes call the parser again. The current model,
// skin and voxel are shared state that carries over from one statement and file to the next, so
// the order of statements in a script counts. defresetstate puts that state back to its start.
int32_t nextvoxelslot = 0;
// The model that frame and animation statements apply to; -1 before the first load and after a
// failed one.
int32_t defcurrentmodel = -1;
// The skin number given to frames and skins. A script can set it directly, even below zero, so its
// users raise it to at least 0.
int32_t defcurrentskin = 0;
// The last number addskin counted up to. selectmodelskin does not change it.
int32_t deflastskin = 0;
// Set once frames were bound after the last skin, which makes the next skin start a new number.
int32_t defframesince = 0;
// The slot definevoxeltiles assigns; -1 when there is none, as after a voxel block.
int32_t defcurrentvoxel = -1;

namespace {

constexpr int32_t kMaxIncludeDepth = 16;

// No value is negative, so none can be mistaken for the -1 and -2 of matchdeftoken.
enum Token : int32_t {
    T_INCLUDE = 0,
    T_DEFINE = 1,
    T_DEFINETEXTURE = 2,
    T_DEFINESKYBOX = 3,
    T_DEFINETINT = 4,
    T_DEFINEMODEL = 5,
    T_DEFINEMODELFRAME = 6,
    T_DEFINEMODELANIM = 7,
    T_DEFINEMODELSKIN = 8,
    T_SELECTMODELSKIN = 9,
    T_DEFINEVOXEL = 10,
    T_DEFINEVOXELTILES = 11,
    T_MODEL = 12,
    T_FILE = 13,
    T_SCALE = 14,
    T_SHADE = 15,
    T_FRAME = 16,
    T_ANIM = 17,
    T_SKIN = 18,
    T_SURF = 19,
    T_TILE = 20,
    T_TILE0 = 21,
    T_TILE1 = 22,
    T_FRAME0 = 23,
    T_FRAME1 = 24,
    T_FPS = 25,
    T_FLAGS = 26,
    T_PAL = 27,
    T_HUD = 28,
    T_XADD = 29,
    T_YADD = 30,
    T_ZADD = 31,
    T_ANGADD = 32,
    T_FLIPPED = 33,
    T_HIDE = 34,
    T_NOBOB = 35,
    T_NODEPTH = 36,
    T_VOXEL = 37,
    T_SKYBOX = 38,
    // The six faces have to stay consecutive and in this order: skyboxblock turns them into
    // indices by subtracting T_FRONT, and kFaceNames follows the same order.
    T_FRONT = 39,
    T_RIGHT = 40,
    T_BACK = 41,
    T_LEFT = 42,
    T_TOP = 43,
    T_BOTTOM = 44,
    T_TINT = 45,
    T_RED = 46,
    T_GREEN = 47,
    T_BLUE = 48,
    T_TEXTURE = 49,
    T_ALPHACUT = 50,
    T_NOCOMPRESS = 51,
    T_UNDEFMODEL = 52,
    T_UNDEFMODELRANGE = 53,
    T_UNDEFMODELOF = 54,
    T_UNDEFTEXTURE = 55,
    T_UNDEFTEXTURERANGE = 56,
    T_TILEFROMTEXTURE = 57,
    T_XOFFSET = 58,
    T_YOFFSET = 59,
    T_ORIGSIZEX = 60,
    T_ORIGSIZEY = 61,
};

// Several words may share a token, such as tile and texture. matchdeftoken ignores case and takes
// the first row that fits.
constexpr deftokenrow kTopLevel[] = {
    {"include", T_INCLUDE},
    {"#include", T_INCLUDE},
    {"define", T_DEFINE},
    {"#define", T_DEFINE},
    {"definetexture", T_DEFINETEXTURE},
    {"defineskybox", T_DEFINESKYBOX},
    {"definetint", T_DEFINETINT},
    {"definemodel", T_DEFINEMODEL},
    {"definemodelframe", T_DEFINEMODELFRAME},
    {"definemodelanim", T_DEFINEMODELANIM},
    {"definemodelskin", T_DEFINEMODELSKIN},
    {"selectmodelskin", T_SELECTMODELSKIN},
    {"definevoxel", T_DEFINEVOXEL},
    {"definevoxeltiles", T_DEFINEVOXELTILES},
    {"model", T_MODEL},
    {"voxel", T_VOXEL},
    {"skybox", T_SKYBOX},
    {"tint", T_TINT},
    {"texture", T_TEXTURE},
    {"tile", T_TEXTURE},
    {"undefmodel", T_UNDEFMODEL},
    {"undefmodelrange", T_UNDEFMODELRANGE},
    {"undefmodelof", T_UNDEFMODELOF},
    {"undeftexture", T_UNDEFTEXTURE},
    {"undeftexturerange", T_UNDEFTEXTURERANGE},
    {"tilefromtexture", T_TILEFROMTEXTURE},
};
// A row added to or taken from the table needs this count changed with it.
static_assert(std::size(kTopLevel) == 26);

constexpr deftokenrow kModelTokens[] = {
    {"scale", T_SCALE}, {"shade", T_SHADE}, {"zadd", T_ZADD}, {"frame", T_FRAME},
    {"anim", T_ANIM},   {"skin", T_SKIN},   {"hud", T_HUD},
};
constexpr deftokenrow kModelFrameTokens[] = {
    {"frame", T_FRAME}, {"name", T_FRAME}, {"tile", T_TILE}, {"tile0", T_TILE0}, {"tile1", T_TILE1},
};
constexpr deftokenrow kModelAnimTokens[] = {
    {"frame0", T_FRAME0}, {"frame1", T_FRAME1}, {"fps", T_FPS}, {"flags", T_FLAGS},
};
constexpr deftokenrow kModelSkinTokens[] = {
    {"pal", T_PAL}, {"file", T_FILE}, {"surf", T_SURF}, {"surface", T_SURF},
};
constexpr deftokenrow kModelHudTokens[] = {
    {"tile", T_TILE},     {"tile0", T_TILE0},   {"tile1", T_TILE1}, {"xadd", T_XADD},
    {"yadd", T_YADD},     {"zadd", T_ZADD},     {"angadd", T_ANGADD}, {"hide", T_HIDE},
    {"nobob", T_NOBOB},   {"flipped", T_FLIPPED}, {"nodepth", T_NODEPTH},
};
constexpr deftokenrow kVoxelTokens[] = {
    {"tile", T_TILE}, {"tile0", T_TILE0}, {"tile1", T_TILE1}, {"scale", T_SCALE},
};
constexpr deftokenrow kSkyboxTokens[] = {
    {"tile", T_TILE},   {"pal", T_PAL},
    {"ft", T_FRONT},    {"front", T_FRONT},   {"forward", T_FRONT},
    {"rt", T_RIGHT},    {"right", T_RIGHT},
    {"bk", T_BACK},     {"back", T_BACK},
    {"lf", T_LEFT},     {"left", T_LEFT},     {"lt", T_LEFT},
    {"up", T_TOP},      {"top", T_TOP},       {"ceiling", T_TOP},   {"ceil", T_TOP},
    {"dn", T_BOTTOM},   {"bottom", T_BOTTOM}, {"floor", T_BOTTOM},  {"down", T_BOTTOM},
};
constexpr deftokenrow kTintTokens[] = {
    {"pal", T_PAL},     {"red", T_RED},   {"r", T_RED},  {"green", T_GREEN},
    {"g", T_GREEN},     {"blue", T_BLUE}, {"b", T_BLUE}, {"flags", T_FLAGS},
};
// A texture block holds nothing but pal blocks, each read by texturepal.
constexpr deftokenrow kTextureTokens[] = {
    {"pal", T_PAL},
};
constexpr deftokenrow kTexturePalTokens[] = {
    {"file", T_FILE},             {"name", T_FILE},              {"alphacut", T_ALPHACUT},
    {"nocompress", T_NOCOMPRESS}, {"orig_sizex", T_ORIGSIZEX},   {"orig_sizey", T_ORIGSIZEY},
};
constexpr deftokenrow kTileFromTextureTokens[] = {
    {"file", T_FILE},       {"name", T_FILE},       {"alphacut", T_ALPHACUT},
    {"xoffset", T_XOFFSET}, {"xoff", T_XOFFSET},    {"yoffset", T_YOFFSET}, {"yoff", T_YOFFSET},
};

constexpr const char* kFaceNames[6] = {"front face", "right face", "back face", "left face", "top face", "bottom face"};

// Filled by position, so the order has to follow the fields of defmodelops.
constexpr defmodelops kRegistryOps = {mdloadfile, mdsetparams, mdbindframe, mdaddanim, mdaddskin,
                                      mdsethud,   mdunbindtile, mdtilemodel, mddeletemodel};
// Null means the registry above. The pointer is only borrowed, so an installed table has to live
// as long as it is in use.
const defmodelops* installedops = nullptr;

const defmodelops& models() { return installedops ? *installedops : kRegistryOps; }

// The files being parsed, outermost first: an include of one of them would
// never end.
std::vector<std::string> includestack;

// Takes the row count from the array's type, so it cannot disagree with the table.
template <size_t N>
int32_t match(deftokenizer* tok, const deftokenrow (&table)[N]) {
    return matchdeftoken(tok, table, int32_t(N));
}

// A tokenizer without a file name yields an empty text, as a null must not reach the %s of a
// message.
const char* scriptname(const deftokenizer* tok) { return tok->filename ? tok->filename : ""; }
int lineof(const deftokenizer* tok, const char* position) { return int(deftoklinenum(tok, position)); }

bool validtile(int32_t tile) { return tile >= 0 && tile < MAXTILES; }

// Names from a script are opened only inside the game's folders.
bool safename(const deftokenizer* tok, const char* name, const char* position) {
    if (pathissafe(name)) return true;
    logprintf("Error: file name \"%s\" leaves the game's folders on line %s:%d\n", name, scriptname(tok),
              lineof(tok, position));
    return false;
}

// A real in the range of int32 (saturating), for values a script scales.
int32_t toint(double v) {
    // The negated test is also true for a value that is not a number, which therefore gives
    // INT32_MIN. Both limits are checked before the cast because an out-of-range conversion is
    // undefined.
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return int32_t(v);
}

// Swaps a backwards range, with the warning.
void orderrange(const deftokenizer* tok, const char* position, int32_t* first, int32_t* last) {
    // A range such as 20 to 10 becomes 10 to 20, so the loops over it can count upwards.
    if (*last >= *first) return;
    logprintf("Warning: backwards tile range on line %s:%d\n", scriptname(tok), lineof(tok, position));
    std::swap(*first, *last);
}

// The error for a block that lacks a value it needs (or, with "missing or
// invalid", has one out of range).
void missing(const deftokenizer* tok, const char* position, const char* value, const char* block,
             const char* how = "missing") {
    logprintf("Error: %s '%s' for %s definition near line %s:%d\n", how, value, block, scriptname(tok),
              lineof(tok, position));
}

// Checks the tile range of a frame or hud block and orders it; false (with the
// message) when an end is missing or no model is current.
bool modeltilerange(const deftokenizer* tok, const char* position, const char* block, int32_t* first,
                    int32_t* last) {
    // The blocks start both ends at -1, so a negative value here means that the script gave none
    // or gave a negative one.
    if (*first < 0) {
        missing(tok, position, "first tile number", block);
        return false;
    }
    if (*last < 0) {
        missing(tok, position, "last tile number", block);
        return false;
    }
    orderrange(tok, position, first, last);
    if (defcurrentmodel < 0) {
        logprintf("Warning: Ignoring frame definition.\n");
        return false;
    }
    return true;
}

void resetskins() {
    deflastskin = 0;
    defcurrentskin = 0;
    defframesince = 0;
}

// Loads a model file and makes it the current model; false with the failure message.
bool loadmodel(const deftokenizer* tok, const char* filename, const char* position) {
    int32_t index = -1;
    // A refused name never reaches the loader; the index stays -1 and takes the same path as a
    // failed load.
    if (safename(tok, filename, position)) index = models().loadfile(filename);
    if (index < 0) {
        logprintf("Failure loading MD2/MD3 model \"%s\"\n", filename);
        // Without a current model the frame and animation statements that follow are ignored
        // instead of landing on the model before.
        defcurrentmodel = -1;
        return false;
    }
    defcurrentmodel = index;
    return true;
}

// Binds tiles first..last to a frame of the current model, stopping at the first failure.
void bindframes(const deftokenizer* tok, const char* position, const char* framename, int32_t first, int32_t last) {
    // The end test sits in the body, so a range of one tile is handled once. A range running past
    // the tile table binds the valid tiles first and stops with a message at the first invalid
    // one.
    for (int32_t tile = first;; tile++) {
        int32_t r = validtile(tile) ? models().bindframe(framename, tile, std::max(defcurrentskin, 0)) : -2;
        if (r == -2) logprintf("Invalid tile number on line %s:%d\n", scriptname(tok), lineof(tok, position));
        if (r == -3) logprintf("Invalid frame name on line %s:%d\n", scriptname(tok), lineof(tok, position));
        if (r < 0 || tile == last) break;
    }
    // Set even when the binding failed, so the next skin gets a new number in that case too.
    defframesince = 1;
}

void addanim(const deftokenizer* tok, const char* position, const char* start, const char* end, double fps,
             int32_t flags) {
    // The rate is scaled and cut to a whole number: 10 frames per second becomes 655.
    int32_t r = models().addanim(start, end, toint(fps * 65.536), flags);
    // Only these results have a message; other values pass silently.
    const char* what = r == -4 ? "Out of memory" : r == -3 ? "Invalid ending frame name"
                       : r == -2 ? "Invalid starting frame name" : nullptr;
    if (what) logprintf("%s on line %s:%d\n", what, scriptname(tok), lineof(tok, position));
}

void addskin(const deftokenizer* tok, const char* position, int32_t palette, const char* filename,
             int32_t surface) {
    // Skins that follow each other without frames between them share one number, for instance for
    // several palettes. Skin, frame, skin gives the first skin number 0 and the second 1. The step
    // comes before the name check, so a refused file still uses up its number.
    if (defframesince) defcurrentskin = deflastskin = deflastskin + 1;
    defframesince = 0;
    if (!safename(tok, filename, position)) return;
    int32_t r = models().addskin(filename, palette, std::max(defcurrentskin, 0), surface);
    const char* what = r == -4 ? "Out of memory" : r == -3 ? "Invalid palette number"
                       : r == -2 ? "Invalid skin filename" : nullptr;
    if (what) logprintf("%s on line %s:%d\n", what, scriptname(tok), lineof(tok, position));
}

// Checks a range of tiles for the undefine statements.
bool undefrange(const deftokenizer* tok, const char* position, int32_t* first, int32_t* last) {
    // Both ends have to lie in the tile table, as the callers loop over the whole range without
    // further checks.
    orderrange(tok, position, first, last);
    if (validtile(*first) && validtile(*last)) return true;
    logprintf("Error: invalid tile range on line %s:%d\n", scriptname(tok), lineof(tok, position));
    return false;
}

bool undeftile(const deftokenizer* tok, const char* position, int32_t tile) {
    if (validtile(tile)) return true;
    logprintf("Error: invalid tile number on line %s:%d\n", scriptname(tok), lineof(tok, position));
    return false;
}

// Sets tiles first..last to the voxel slot after the range checks.
void setvoxeltiles(const deftokenizer* tok, const char* position, int32_t first, int32_t last, int32_t slot,
                   const char* noslotwarning) {
    // Works on the function's own copies, so the caller's range is not reordered.
    orderrange(tok, position, &first, &last);
    if (!validtile(first) || !validtile(last)) {
        logprintf("Invalid tile range on line %s:%d\n", scriptname(tok), lineof(tok, position));
        return;
    }
    if (slot < 0) {
        // Printed through %s so that the text is not read as a format.
        logprintf("%s", noslotwarning);
        return;
    }
    for (int32_t t = first; t <= last; t++) tilevoxel[t] = slot;
}

// Loads a voxel file into the next slot; the slot, or -1 with the message.
int32_t loadvoxel(const deftokenizer* tok, const char* filename, const char* position) {
    // Checked before loading, so a full table costs no file access and the slot stays a valid
    // index.
    if (nextvoxelslot >= MAXVOXELS) {
        logprintf("Maximum number of voxels already defined.\n");
        return -1;
    }
    if (!safename(tok, filename, position) || loadkvxfile(filename) < 0) {
        logprintf("Failure loading voxel file \"%s\"\n", filename);
        return -1;
    }
    // The slot counts as used only after a successful load, so a failed file leaves no gap.
    defcurrentvoxel = nextvoxelslot++;
    return defcurrentvoxel;
}

void includefile(deftokenizer* tok, const char* filename, const char* position) {
    if (!safename(tok, filename, position)) return;
    for (const std::string& open : includestack) {
        // Compares the names as the scripts write them, ignoring case, with every file still being
        // parsed. This catches an include of the file itself as well as a loop through others.
        if (strcasecmp(open.c_str(), filename) == 0) {
            logprintf("Error: %s includes itself on line %s:%d\n", filename, scriptname(tok), lineof(tok, position));
            return;
        }
    }
    // The stack also holds the outermost script. With the limit of 16 that script and 16 nested
    // includes may be open at once; the next include is refused.
    if (int32_t(includestack.size()) > kMaxIncludeDepth) {
        logprintf("Error: includes nested more than %d deep at %s on line %s:%d\n", int(kMaxIncludeDepth), filename,
                  scriptname(tok), lineof(tok, position));
        return;
    }
    deftokenizer* included = deftokopenfile(filename);
    if (!included) {
        logprintf("Warning: Failed including %s on line %s:%d\n", filename, scriptname(tok), lineof(tok, position));
        return;
    }
    // Parses with the shared state in place, so a model loaded by the included file is still
    // current after it. The name is put on the stack and taken off by parsedefscript.
    parsedefscript(included);
    deftokclose(included);
}

void modelframe(deftokenizer* tok) {
    // Taken before the block is read, so that messages name the line where the block starts and
    // not where it ends.
    const char* position = tok->last;
    char* end;
    if (deftokgetbraces(tok, &end)) return;
    char* framename = nullptr;
    int32_t first = -1, last = -1;
    while (tok->current < end) {
        switch (match(tok, kModelFrameTokens)) {
            // No tokens are left. Moving the end to the current place finishes the loop, which
            // would otherwise go on for ever in a block cut short. The other block readers do the
            // same.
            case -2: end = tok->current; break;
            case T_FRAME: deftokgetstring(tok, &framename); break;
            case T_TILE:
                // A single tile fills both ends of the range, but only if its number could be
                // read.
                if (deftokgetsymbol(tok, &last) == 0) first = last;
                break;
            case T_TILE0: deftokgetsymbol(tok, &first); break;
            case T_TILE1: deftokgetsymbol(tok, &last); break;
            default: break;
        }
    }
    if (!modeltilerange(tok, position, "frame", &first, &last)) return;
    bindframes(tok, position, framename, first, last);
}

void modelanim(deftokenizer* tok) {
    const char* position = tok->last;
    char* end;
    if (deftokgetbraces(tok, &end)) return;
    char *start = nullptr, *finish = nullptr;
    double fps = 1.0;
    int32_t flags = 0;
    while (tok->current < end) {
        switch (match(tok, kModelAnimTokens)) {
            case -2: end = tok->current; break;
            case T_FRAME0: deftokgetstring(tok, &start); break;
            case T_FRAME1: deftokgetstring(tok, &finish); break;
            case T_FPS: deftokgetdouble(tok, &fps); break;
            case T_FLAGS: deftokgetsymbol(tok, &flags); break;
            default: break;
        }
    }
    // Both frame names are required, while fps and flags have defaults. The checks come after the
    // loop, so the order of the keywords in the block is free.
    if (!start) {
        missing(tok, position, "start frame", "anim");
        return;
    }
    if (!finish) {
        missing(tok, position, "end frame", "anim");
        return;
    }
    if (defcurrentmodel < 0) {
        logprintf("Warning: Ignoring animation definition.\n");
        return;
    }
    addanim(tok, position, start, finish, fps, flags);
}

void modelskin(deftokenizer* tok) {
    const char* position = tok->last;
    char* end;
    if (deftokgetbraces(tok, &end)) return;
    char* filename = nullptr;
    // Palette and surface default to 0; only the file name is required.
    int32_t palette = 0, surface = 0;
    while (tok->current < end) {
        switch (match(tok, kModelSkinTokens)) {
            case -2: end = tok->current; break;
            case T_PAL: deftokgetsymbol(tok, &palette); break;
            case T_FILE: deftokgetstring(tok, &filename); break;
            case T_SURF: deftokgetint(tok, &surface); break;
            default: break;
        }
    }
    if (!filename) {
        missing(tok, position, "skin filename", "skin");
        return;
    }
    addskin(tok, position, palette, filename, surface);
}

void modelhud(deftokenizer* tok) {
    const char* position = tok->last;
    char* end;
    if (deftokgetbraces(tok, &end)) return;
    int32_t first = -1, last = -1, flags = 0;
    double xadd = 0, yadd = 0, zadd = 0, angadd = 0;
    while (tok->current < end) {
        switch (match(tok, kModelHudTokens)) {
            case -2: end = tok->current; break;
            case T_TILE:
                if (deftokgetsymbol(tok, &last) == 0) first = last;
                break;
            case T_TILE0: deftokgetsymbol(tok, &first); break;
            case T_TILE1: deftokgetsymbol(tok, &last); break;
            case T_XADD: deftokgetdouble(tok, &xadd); break;
            case T_YADD: deftokgetdouble(tok, &yadd); break;
            case T_ZADD: deftokgetdouble(tok, &zadd); break;
            case T_ANGADD: deftokgetdouble(tok, &angadd); break;
            // Each word sets a bit of its own, so they can be combined in any order: hide with
            // flipped gives 1 + 4 = 5.
            case T_HIDE: flags |= 1; break;
            case T_NOBOB: flags |= 2; break;
            case T_FLIPPED: flags |= 4; break;
            case T_NODEPTH: flags |= 8; break;
            default: break;
        }
    }
    if (!modeltilerange(tok, position, "hud", &first, &last)) return;
    // Ends on the same terms as bindframes: after the last tile, or at the first tile that fails.
    for (int32_t tile = first;; tile++) {
        int32_t r = validtile(tile)
                        ? models().sethud(tile, float(xadd), float(yadd), float(zadd), float(angadd), flags)
                        : -2;
        if (r == -2) logprintf("Invalid tile number on line %s:%d\n", scriptname(tok), lineof(tok, position));
        if (r < 0 || tile == last) break;
    }
}

void modelblock(deftokenizer* tok) {
    const char* position = tok->last;
    char* filename;
    // Each block numbers its skins from 0, whatever the statements before it did.
    resetskins();
    double scale = 1.0, zadd = 0.0;
    int32_t shade = 0;
    if (deftokgetstring(tok, &filename)) return;
    // A model that fails to load leaves its block to be read as top-level words.
    if (!loadmodel(tok, filename, position)) return;
    char* end;
    if (deftokgetbraces(tok, &end)) return;
    while (tok->current < end) {
        switch (match(tok, kModelTokens)) {
            case -2: end = tok->current; break;
            case T_SCALE: deftokgetdouble(tok, &scale); break;
            case T_SHADE: deftokgetint(tok, &shade); break;
            case T_ZADD: deftokgetdouble(tok, &zadd); break;
            case T_FRAME: modelframe(tok); break;
            case T_ANIM: modelanim(tok); break;
            case T_SKIN: modelskin(tok); break;
            case T_HUD: modelhud(tok); break;
            default: break;
        }
    }
    // Applied after the whole block has been read, so scale, shade and zadd count wherever they
    // stand in it. The last value given wins.
    models().setparams(shade, float(scale), float(zadd));
    // The model stays current, so flat skin statements after the block still reach it, counting
    // from 0 again.
    resetskins();
}

void voxelblock(deftokenizer* tok) {
    const char* position = tok->last;
    char* filename;
    if (deftokgetstring(tok, &filename)) return;
    // As with models, a failed load leaves the block to the top level.
    int32_t slot = loadvoxel(tok, filename, position);
    if (slot < 0) return;
    char* end;
    if (deftokgetbraces(tok, &end)) return;
    // One past the last valid tile. If tile1 comes without a tile0 before it, the range is turned
    // round to end at MAXTILES, which setvoxeltiles refuses.
    int32_t first = MAXTILES;
    while (tok->current < end) {
        int32_t token = match(tok, kVoxelTokens);
        // Saved at once, since reading the value moves the tokenizer on and the message should
        // name the keyword's line.
        const char* at = tok->last;
        switch (token) {
            case -2: end = tok->current; break;
            case T_SCALE: {
                double scale;
                // Stored in 16.16 fixed point: a scale of 0.5 becomes 32768. Unlike a model's
                // values, it takes effect as soon as it is read.
                if (deftokgetdouble(tok, &scale) == 0) voxelscale[slot] = toint(scale * 65536.0);
                break;
            }
            case T_TILE: {
                int32_t tile;
                if (deftokgetsymbol(tok, &tile)) break;
                if (validtile(tile)) tilevoxel[tile] = slot;
                else logprintf("Invalid tile number on line %s:%d\n", scriptname(tok), lineof(tok, at));
                break;
            }
            case T_TILE0: deftokgetsymbol(tok, &first); break;
            case T_TILE1: {
                int32_t last;
                // tile1 is what assigns the range, so tile0 has to stand before it. A block may
                // hold several such pairs.
                if (deftokgetsymbol(tok, &last) == 0) setvoxeltiles(tok, at, first, last, slot, "");
                break;
            }
            default: break;
        }
    }
    // A later definevoxeltiles does not reach the block's voxel and needs a definevoxel of its
    // own.
    defcurrentvoxel = -1;
}

void skyboxblock(deftokenizer* tok) {
    const char* position = tok->last;
    char* end;
    if (deftokgetbraces(tok, &end)) return;
    int32_t tile = -1, palette = 0;
    // Starts as nulls, so a face the block does not name can be told apart below.
    char* faces[6] = {};
    while (tok->current < end) {
        int32_t t = match(tok, kSkyboxTokens);
        switch (t) {
            case -2: end = tok->current; break;
            case T_TILE: deftokgetsymbol(tok, &tile); break;
            case T_PAL: deftokgetsymbol(tok, &palette); break;
            case T_FRONT: case T_RIGHT: case T_BACK: case T_LEFT: case T_TOP: case T_BOTTOM:
                // T_FRONT gives index 0 and T_BOTTOM index 5.
                deftokgetstring(tok, &faces[t - T_FRONT]);
                break;
            default: break;
        }
    }
    // Gathers the result instead of returning early, so that one pass reports everything the block
    // lacks.
    bool complete = true;
    if (tile < 0) {
        missing(tok, position, "tile number", "skybox");
        complete = false;
    }
    for (int32_t i = 0; i < 6; i++) {
        if (faces[i]) {
            // The check comes first in the expression so that it still runs, and reports, after an
            // earlier face has failed.
            complete = safename(tok, faces[i], position) && complete;
            continue;
        }
        char value[32];
        std::snprintf(value, sizeof value, "%s filename", kFaceNames[i]);
        missing(tok, position, value, "skybox");
        complete = false;
    }
    if (complete) repldefineskybox(tile, palette, faces);
}

void tintblock(deftokenizer* tok) {
    const char* position = tok->last;
    char* end;
    if (deftokgetbraces(tok, &end)) return;
    // A channel that is not given stays at 255. The palette has no default and must be set.
    int32_t palette = -1, red = 255, green = 255, blue = 255, flags = 0;
    while (tok->current < end) {
        switch (match(tok, kTintTokens)) {
            case -2: end = tok->current; break;
            case T_PAL: deftokgetsymbol(tok, &palette); break;
            case T_RED: deftokgetint(tok, &red); break;
            case T_GREEN: deftokgetint(tok, &green); break;
            case T_BLUE: deftokgetint(tok, &blue); break;
            case T_FLAGS: deftokgetsymbol(tok, &flags); break;
            default: break;
        }
    }
    if (palette < 0) {
        missing(tok, position, "palette number", "tint");
        return;
    }
    // Values out of range go to the nearest limit here, so 300 becomes 255; the flat definetint
    // keeps the low eight bits instead.
    repldefinetint(palette, std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255), flags);
}

// One pal block of a texture block.
void texturepal(deftokenizer* tok, int32_t tile) {
    const char* position = tok->last;
    int32_t palette = -1;
    if (deftokgetsymbol(tok, &palette)) return;
    char* end;
    if (deftokgetbraces(tok, &end)) return;
    char* filename = nullptr;
    // A negative cut and sizes of -1 mean that the script gave none. The flat definetexture passes
    // the same values.
    double alphacut = -1.0;
    int32_t flags = 0, sizex = -1, sizey = -1;
    while (tok->current < end) {
        switch (match(tok, kTexturePalTokens)) {
            case -2: end = tok->current; break;
            case T_FILE: deftokgetstring(tok, &filename); break;
            case T_ALPHACUT: deftokgetdouble(tok, &alphacut); break;
            case T_NOCOMPRESS: flags |= 1; break;
            case T_ORIGSIZEX: deftokgetsymbol(tok, &sizex); break;
            case T_ORIGSIZEY: deftokgetsymbol(tok, &sizey); break;
            default: break;
        }
    }
    // Tested only after the block was read, so the tokenizer stands behind it either way.
    // textureblock reports the bad tile, once for all its pal blocks.
    if (!validtile(tile)) return;
    if (palette < 0 || palette > 255) {
        missing(tok, position, "palette number", "texture", "missing or invalid");
        return;
    }
    if (!filename) {
        missing(tok, position, "file name", "texture");
        return;
    }
    if (!safename(tok, filename, position)) return;
    // A tile side is at most 32767: a larger declared size is refused and the
    // tile keeps its own.
    if (sizex > INT16_MAX || sizey > INT16_MAX) {
        logprintf("Error: invalid 'orig_sizex' or 'orig_sizey' for texture definition near line %s:%d\n",
                  scriptname(tok), lineof(tok, position));
        // Only the side that is too large is dropped; the other keeps its declared size, and the
        // texture is still defined.
        if (sizex > INT16_MAX) sizex = -1;
        if (sizey > INT16_MAX) sizey = -1;
    }
    repldefinetexture(tile, palette, float(alphacut), filename, flags, sizex, sizey);
}

void textureblock(deftokenizer* tok) {
    const char* position = tok->last;
    int32_t tile = -1;
    if (deftokgetsymbol(tok, &tile)) return;
    char* end;
    if (deftokgetbraces(tok, &end)) return;
    while (tok->current < end) {
        switch (match(tok, kTextureTokens)) {
            case -2: end = tok->current; break;
            case T_PAL: texturepal(tok, tile); break;
            default: break;
        }
    }
    // The pal blocks have been read by now, each without defining anything.
    if (!validtile(tile))
        missing(tok, position, "tile number", "texture", "missing or invalid");
}

void tilefromtextureblock(deftokenizer* tok) {
    const char* position = tok->last;
    int32_t tile = -1;
    if (deftokgetsymbol(tok, &tile)) return;
    char* end;
    if (deftokgetbraces(tok, &end)) return;
    char* filename = nullptr;
    // The highest cut by default: only texels with an alpha of 255 keep a colour.
    int32_t alphacut = 255, xoffset = 0, yoffset = 0;
    while (tok->current < end) {
        switch (match(tok, kTileFromTextureTokens)) {
            case -2: end = tok->current; break;
            case T_FILE: deftokgetstring(tok, &filename); break;
            case T_ALPHACUT: deftokgetsymbol(tok, &alphacut); break;
            case T_XOFFSET: deftokgetsymbol(tok, &xoffset); break;
            case T_YOFFSET: deftokgetsymbol(tok, &yoffset); break;
            default: break;
        }
    }
    if (!validtile(tile)) {
        missing(tok, position, "tile number", "texture", "missing or invalid");
        return;
    }
    if (!filename) {
        missing(tok, position, "file name", "tilefromtexture");
        return;
    }
    if (!safename(tok, filename, position) || reportmissingfile(filename) != 0) return;
    uint32_t* pixels = nullptr;
    int32_t pitch = 0, width = 0, height = 0;
    picloadfile(filename, &pixels, &pitch, &width, &height);
    // The null and zero starting values make a failed load show up here. Freeing a null pointer
    // does nothing.
    if (!pixels || width < 1 || height < 1) {
        std::free(pixels);
        return;
    }
    // The tile's size must be able to hold the picture: a side is at most 32767.
    if (width > INT16_MAX || height > INT16_MAX) {
        logprintf("Error: picture too large for tilefromtexture definition near line %s:%d\n", scriptname(tok),
                  lineof(tok, position));
        std::free(pixels);
        return;
    }
    // Saturates to a signed byte and keeps its bit pattern: 200 becomes 127, and -300 becomes
    // -128, stored as 0x80. The step through uint8_t keeps the sign from spreading into the higher
    // bits.
    auto offsetbyte = [](int32_t v) { return uint32_t(uint8_t(int8_t(v < -127 ? -128 : v >= 127 ? 127 : v))); };
    // Replaces bits 8 to 15 with the x offset and bits 16 to 23 with the y offset, and leaves the
    // tile's other bits alone.
    uint32_t anim = (tileanims[tile] & ~0x00FFFF00u) | offsetbyte(xoffset) << 8 | offsetbyte(yoffset) << 16;
    // Has to come before the conversion, which takes the picture's width and height from the tile
    // tables.
    definetilesize(tile, width, height, anim);
    maketilefromtexture(tile, pixels, std::clamp(alphacut, 0, 255));
    // The conversion makes its own copy, so the picture is released here whether it succeeded or
    // not.
    std::free(pixels);
}

}  // namespace

// Takes one token and looks it up. The result is the row's token, -1 for a word the table does not
// have, and -2 when no token is left; callers rely on the last two being different, as only -2
// ends their loops.
int32_t matchdeftoken(deftokenizer* tok, const deftokenrow* table, int32_t rows) {
    const char* t = deftokgettoken(tok);
    if (!t) return -2;
    for (int32_t i = 0; i < rows; i++)
        if (!strcasecmp(t, table[i].keyword)) return table[i].token;
    return -1;
}

int32_t parsedefscript(deftokenizer* tok) {
    // Pushed before the first statement, so that an include can see this file as open. The loop's
    // only way out leads to the pop at the end, which keeps the two paired.
    includestack.emplace_back(tok->filename ? tok->filename : "");
    for (;;) {
        int32_t token = match(tok, kTopLevel);
        if (token == -2) break;
        const char* position = tok->last;
        switch (token) {
            // An unknown word is reported and skipped, and parsing goes on with the next one. The
            // words of a block whose model or voxel failed to load are read here too.
            case -1:
                logprintf("Error on line %s:%d.\n", scriptname(tok), lineof(tok, position));
                break;
            case T_INCLUDE: {
                char* filename;
                if (deftokgetstring(tok, &filename) == 0) includefile(tok, filename, position);
                break;
            }
            case T_DEFINE: {
                char* name;
                int32_t value;
                // The reads run from left to right and stop at the first that fails, so the values
                // are used only when all were read. The other flat statements work the same way.
                if (deftokgetstring(tok, &name) || deftokgetsymbol(tok, &value)) break;
                if (!deftokaddsymbol(name, value))
                    logprintf("Warning: Symbol %s was NOT redefined to %d on line %s:%d\n", name, int(value),
                              scriptname(tok), lineof(tok, position));
                break;
            }
            case T_DEFINETEXTURE: {
                int32_t tile, palette, unused;
                char* filename;
                if (deftokgetsymbol(tok, &tile) || deftokgetsymbol(tok, &palette)) break;
                // Four numbers stand between the palette and the file name. They are read to reach
                // the name and then dropped.
                if (deftokgetint(tok, &unused) || deftokgetint(tok, &unused) || deftokgetint(tok, &unused) ||
                    deftokgetint(tok, &unused))
                    break;
                if (deftokgetstring(tok, &filename) || !safename(tok, filename, position)) break;
                repldefinetexture(tile, palette, -1.0f, filename, 0, -1, -1);
                break;
            }
            case T_DEFINESKYBOX: {
                int32_t tile, palette, unused;
                char* faces[6];
                if (deftokgetsymbol(tok, &tile) || deftokgetsymbol(tok, &palette) || deftokgetint(tok, &unused))
                    break;
                bool complete = true;
                // The names are checked only when all six were read, so no unset pointer is used.
                for (int32_t i = 0; i < 6 && complete; i++) complete = deftokgetstring(tok, &faces[i]) == 0;
                for (int32_t i = 0; i < 6 && complete; i++) complete = safename(tok, faces[i], position);
                if (complete) repldefineskybox(tile, palette, faces);
                break;
            }
            case T_DEFINETINT: {
                int32_t palette, r, g, b, flags;
                if (deftokgetint(tok, &palette) || deftokgetint(tok, &r) || deftokgetint(tok, &g) ||
                    deftokgetint(tok, &b) || deftokgetint(tok, &flags))
                    break;
                repldefinetint(palette, r & 0xFF, g & 0xFF, b & 0xFF, flags);
                break;
            }
            case T_DEFINEMODEL: {
                char* filename;
                double scale;
                int32_t shade;
                if (deftokgetstring(tok, &filename) || deftokgetdouble(tok, &scale) || deftokgetint(tok, &shade))
                    break;
                if (!loadmodel(tok, filename, position)) break;
                models().setparams(shade, float(scale), 0.0f);
                // A new model starts its skins from 0. A failed load leaves before this and keeps
                // the skin counters as they were.
                resetskins();
                break;
            }
            case T_DEFINEMODELFRAME: {
                char* framename;
                int32_t first, last;
                if (deftokgetstring(tok, &framename) || deftokgetint(tok, &first) || deftokgetint(tok, &last))
                    break;
                orderrange(tok, position, &first, &last);
                if (defcurrentmodel < 0) {
                    logprintf("Warning: Ignoring frame definition.\n");
                    break;
                }
                bindframes(tok, position, framename, first, last);
                break;
            }
            case T_DEFINEMODELANIM: {
                char *start, *end;
                double fps;
                int32_t flags;
                if (deftokgetstring(tok, &start) || deftokgetstring(tok, &end) || deftokgetdouble(tok, &fps) ||
                    deftokgetint(tok, &flags))
                    break;
                if (defcurrentmodel < 0) {
                    logprintf("Warning: Ignoring animation definition.\n");
                    break;
                }
                addanim(tok, position, start, end, fps, flags);
                break;
            }
            case T_DEFINEMODELSKIN: {
                int32_t palette;
                char* filename;
                if (deftokgetsymbol(tok, &palette) || deftokgetstring(tok, &filename)) break;
                addskin(tok, position, palette, filename, 0);
                break;
            }
            case T_SELECTMODELSKIN: {
                int32_t skin;
                // Affects the frames and skins that follow. Once frames have been bound, the next
                // skin goes back to counting from deflastskin.
                if (deftokgetsymbol(tok, &skin) == 0) defcurrentskin = skin;
                break;
            }
            case T_DEFINEVOXEL: {
                char* filename;
                if (deftokgetstring(tok, &filename) == 0) loadvoxel(tok, filename, position);
                break;
            }
            case T_DEFINEVOXELTILES: {
                int32_t first, last;
                if (deftokgetint(tok, &first) || deftokgetint(tok, &last)) break;
                // Uses the voxel loaded last by definevoxel; without one, setvoxeltiles prints the
                // warning and changes nothing.
                setvoxeltiles(tok, position, first, last, defcurrentvoxel,
                              "Warning: Ignoring voxel tiles definition.\n");
                break;
            }
            case T_MODEL: modelblock(tok); break;
            case T_VOXEL: voxelblock(tok); break;
            case T_SKYBOX: skyboxblock(tok); break;
            case T_TINT: tintblock(tok); break;
            case T_TEXTURE: textureblock(tok); break;
            case T_UNDEFMODEL: {
                int32_t tile;
                // The range check stands between the read and the call, so only a valid tile
                // number is passed on.
                if (deftokgetsymbol(tok, &tile) == 0 && undeftile(tok, position, tile)) models().unbindtile(tile);
                break;
            }
            case T_UNDEFMODELRANGE: {
                int32_t first, last;
                if (deftokgetsymbol(tok, &first) || deftokgetsymbol(tok, &last)) break;
                if (!undefrange(tok, position, &first, &last)) break;
                for (int32_t t = first; t <= last; t++) models().unbindtile(t);
                break;
            }
            case T_UNDEFMODELOF: {
                int32_t tile;
                if (deftokgetsymbol(tok, &tile) || !undeftile(tok, position, tile)) break;
                int32_t model = models().tilemodel(tile);
                // Removes the whole model the tile uses, not just this tile's binding. A negative
                // index means that the tile has none.
                if (model >= 0) models().deletemodel(model);
                break;
            }
            case T_UNDEFTEXTURE: {
                int32_t tile;
                if (deftokgetsymbol(tok, &tile) || !undeftile(tok, position, tile)) break;
                // Replacements are kept per palette, so all 256 palette numbers are cleared for
                // the tile.
                for (int32_t p = 0; p < 256; p++) replundefine(tile, p);
                break;
            }
            case T_UNDEFTEXTURERANGE: {
                int32_t first, last;
                if (deftokgetsymbol(tok, &first) || deftokgetsymbol(tok, &last)) break;
                if (!undefrange(tok, position, &first, &last)) break;
                for (int32_t t = first; t <= last; t++)
                    for (int32_t p = 0; p < 256; p++) replundefine(t, p);
                break;
            }
            case T_TILEFROMTEXTURE: tilefromtextureblock(tok); break;
            default: break;
        }
    }
    includestack.pop_back();
    return 0;
}

int32_t loaddefscript(const char* filename) {
    deftokenizer* tok = deftokopenfile(filename);
    if (!tok) return -1;
    parsedefscript(tok);
    deftokclose(tok);
    // Symbols last for the outermost script with all its includes, since includefile calls the
    // parser directly and does not come through here.
    deftokclearsymbols();
    return 0;
}

// Turns 32-bit pixels into palette indices and stores them LZ4-packed as the tile's contents. The
// pixels have to match the size already in the tile tables, with no padding between rows. The tile
// is changed only after everything that can fail has succeeded, so a return of -1 leaves it as it
// was.
int32_t maketilefromtexture(int32_t tile, const uint32_t* pixels, int32_t alphacut) {
    if (!validtile(tile) || !pixels) return -1;
    int32_t width = tilewidths[tile], height = tileheights[tile];
    if (width < 1 || height < 1) return -1;
    int32_t size = width * height;
    int32_t bound = LZ4_compressBound(size);
    // LZ4 gives 0 for a size beyond what it can pack.
    if (bound <= 0) return -1;
    auto* indices = static_cast<uint8_t*>(std::malloc(size_t(size)));
    auto* copy = static_cast<uint8_t*>(std::malloc(size_t(bound)));
    // Either allocation may have failed, so both are freed; the one that is null is ignored.
    if (!indices || !copy) {
        std::free(indices);
        std::free(copy);
        return -1;
    }
    for (int32_t x = 0; x < width; x++) {
        for (int32_t y = 0; y < height; y++) {
            uint32_t texel = pixels[size_t(y) * size_t(width) + size_t(x)];
            int32_t alpha = int32_t(texel >> 24);
            // The source runs row by row, the tile column by column. In a picture 64 wide and 32
            // high the texel at x 2, y 5 moves from 5 * 64 + 2 = 322 to 2 * 32 + 5 = 69. An alpha
            // below the cut gives index 255, and the channels are reduced from 0..255 to 0..63 for
            // the search.
            indices[size_t(x) * size_t(height) + size_t(y)] =
                alpha < alphacut ? 255
                                 : uint8_t(nearestcolor(int32_t(texel >> 16 & 0xFF) >> 2,
                                                        int32_t(texel >> 8 & 0xFF) >> 2, int32_t(texel & 0xFF) >> 2));
        }
    }
    int32_t packed = LZ4_compress_default(reinterpret_cast<const char*>(indices), reinterpret_cast<char*>(copy),
                                          size, bound);
    std::free(indices);
    // LZ4 reports failure with 0. The tile still has its old copy at this point.
    if (packed <= 0) {
        std::free(copy);
        return -1;
    }
    // Pixels cached from the tile's earlier contents give way to the new copy.
    if (tilepixels[tile]) {
        evictcacheentry(tilepixels[tile]);
        tilepixels[tile] = nullptr;
    }
    // The tile tables own the packed copy: the old one is freed here, and the new one must come
    // from malloc and must not be freed by this function.
    std::free(tilecompressedcopy[tile]);
    tilecompressedcopy[tile] = copy;
    tilecompressedsize[tile] = packed;
    return 0;
}

// Returns the table that was installed before, so a caller can put it back afterwards. Passing
// null goes back to the registry.
const defmodelops* defsetmodelops(const defmodelops* ops) {
    const defmodelops* previous = installedops;
    installedops = ops;
    return previous;
}

// Resets only the parser's own state: voxels already assigned to tiles, loaded models and an
// installed operations table stay. It must not run while a script is being parsed, because
// parsedefscript still has to pop its entry from the stack cleared here.
void defresetstate() {
    nextvoxelslot = 0;
    defcurrentmodel = -1;
    defcurrentskin = 0;
    deflastskin = 0;
    defframesince = 0;
    defcurrentvoxel = -1;
    includestack.clear();
}
