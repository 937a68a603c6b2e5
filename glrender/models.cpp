// The model registry, the MD2 and MD3 readers and the model drawing.
#include "glrender/models.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>

#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "glrender/defs.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/polyrender.h"
#include "glrender/textures.h"
#include "glrender/voxels.h"
#include "platform/byteorder.h"
#include "platform/groupfile.h"
#include "platform/osd.h"

// Loads MD2, MD3 and voxel models into one list and draws them in place of tile sprites.
// mdloadfile appends a model and returns its index; the definition calls then change the model
// that defcurrentmodel names and bind tiles to it through tilemodelmap. modeldrawbykind follows
// that map from a sprite's picture to a model, sizes the shared vertex buffer and hands over to
// the drawer for the model's kind. The MD drawers pick frames with mdanimate, load skins on demand
// with fetchmodelskin and set the matrix and GL state around the triangles. The readers check
// counts and indices up front, since the drawers index without further tests.
std::vector<modelrec*> modellist;
// Indexed by tile; a model of -1 means the tile is drawn without one. The skin and frame stored
// beside it are what the MD drawers and mdanimate start from.
tilemodel tilemodelmap[9500];
uint8_t modelsinited = 0;
// Largest vertex count seen by the readers. modeldrawbykind sizes the shared buffer from it, so a
// reader has to raise it before its model can be drawn.
int32_t modelmaxvertices = 0;
// Nonzero counts as one more mirroring when begindraw chooses the front-face winding.
int32_t mdmirrorview = 0;
// Time source for mdanimate, replaceable because it is a function pointer; animation speeds are
// per tick of this clock.
uint32_t (*modelclock)() = [] { return frametimer; };

namespace {

// Has to equal the length of tilemodelmap, because the bounds checks and the picnum modulo both
// rely on it.
constexpr int32_t kTiles = 9500;
// Largest counts a model file may give (far above any real model).
constexpr int32_t kMaxCount = 1 << 20;

// Scratch space of x, y, z triples, overwritten by each MD2 draw and each MD3 surface. Nothing in
// it survives from one draw to the next.
std::vector<float> modelvertexbuffer;

// Logs the reason and returns false; the readers discard that value with a comma and return null.
bool refuse(const char* kind, const char* why) {
    logprintf("%s model: %s\n", kind, why);
    return false;
}

// Tests that count records of each bytes starting at offset end within size. The sum is done in 64
// bits, and count is capped first, so large header values cannot wrap around: offset 100 with 10
// records of 56 needs a size of at least 660.
bool fits(size_t size, int64_t offset, int64_t count, int64_t each) {
    return offset >= 0 && count >= 0 && count <= kMaxCount && offset + count * each <= int64_t(size);
}

// Rebuilds the float from its little-endian bits and turns infinities and NaN into 0, so one bad
// value cannot spread through the vertex interpolation.
float getlefloat(const uint8_t* p) {
    uint32_t bits = getleu32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return std::isfinite(f) ? f : 0.0f;
}

// Reads a fixed-width name field, stopping at the first zero byte or at length, because a full
// field may have no terminator.
std::string fixedname(const uint8_t* p, size_t length) {
    size_t n = 0;
    while (n < length && p[n]) n++;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Runs its body once, on the first call that needs the tables. Without it the zero-filled
// tilemodelmap would bind every tile to model 0.
void ensuretables() {
    if (modelsinited) return;
    std::memset(tilehudplace, 0, sizeof tilehudplace);
    for (tilemodel& t : tilemodelmap) t = {-1, -1, -1};
    modelsinited = 1;
}

// The model the definition calls work on, or null when the index is out of range or the slot was
// emptied by mddeletemodel.
modelrec* current() {
    ensuretables();
    if (defcurrentmodel < 0 || defcurrentmodel >= int32_t(modellist.size())) return nullptr;
    return modellist[size_t(defcurrentmodel)];
}

// A skin path from a model file stays below the model's folder: no absolute
// name, drive or ".." step.
bool safeskinname(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
    size_t start = 0;
    // Walks the name one path step at a time, with either slash as separator. For "a/../b" the
    // steps are "a" and then "..", which refuses the name, while "a..b/c" passes because only a
    // whole step is compared. The bound includes the size itself so that a trailing slash leaves
    // one empty step and then ends.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// Zeroing glpic keeps the record usable: fetchmodelskin sees 0 and loads the picture again, and a
// record held in two slots is not deleted twice.
void freepics(std::vector<pthpic*>& pics) {
    for (pthpic*& p : pics)
        if (p && p->glpic) {
            glapi.glDeleteTextures(1, &p->glpic);
            p->glpic = 0;
        }
}

// Deletes the GL textures of an MD model's own pictures and of its skins.
void freemdtextures(mdmodel* md) {
    freepics(md->ownpics);
    for (mdskin& s : md->skins) {
        // Copies only the four pointers, one per effect combination; the zeroing still reaches the
        // shared records behind them.
        std::vector<pthpic*> pics(s.pics, s.pics + 4);
        freepics(pics);
    }
}

}  // namespace

// Checks the whole file before returning a model, and returns null after logging when anything is
// off. The unique_ptr frees the half-built model on those early returns; on success the caller
// owns the result.
md2model* md2read(const uint8_t* d, size_t size, const char* filename) {
    if (size < 68 || std::memcmp(d, "IDP2", 4) != 0) return refuse("MD2", "not an MD2 file"), nullptr;
    if (getle32(d + 4) != 8) return refuse("MD2", "version is not 8"), nullptr;
    auto m = std::make_unique<md2model>();
    m->kind = 2;
    m->basescale = 0.01f;
    m->framesize = getle32(d + 16);
    m->skincount = getle32(d + 20);
    m->vertexcount = getle32(d + 24);
    m->glcmdcount = getle32(d + 36);
    m->framecount = getle32(d + 40);
    int32_t ofsskins = getle32(d + 44), ofsframes = getle32(d + 56), ofsglcmds = getle32(d + 60);
    // A frame is a 40-byte header and 4 bytes per vertex, so 100 vertices need a framesize of at
    // least 440. This minimum is what lets md2draw read every vertex of a frame without a check.
    if (m->vertexcount <= 0 || m->vertexcount > kMaxCount || m->framecount <= 0 ||
        int64_t(m->framesize) < 40 + 4 * int64_t(m->vertexcount) || m->framesize > (1 << 24))
        return refuse("MD2", "bad frame or vertex count"), nullptr;
    if (!fits(size, ofsframes, m->framecount, m->framesize) || !fits(size, ofsglcmds, m->glcmdcount, 4) ||
        !fits(size, ofsskins, m->skincount, 64))
        return refuse("MD2", "truncated"), nullptr;
    m->frames.assign(d + ofsframes, d + ofsframes + int64_t(m->framecount) * m->framesize);
    m->glcmds.resize(size_t(m->glcmdcount));
    for (int32_t i = 0; i < m->glcmdcount; i++) m->glcmds[size_t(i)] = getle32(d + ofsglcmds + 4 * i);
    // Every strip and fan must lie inside the list and name existing vertices.
    for (int32_t i = 0; i < m->glcmdcount;) {
        int32_t n = m->glcmds[size_t(i++)];
        if (n == 0) break;
        // Widened to 64 bits before negating and multiplying, since the count comes straight from
        // the file and 3 * count could overflow 32 bits.
        int64_t count = n < 0 ? -int64_t(n) : n;
        if (i + 3 * count > m->glcmdcount) return refuse("MD2", "GL command outside the list"), nullptr;
        // Each vertex takes three entries: two texture coordinates stored as float bits, then the
        // vertex index that is checked here.
        for (int64_t k = 0; k < count; k++, i += 3) {
            int32_t vertex = m->glcmds[size_t(i + 2)];
            if (vertex < 0 || vertex >= m->vertexcount) return refuse("MD2", "vertex index outside the frame"), nullptr;
        }
    }
    std::string name = filename ? filename : "";
    size_t slash = name.find_last_of("/\\");
    // Keeps the trailing slash, so fetchmodelskin can append a skin name directly; a name without
    // a folder gives an empty string.
    m->folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    for (int32_t i = 0; i < m->skincount; i++) m->skinnames.push_back(fixedname(d + ofsskins + 64 * i, 63));
    // Four slots per skin, one for each combination of the two tint effect bits; skin 2 with
    // effects 1 uses slot 9.
    m->ownpics.assign(size_t(m->skincount) * 4, nullptr);
    modelmaxvertices = std::max(modelmaxvertices, m->vertexcount);
    return m.release();
}

// Walks the chain of surfaces and checks each before copying it out. As in md2read, failure logs
// and gives null, and the caller owns the model on success.
md3model* md3read(const uint8_t* d, size_t size) {
    if (size < 108 || std::memcmp(d, "IDP3", 4) != 0) return refuse("MD3", "not an MD3 file"), nullptr;
    auto m = std::make_unique<md3model>();
    m->kind = 3;
    m->basescale = 0.01f;
    m->framecount = getle32(d + 76);
    int32_t tagcount = getle32(d + 80), surfacecount = getle32(d + 84);
    m->skincount = getle32(d + 88);
    int32_t ofsframes = getle32(d + 92), ofstags = getle32(d + 96), ofssurfaces = getle32(d + 100);
    if (m->framecount <= 0 || !fits(size, ofsframes, m->framecount, 56)) return refuse("MD3", "bad frames"), nullptr;
    if (tagcount && !fits(size, ofstags, tagcount, 112)) return refuse("MD3", "bad tags"), nullptr;
    if (surfacecount < 0 || surfacecount > 4096) return refuse("MD3", "bad surface count"), nullptr;
    for (int32_t i = 0; i < m->framecount; i++) m->framenames.push_back(fixedname(d + ofsframes + 56 * i + 40, 16));
    if (tagcount) m->tags.assign(d + ofstags, d + ofstags + int64_t(tagcount) * 112);
    // Held in 64 bits, since the surface offsets from the file are added to it and the sums must
    // not wrap before fits sees them.
    int64_t pos = ofssurfaces;
    for (int32_t s = 0; s < surfacecount; s++) {
        if (!fits(size, pos, 1, 108)) return refuse("MD3", "surface outside the file"), nullptr;
        const uint8_t* h = d + pos;
        md3surface surface;
        surface.name = fixedname(h + 4, 64);
        int32_t frames = getle32(h + 72), vertices = getle32(h + 80), triangles = getle32(h + 84);
        int32_t ofstris = getle32(h + 88), ofsst = getle32(h + 96), ofsxyz = getle32(h + 100), ofsend = getle32(h + 104);
        // The drawers clamp the frame against the model's count alone, so every surface has to
        // hold the same number of frames.
        if (frames != m->framecount) return refuse("MD3", "surface frame count differs"), nullptr;
        if (vertices < 0 || vertices > kMaxCount || int64_t(frames) * vertices > kMaxCount)
            return refuse("MD3", "bad vertex count"), nullptr;
        // The offsets are relative to the surface, hence pos is added. A positive ofsend makes
        // each step move forward through the file.
        if (!fits(size, pos + ofstris, triangles, 12) || !fits(size, pos + ofsst, vertices, 8) ||
            !fits(size, pos + ofsxyz, int64_t(frames) * vertices, 8) || ofsend <= 0)
            return refuse("MD3", "surface data outside the file"), nullptr;
        surface.vertexcount = vertices;
        for (int64_t i = 0; i < 3 * int64_t(triangles); i++) {
            int32_t v = getle32(d + pos + ofstris + 4 * i);
            if (v < 0 || v >= vertices) return refuse("MD3", "vertex index outside the surface"), nullptr;
            surface.triangles.push_back(v);
        }
        for (int64_t i = 0; i < 2 * int64_t(vertices); i++) surface.texcoords.push_back(getlefloat(d + pos + ofsst + 4 * i));
        // Four 16-bit values per vertex, frame after frame, so vertex k of frame f starts at (f *
        // vertexcount + k) * 4, as md3draw computes it.
        for (int64_t i = 0; i < 4 * int64_t(frames) * vertices; i++)
            surface.vertices.push_back(getle16(d + pos + ofsxyz + 2 * i));
        modelmaxvertices = std::max(modelmaxvertices, vertices);
        m->surfaces.push_back(std::move(surface));
        pos += ofsend;
    }
    return m.release();
}

namespace {
// Reads from the start whatever the current position, which is why mdloadbymagic can consume the
// magic first, and then restores the position. An empty result means failure, and the readers
// refuse it through their size test.
std::vector<uint8_t> readwhole(int32_t handle) {
    int32_t length = grplength(handle);
    int32_t here = grptell(handle);
    std::vector<uint8_t> data;
    if (length <= 0 || grpseek(handle, 0, SEEK_SET) < 0) return data;
    data.resize(size_t(length));
    if (grpread(handle, data.data(), length) != length) data.clear();
    grpseek(handle, here, SEEK_SET);
    return data;
}
}  // namespace

md2model* md2load(int32_t handle, const char* filename) {
    std::vector<uint8_t> data = readwhole(handle);
    return md2read(data.data(), data.size(), filename);
}

md3model* md3load(int32_t handle) {
    std::vector<uint8_t> data = readwhole(handle);
    return md3read(data.data(), data.size());
}

// Returns the index of the first frame with that name, or framecount when none matches, so callers
// test for a result at or above framecount. Other kinds give 0.
int32_t mdfindframe(const modelrec* model, const char* name) {
    if (model->kind == 2) {
        auto m = static_cast<const md2model*>(model);
        for (int32_t i = 0; i < m->framecount; i++)
            if (fixedname(&m->frames[size_t(i) * m->framesize + 24], 16) == name) return i;
        return m->framecount;
    }
    if (model->kind == 3) {
        auto m = static_cast<const md3model*>(model);
        for (int32_t i = 0; i < m->framecount; i++)
            if (m->framenames[size_t(i)] == name) return i;
        return m->framecount;
    }
    return 0;
}

namespace {
// Voxel files are recognised by extension, ignoring case, and opened by their own loader; MD2 and
// MD3 go by the first four bytes, whatever the extension.
modelrec* mdloadbymagic(const char* filename) {
    size_t length = std::strlen(filename);
    if (length >= 4) {
        const char* end = filename + length - 4;
        if (!strcasecmp(end, ".vox") || !strcasecmp(end, ".kvx") || !strcasecmp(end, ".kv6"))
            return voxloadmodel(filename);
    }
    int32_t handle = grpopen(filename, 0);
    if (handle < 0) return nullptr;
    char magic[4] = {};
    modelrec* m = nullptr;
    if (grpread(handle, magic, 4) == 4) {
        if (!std::memcmp(magic, "IDP2", 4)) m = md2load(handle, filename);
        else if (!std::memcmp(magic, "IDP3", 4)) m = md3load(handle);
    }
    grpclose(handle);
    return m;
}

// Voxels have their own release function. For the MD kinds the GL textures go first, because the
// picture pointers are lost with the model.
void freemodel(modelrec* m) {
    if (!m) return;
    if (m->kind == 1) {
        voxfree(static_cast<voxmodel*>(m));
        return;
    }
    freemdtextures(static_cast<mdmodel*>(m));
    delete m;
}
}  // namespace

// The returned index is the model's lasting handle: deletion empties a slot without moving the
// others.
int32_t mdloadfile(const char* filename) {
    ensuretables();
    if (!filename) return -1;
    modelrec* m = mdloadbymagic(filename);
    if (!m) return -1;
    if (modellist.size() == modellist.capacity()) modellist.reserve(modellist.size() + 256);
    modellist.push_back(m);
    return int32_t(modellist.size()) - 1;
}

int32_t mdsetparams(int32_t shade, float scale, float zadd) {
    modelrec* m = current();
    if (!m) return -1;
    m->shade = shade, m->scale = scale, m->zadd = zadd;
    return 0;
}

// Returns -1 without a current model, -2 for a bad tile and -3 for a missing or unknown frame.
// Voxel models have no frames, so they ignore the name and the skin.
int32_t mdbindframe(const char* framename, int32_t tile, int32_t skin) {
    modelrec* m = current();
    if (!m) return -1;
    if (tile < 0 || tile >= kTiles) return -2;
    if (m->kind == 1) {
        tilemodelmap[tile] = {defcurrentmodel, 0, 0};
        return 0;
    }
    if (!framename) return -3;
    int32_t frame = mdfindframe(m, framename);
    if (frame >= static_cast<mdmodel*>(m)->framecount) return -3;
    tilemodelmap[tile] = {defcurrentmodel, skin, frame};
    return 0;
}

int32_t mdaddanim(const char* startframe, const char* endframe, int32_t speed, int32_t flags) {
    modelrec* m = current();
    if (!m) return -1;
    if (m->kind == 1) return 0;
    auto md = static_cast<mdmodel*>(m);
    // A missing name is mapped to framecount, so it fails the same test as an unknown one.
    int32_t start = startframe ? mdfindframe(m, startframe) : md->framecount;
    if (start >= md->framecount) return -2;
    int32_t end = endframe ? mdfindframe(m, endframe) : md->framecount;
    if (end >= md->framecount) return -3;
    // Inserted at the front, and mdanimate takes the first match, so a later animation with the
    // same start frame overrides an earlier one.
    md->anims.insert(md->anims.begin(), mdanim{start, end, speed, flags});
    return 0;
}

// Adds a skin, or replaces the filename when palette, skin and surface all match. The surface is
// forced to 0 for MD2, as fetchmodelskin does, so that lookups find the entry.
int32_t mdaddskin(const char* filename, int32_t palette, int32_t skin, int32_t surface) {
    modelrec* m = current();
    if (!m) return -1;
    if (!filename) return -2;
    if (palette < 0 || palette > 255) return -3;
    if (m->kind == 1) return 0;
    auto md = static_cast<mdmodel*>(m);
    if (m->kind == 2) surface = 0;
    for (mdskin& s : md->skins)
        if (s.palette == palette && s.skin == skin && s.surface == surface) {
            s.filename = filename;
            return 0;
        }
    md->skins.push_back(mdskin{palette, skin, surface, filename});
    return 0;
}

int32_t mdsethud(int32_t tile, float xadd, float yadd, float zadd, float angadd, int32_t flags) {
    if (!current()) return -1;
    if (tile < 0 || tile >= kTiles) return -2;
    // Bit 2 of the flags chooses between two separate placements for the same tile.
    hudplacement& h = tilehudplace[(flags & 4) ? 1 : 0][tile];
    h = {xadd, yadd, zadd, int16_t(int32_t(angadd) + 0x800), int16_t(flags)};
    return 0;
}

// Clears only the model index; the stored skin and frame stay but are not reached while it is -1.
void mdunbindtile(int32_t tile) {
    ensuretables();
    if (tile >= 0 && tile < kTiles) tilemodelmap[tile].model = -1;
}

int32_t mdtilemodel(int32_t tile) {
    if (!modelsinited || tile < 0 || tile >= kTiles) return -1;
    return tilemodelmap[tile].model;
}

int32_t mddeletemodel(int32_t model) {
    ensuretables();
    if (model < 0 || model >= int32_t(modellist.size())) return -1;
    // Tiles are unbound before the model is freed, so none keeps an index to the emptied slot.
    for (tilemodel& t : tilemodelmap)
        if (t.model == model) t.model = -1;
    freemodel(modellist[size_t(model)]);
    modellist[size_t(model)] = nullptr;
    return 0;
}

void mdfreeall() {
    for (modelrec* m : modellist) freemodel(m);
    modellist.clear();
    modellist.shrink_to_fit();
    modelvertexbuffer.clear();
    modelvertexbuffer.shrink_to_fit();
    // Sets every byte to 255, which reads as -1 in each signed field. This is needed here because
    // modelsinited stays set and ensuretables will not fill the map again.
    std::memset(tilemodelmap, 255, sizeof tilemodelmap);
}

// Chooses currentframe, nextframe and the blend between them. Without an animation starting at the
// tile's bound frame, the model stands still on that frame.
void mdanimate(mdmodel* m, const spriterecord* sprite) {
    int32_t base = tilemodelmap[uint16_t(sprite->picnum) % kTiles].frame;
    m->currentframe = m->nextframe = base;
    m->blend = 0.0f;
    const mdanim* anim = nullptr;
    for (const mdanim& a : m->anims)
        if (a.startframe == base) {
            anim = &a;
            break;
        }
    if (!anim) return;
    // Sprites without a valid parent share this one record, and so share their animation timing.
    static spriteextra none;
    spriteextra& e = sprite->parent >= 0 && sprite->parent < MAXSPRITEEXTRAS ? spriteextras[sprite->parent] : none;
    uint32_t now = modelclock();
    if (e.animframe == anim->startframe && !(e.flags & SPRITEEXTRA_NOANIM)) {
        // Position in 1/65536 frames. The signed difference survives a wrap of the clock, and a
        // negative result restarts the animation. With speed 32768, 3 ticks give 98304: one whole
        // frame and a blend of 0.5.
        int64_t g = int64_t(int32_t(now - e.animstarttime)) * anim->speed;
        if (g < 0) e.animstarttime = now, g = 0;
        int64_t f = int64_t(anim->endframe - anim->startframe) * 65536;
        // A loop lasts one frame more than the distance from start to end, the extra being the
        // blend from the last frame back to the first. Frames 10 to 14 give f = 262144 and h =
        // 327680.
        int64_t h = f + 65536;
        if (h <= 0) h = 65536;  // an end frame before the start plays the start frame
        // Moves the start time on by about one loop once two have passed, keeping the elapsed time
        // from growing without limit. At least one loop remains, so a one-shot animation stays
        // past its end.
        if (g >= 2 * h && anim->speed != 0) e.animstarttime += uint32_t(h / anim->speed);
        // A one-shot animation stops at exactly f, which is the end frame with a blend of 0.
        if (anim->flags & 1) g = std::min(g, std::max<int64_t>(f, 0));
        else {
            if (g >= h) g -= h;
            if (g >= h) g %= h;
        }
        m->currentframe = anim->startframe + int32_t(g >> 16);
        m->nextframe = m->currentframe + 1;
        if (m->nextframe > anim->endframe) m->nextframe = anim->startframe;
        m->blend = float(g & 0xFFFF) / 65536.0f;
        return;
    }
    // A newly chosen animation, or one held by SPRITEEXTRA_NOANIM, restarts its clock here and
    // shows the start frame. A held one therefore begins from its start when the flag is cleared.
    e.animframe = int16_t(anim->startframe);
    e.animstarttime = now;
}

// Finds the skin for a palette and surface and loads its texture on first use; null means nothing
// can be drawn with it. A load also sets the model's seethrough and may rescale its texture
// coordinates, so callers must fetch before setblending and before sending coordinates.
pthpic* fetchmodelskin(mdmodel* m, int32_t skin, int32_t palette, int32_t surface) {
    if (palette < 0 || palette >= 256) return nullptr;
    if (m->kind == 2) surface = 0;
    int32_t effects = hightiletints[palette].effects & 3;
    const mdskin* best = nullptr;
    int32_t bestrank = 0;
    for (const mdskin& s : m->skins) {
        if (s.palette == palette && s.skin == skin && s.surface == surface) {
            best = &s;
            break;
        }
        bool same = s.surface == surface;
        // An exact match ends the search; otherwise the highest rank wins and the earlier entry
        // keeps a tie. Entries for the wanted surface (4 to 6) beat those for another (1 to 3).
        // Within each group the order is palette 0 with the wanted skin, the wanted palette with
        // skin 0, then palette 0 with skin 0.
        int32_t rank = 0;
        if (s.palette == 0 && s.skin == skin) rank = same ? 6 : 3;
        else if (s.palette == palette && s.skin == 0) rank = same ? 5 : 2;
        else if (s.palette == 0 && s.skin == 0) rank = same ? 4 : 1;
        if (rank > bestrank) best = &s, bestrank = rank;
    }
    std::string filename;
    pthpic** slot;
    if (best) {
        filename = best->filename;
        slot = const_cast<pthpic**>(&best->pics[effects]);
    } else {
        // Without a defined skin only an MD2 can go on, using the names in its own file; a skin
        // number out of range falls back to the first.
        if (m->kind != 2 || m->skincount <= 0) return nullptr;
        auto md2 = static_cast<md2model*>(m);
        int32_t own = skin >= 0 && skin < m->skincount ? skin : 0;
        const std::string& name = md2->skinnames[size_t(own)];
        if (!safeskinname(name)) return nullptr;
        filename = md2->folder + name;
        slot = &m->ownpics[size_t(own) * 4 + effects];
    }
    if (filename.empty()) return nullptr;
    if (!*slot) {
        pthdescriptor key{};
        key.kind = 1;
        key.effects = effects;
        std::strncpy(key.filename, filename.c_str(), sizeof key.filename - 1);
        *slot = pthpicfind(&key);
        if (!*slot) return nullptr;
    }
    pthpic* pic = *slot;
    // A nonzero glpic means the texture is loaded, so the steps below run only after a fresh load.
    if (pic->glpic) return pic;
    int32_t result = pthloadpicture(filename.c_str(), pic, 1, effects);
    if (result != 0) {
        if (polyrendtexverbosity > 0) logprintf("MDSprite: %s %s\n", filename.c_str(), pthloaderrortext(result));
        return nullptr;
    }
    m->seethrough = (pic->flags & 8) != 0;
    // The coordinates are rewritten in place, so this must not repeat for the same model. A
    // picture 200 wide in a texture 256 wide gives sx = 0.78125, and a coordinate of 1.0 then ends
    // at the picture's edge instead of in the padding.
    if (!m->texadjusted) {
        m->texadjusted = skin + 1;
        if (pic->sizx > 0 && pic->sizy > 0 && (pic->tsizx < pic->sizx || pic->tsizy < pic->sizy)) {
            float sx = float(pic->tsizx) / pic->sizx, sy = float(pic->tsizy) / pic->sizy;
            if (m->kind == 2) {
                auto md2 = static_cast<md2model*>(m);
                for (int32_t i = 0; i < md2->glcmdcount;) {
                    int32_t n = md2->glcmds[size_t(i++)];
                    if (n == 0) break;
                    for (int32_t k = 0; k < std::abs(n); k++, i += 3) {
                        float st[2];
                        // The command list holds integers, so the float coordinates are moved in
                        // and out as raw bits.
                        std::memcpy(st, &md2->glcmds[size_t(i)], 8);
                        st[0] *= sx, st[1] *= sy;
                        std::memcpy(&md2->glcmds[size_t(i)], st, 8);
                    }
                }
            } else {
                for (md3surface& s : static_cast<md3model*>(m)->surfaces)
                    for (size_t i = 0; i < s.texcoords.size(); i += 2) s.texcoords[i] *= sx, s.texcoords[i + 1] *= sy;
            }
        }
    }
    const glfiltermode& f = glfiltermodes[std::clamp(gltexturemodeindex, 0, kGLFilterModes - 1)];
    glapi.glBindTexture(GL_TEXTURE_2D, pic->glpic);
    glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f.magfilter);
    glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f.minfilter);
    glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return pic;
}

// Shade 0 gives the full tint and shadecount or more gives black; with 32 shades, shade 8 leaves a
// factor of 24 / 32 = 0.75. The lower bound of 1 on the count prevents a division by zero.
void mdshadecolour(int32_t shade, float rgb[3]) {
    int32_t count = std::max<int32_t>(shadecount, 1);
    int32_t s = std::clamp(shade, 0, count);
    float factor = float(count - s) / float(count);
    const repltint& t = hightiletints[drawpal & 255];
    rgb[0] = t.r / 255.0f * factor, rgb[1] = t.g / 255.0f * factor, rgb[2] = t.b / 255.0f * factor;
}

// Model space (x forward, y left, z up; the factors are eye units per model
// unit) to the eye space of the world: world x and y in units of 1024 and z
// in units of 16384 around the viewer, turned by the view angle; eye x
// right, y up, z towards the viewer.
void mdloadmodelview(float x, float y, float z, int32_t ang, float horizontal, float vertical, int32_t flags) {
    const float pi = 3.14159265358979f;
    // Angles run 2048 to the full turn, so 1024 is pi.
    float va = viewangle * pi / 1024.0f, sa = ang * pi / 1024.0f;
    float cv = std::cos(va), sv = std::sin(va), cs = std::cos(sa), ss = std::sin(sa);
    // A world direction (x and y in 1024ths, z in 16384ths, z down) in eye space.
    auto eye = [&](float wx, float wy, float wz, float* out) {
        // For a model facing the same way as the view, forward comes out as (0, 0, -1), away from
        // the viewer, and left as (-1, 0, 0).
        out[0] = -sv * wx + cv * wy;
        out[1] = -wz;
        out[2] = -(cv * wx + sv * wy);
    };
    float side = horizontal * (flags & 1 ? -1.0f : 1.0f);
    float up = vertical * (flags & 2 ? -1.0f : 1.0f);
    // Stored by columns, as glLoadMatrixf expects: forward, left, up and position at entries 0, 4,
    // 8 and 12.
    float m[16] = {};
    eye(cs * horizontal, ss * horizontal, 0.0f, &m[0]);  // forward along the angle
    eye(ss * side, -cs * side, 0.0f, &m[4]);             // left of it
    if (flags & 4) eye(0.0f, up, 0.0f, &m[8]);            // laid down: up along world y
    else eye(0.0f, 0.0f, -up, &m[8]);
    eye((x - float(viewposx)) / 1024.0f, (y - float(viewposy)) / 1024.0f, (z - float(viewposz)) / 16384.0f, &m[12]);
    m[15] = 1.0f;
    glapi.glMatrixMode(GL_MODELVIEW);
    glapi.glLoadMatrixf(m);
}

namespace {

// Carries what begindraw changed to enddraw, which has to undo it.
struct drawstate {
    bool front;
};

drawstate begindraw(const spriterecord* sprite, mdmodel* m) {
    drawstate s{(sprite->cstat & 0x400) != 0};
    if (s.front) {
        // A strict depth test with a slightly shortened range gives these sprites smaller depth
        // values than the normal range set in enddraw.
        glapi.glDepthFunc(GL_LESS);
        glapi.glDepthRange(0.0, 0.9999);
    }
    // Saves the winding and culling state; every begindraw needs its enddraw, or the attribute
    // stack fills up.
    glapi.glPushAttrib(GL_POLYGON_BIT);
    int32_t flips = ((sprite->cstat & 4) != 0) + ((sprite->cstat & 8) != 0) + (mdmirrorview != 0);
    glapi.glFrontFace(flips == 1 ? GL_CCW : GL_CW);
    glapi.glEnable(GL_CULL_FACE);
    glapi.glCullFace(GL_BACK);
    glapi.glEnable(GL_TEXTURE_2D);
    float rgb[3];
    mdshadecolour(m->shade + drawshade, rgb);
    float alpha = 1.0f;
    if (sprite->cstat & 2) alpha = sprite->cstat & 0x200 ? 0.33f : 0.66f;
    glapi.glColor4f(rgb[0], rgb[1], rgb[2], alpha);
    return s;
}

void setblending(const spriterecord* sprite, const mdmodel* m) {
    if (m->seethrough) {
        glapi.glEnable(GL_BLEND);
        glapi.glEnable(GL_ALPHA_TEST);
        // The threshold lies just under 0.33, the fainter translucency in begindraw, so an opaque
        // texel drawn at that alpha still passes where texture and colour alpha are multiplied.
        glapi.glAlphaFunc(GL_GREATER, 0.32f);
    } else if (sprite->cstat & 2) glapi.glEnable(GL_BLEND);
    else glapi.glDisable(GL_BLEND);
}

void enddraw(const drawstate& s, const mdmodel* m) {
    if (m->seethrough) glapi.glDisable(GL_ALPHA_TEST);
    glapi.glDisable(GL_CULL_FACE);
    glapi.glPopAttrib();
    if (s.front) {
        // Puts back the normal depth test and range that begindraw replaced for these sprites.
        glapi.glDepthFunc(GL_LEQUAL);
        glapi.glDepthRange(0.0, 0.99999);
    }
    glapi.glMatrixMode(GL_MODELVIEW);
    glapi.glLoadIdentity();
}

// Turns the sprite's position, flags and scale into the model matrix. A sprite scale of 64 counts
// as 1: with a basescale of 0.01 and a scale of 1, 100 model units become one eye unit, or 1024
// world units.
void placemodel(const spriterecord* sprite, const modelrec* m) {
    int32_t tall = tileheights[uint16_t(sprite->picnum) % kTiles];
    float z = float(sprite->z), y = float(sprite->y);
    int32_t flags = 0;
    bool floor = (sprite->cstat & 0x30) == 0x20;
    // World z grows downward, so adding lowers the model, here by half the tile's height. A tile
    // 64 high at scale 64 moves by 8192, which is 0.5 eye units at 16384 per unit.
    if ((sprite->cstat & 0x80) && !floor) z += tall * float(sprite->scaley) * 2.0f;
    // Flipping upside down makes the model hang from its origin, so it is raised by the tile's
    // full height.
    if (sprite->cstat & 8) z -= tall * float(sprite->scaley) * 4.0f, flags |= 2;
    if (sprite->cstat & 4) flags |= 1;
    // Half the tile's height again, now along world y, where 1024 makes one eye unit: 64 * 64 / 8
    // = 512.
    if (floor) flags |= 4, y += float(sprite->scaley) * tall / 8.0f;
    int32_t ang = sprite->ang;
    if (sprite->parent >= 0 && sprite->parent < MAXSPRITEEXTRAS) ang += spriteextras[sprite->parent].angleoffset;
    float h = m->basescale * m->scale * sprite->scalex / 64.0f, v = m->basescale * m->scale * sprite->scaley / 64.0f;
    mdloadmodelview(float(sprite->x), y, z, ang, h, v, flags);
}

// Returns 0 before any drawing state is set when there is no skin, so the caller can tell that
// nothing was drawn.
int32_t md2draw(md2model* m, const spriterecord* sprite) {
    mdanimate(m, sprite);
    int32_t skin = tilemodelmap[uint16_t(sprite->picnum) % kTiles].skin;
    pthpic* pic = fetchmodelskin(m, skin, drawpal, 0);
    if (!pic) return 0;
    placemodel(sprite, m);
    drawstate s = begindraw(sprite, m);
    setblending(sprite, m);
    int32_t cur = std::clamp(m->currentframe, 0, m->framecount - 1), nxt = std::clamp(m->nextframe, 0, m->framecount - 1);
    const uint8_t* f0 = &m->frames[size_t(cur) * m->framesize];
    const uint8_t* f1 = &m->frames[size_t(nxt) * m->framesize];
    float t = m->blend, zadd = m->zadd * m->basescale;
    for (int32_t i = 0; i < m->vertexcount; i++)
        for (int32_t a = 0; a < 3; a++) {
            // Coordinates are stored as bytes and expanded with the frame's own scale and offset.
            // Each frame has to be expanded before blending, since the two may use different
            // scales.
            float p0 = f0[40 + 4 * i + a] * getlefloat(f0 + 4 * a) + getlefloat(f0 + 12 + 4 * a);
            float p1 = f1[40 + 4 * i + a] * getlefloat(f1 + 4 * a) + getlefloat(f1 + 12 + 4 * a);
            modelvertexbuffer[size_t(i) * 3 + a] = p0 + (p1 - p0) * t + (a == 2 ? zadd : 0.0f);
        }
    glapi.glBindTexture(GL_TEXTURE_2D, pic->glpic);
    for (int32_t i = 0; i < m->glcmdcount;) {
        int32_t n = m->glcmds[size_t(i++)];
        if (n == 0) break;
        // The sign of the count selects the primitive: 4 is a strip of four vertices, -4 a fan of
        // four.
        glapi.glBegin(n > 0 ? GL_TRIANGLE_STRIP : GL_TRIANGLE_FAN);
        for (int32_t k = 0; k < std::abs(n); k++, i += 3) {
            float st[2];
            std::memcpy(st, &m->glcmds[size_t(i)], 8);
            glapi.glTexCoord2f(st[0], st[1]);
            glapi.glVertex3fv(&modelvertexbuffer[size_t(m->glcmds[size_t(i + 2)]) * 3]);
        }
        glapi.glEnd();
    }
    enddraw(s, m);
    return 1;
}

// Unlike md2draw, a surface without a skin is skipped on its own and the others are still drawn,
// so this returns 1 even if no skin was found.
int32_t md3draw(md3model* m, const spriterecord* sprite) {
    mdanimate(m, sprite);
    int32_t skin = tilemodelmap[uint16_t(sprite->picnum) % kTiles].skin;
    placemodel(sprite, m);
    drawstate s = begindraw(sprite, m);
    int32_t cur = std::clamp(m->currentframe, 0, m->framecount - 1), nxt = std::clamp(m->nextframe, 0, m->framecount - 1);
    for (size_t si = 0; si < m->surfaces.size(); si++) {
        const md3surface& surface = m->surfaces[si];
        const int16_t* v0 = &surface.vertices[size_t(cur) * surface.vertexcount * 4];
        const int16_t* v1 = &surface.vertices[size_t(nxt) * surface.vertexcount * 4];
        for (int32_t i = 0; i < surface.vertexcount * 3; i++) {
            int32_t a = i % 3, k = i / 3;
            // Positions are stored in 1/64 units: 640 means 10.
            float p0 = v0[k * 4 + a] / 64.0f, p1 = v1[k * 4 + a] / 64.0f;
            modelvertexbuffer[size_t(i)] = p0 + (p1 - p0) * m->blend + (a == 2 ? m->zadd * m->basescale : 0.0f);
        }
        // Fetched before glBegin, because loading and binding textures is not allowed between
        // glBegin and glEnd.
        pthpic* pic = fetchmodelskin(m, skin, drawpal, int32_t(si));
        if (!pic) continue;
        setblending(sprite, m);
        glapi.glBindTexture(GL_TEXTURE_2D, pic->glpic);
        glapi.glBegin(GL_TRIANGLES);
        for (size_t t = surface.triangles.size() / 3; t-- > 0;)
            for (int32_t c = 0; c < 3; c++) {
                int32_t v = surface.triangles[t * 3 + size_t(c)];
                glapi.glTexCoord2f(surface.texcoords[size_t(v) * 2], surface.texcoords[size_t(v) * 2 + 1]);
                glapi.glVertex3fv(&modelvertexbuffer[size_t(v) * 3]);
            }
        glapi.glEnd();
    }
    enddraw(s, m);
    return 1;
}

}  // namespace

// Returns 0 when the tile has no model, its slot is empty or memory runs out; otherwise the
// drawer's own result.
int32_t modeldrawbykind(const spriterecord* sprite) {
    int32_t index = mdtilemodel(uint16_t(sprite->picnum) % kTiles);
    if (index < 0 || index >= int32_t(modellist.size()) || !modellist[size_t(index)]) return 0;
    // Grows the buffer only when a larger model has been read since the last draw. The drawers
    // write to it without checking its size.
    if (modelvertexbuffer.size() < size_t(modelmaxvertices) * 3) {
        try {
            modelvertexbuffer.resize(size_t(modelmaxvertices) * 3);
        } catch (const std::bad_alloc&) {
            logprintf("ERROR: Not enough memory to allocate %d vertices!\n", modelmaxvertices);
            return 0;
        }
    }
    modelrec* m = modellist[size_t(index)];
    switch (m->kind) {
    case 1: return voxdraw(static_cast<voxmodel*>(m), sprite);
    case 2: return md2draw(static_cast<md2model*>(m), sprite);
    case 3: return md3draw(static_cast<md3model*>(m), sprite);
    }
    return 0;
}

// Drops the GL textures but keeps models and picture records, so the MD skins load again at the
// next draw. Voxels in voxelmodels are held outside modellist and need their own pass.
void mdfreetextures() {
    for (modelrec* m : modellist) {
        if (!m) continue;
        if (m->kind == 1) {
            voxfreetextures(static_cast<voxmodel*>(m));
            continue;
        }
        freemdtextures(static_cast<mdmodel*>(m));
    }
    for (voxmodel* v : voxelmodels)
        if (v) voxfreetextures(v);
}

// Calls fn for the loaded textures of MD models and leaves voxels out. A picture record held in
// several slots is passed once per slot, so fn has to accept repeats.
void mdforeachskintexture(void (*fn)(GLuint texture)) {
    auto each = [&](pthpic* p) {
        if (p && p->glpic) fn(p->glpic);
    };
    for (modelrec* m : modellist) {
        if (!m || m->kind == 1) continue;
        auto md = static_cast<mdmodel*>(m);
        for (pthpic* p : md->ownpics) each(p);
        for (mdskin& s : md->skins)
            for (pthpic* p : s.pics) each(p);
    }
}
