// The menus' render interface; see renderinterface.h.
#include "menus/renderinterface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/menuentry.h"
#include "menus/menugl.h"

using namespace Rocket::Core;

// Draws the menus through OpenGL and looks after the textures they use. LoadTexture turns a TGA
// file, or a tile source when no file opens, into RGBA texels and hands them to GenerateTexture,
// which records the new name in ownedtextures. A null entry there means the texels live in GL, a
// filled one that they wait in memory; SaveTextures and RestoreTextures move them between the two
// around a mode change. SetViewTransform has to come before BeginFrame, which uses its values, and
// both before the geometry. This pointer lets GLGUARD_DeleteTextures ask which names are the
// menus' own.
ShellRenderInterface* glguardinterface = nullptr;

namespace {

menutilereader_t tilereader = nullptr;

// With a null dest just the size is asked for; maketilepicture uses this to measure tiles before
// it allocates.
int32_t readtile(int32_t tile, int32_t* width, int32_t* height, uint8_t* dest) {
    return tilereader ? tilereader(tile, width, height, dest) : readtiletexture(tile, width, height, dest);
}

// The largest image file the menus read.
constexpr size_t kMaxImageFileSize = size_t(64) << 20;

// The largest side of a picture made from tiles.
constexpr int32_t kMaxTilePictureSide = 16384;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Reads a decimal number (with an optional minus sign) at text; false when
// there is no digit or it does not fit. end is set past the digits.
bool readnumber(const char* text, int32_t* value, const char** end) {
    const char* p = text;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        p++;
    }
    // A lone minus sign, a plus sign, a leading space or an empty text fails here, with value and
    // end left untouched.
    if (*p < '0' || *p > '9') return false;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        // Checked after each digit, so v stays small enough for the next multiplication by 10.
        // 2147483647 passes and 2147483648 fails, with a minus sign too.
        if (v > 0x7FFFFFFF) return false;
        p++;
    }
    *value = int32_t(negative ? -v : v);
    *end = p;
    return true;
}

bool tileinrange(int32_t tile) { return tile >= -kMaxMenuTile && tile <= kMaxMenuTile; }

// The size of one tile's picture; false when it has none or it is too large.
bool tilesize(int32_t tile, int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (!readtile(tile, width, height, nullptr)) return false;
    return *width > 0 && *height > 0 && *width <= kMaxTilePictureSide && *height <= kMaxTilePictureSide;
}

}  // namespace

// --- TGA pictures ---

int32_t menudecodetga(const uint8_t* data, size_t size, menuimage* out) {
    // Emptied first and given its size only at the end, so a failed decode leaves a 0 x 0 picture.
    out->width = out->height = 0;
    out->rgba.clear();
    if (!data || size < 18) return kTgaDamaged;
    if (data[2] != 2) return kTgaNotTrueColour;
    const int32_t bytes = data[16] >> 3;
    if (bytes < 3) return kTgaTooFewBits;
    const int32_t width = le16(data + 12), height = le16(data + 14);
    if (width == 0 || height == 0) return kTgaDamaged;
    // An image ID and a colour map, when a writer put them in, come before the texels.
    const size_t mapentries = le16(data + 5);
    // Entry sizes are rounded up to whole bytes: 256 entries of 15 bits take 256 x 2 = 512 bytes.
    const size_t mapbytes = data[1] ? mapentries * ((size_t(data[7]) + 7) / 8) : 0;
    const size_t start = 18 + size_t(data[0]) + mapbytes;
    const size_t rowbytes = size_t(width) * size_t(bytes);
    // Testing start first keeps the subtraction from wrapping, and dividing avoids a large
    // product. A 2 x 2 picture of 24 bits has 6-byte rows, so 12 bytes after start pass, while 11
    // hold just one row and fail.
    if (start > size || (size - start) / rowbytes < size_t(height)) return kTgaDamaged;
    const bool topdown = (data[17] & 0x20) != 0;
    out->rgba.resize(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; y++) {
        const uint8_t* src = data + start + size_t(y) * rowbytes;
        // Without the top-down bit the file begins with the bottom row: at height 4, file row 0
        // goes to output row 3.
        uint8_t* dst = out->rgba.data() + size_t(topdown ? y : height - 1 - y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; x++, src += bytes, dst += 4) {
            // TGA stores blue, green, red; the output wants red first. Only 4-byte texels carry
            // their alpha over, others become opaque.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = bytes == 4 ? src[3] : 255;
        }
    }
    out->width = width;
    out->height = height;
    return kTgaOk;
}

const char* menutgaerrortext(int32_t result) {
    switch (result) {
    case kTgaOk: return "";
    case kTgaNotTrueColour: return "Only 24/32bit uncompressed TGAs are supported.";
    case kTgaTooFewBits: return "Only 24 and 32bit textures are supported";
    default: return "The TGA file is truncated or has no size.";
    }
}

// --- Pictures from tiles ---

bool parsetilesource(const char* source, tilesource* out) {
    if (!source) return false;
    const char* end = nullptr;
    if (std::strncmp(source, "tile:", 5) == 0) {
        int32_t tile = 0;
        if (!readnumber(source + 5, &tile, &end) || !tileinrange(tile)) return false;
        out->first = tile;
        out->count = 1;
        return true;
    }
    if (std::strncmp(source, "tileRange:", 10) == 0) {
        int32_t first = 0, count = 0;
        if (!readnumber(source + 10, &first, &end) || *end != ',') return false;
        if (!readnumber(end + 1, &count, &end)) return false;
        if (!tileinrange(first) || count < 1 || count > kMaxTileRange) return false;
        // Every tile of the range keeps the sign of the first and stays a tile.
        const int32_t last = first - (count - 1);
        // The numbers count down from first. 5 with a count of 6 ends at 0 and passes, a count of
        // 7 would reach -1 and fails; -9498 with a count of 3 would reach -9500 and fails.
        if (first >= 0 ? last < 0 : last < -kMaxMenuTile) return false;
        out->first = first;
        out->count = count;
        return true;
    }
    return false;
}

void menusettilereader(menutilereader_t reader) { tilereader = reader; }

bool maketilepicture(const tilesource& source, menuimage* out) {
    out->width = out->height = 0;
    out->rgba.clear();
    if (source.count < 1 || source.count > kMaxTileRange) return false;
    std::vector<int32_t> widths(size_t(source.count)), heights(size_t(source.count));
    int32_t cellw = 0, cellh = 0;
    for (int32_t i = 0; i < source.count; i++) {
        if (!tilesize(source.first - i, &widths[size_t(i)], &heights[size_t(i)])) return false;
        cellw = std::max(cellw, widths[size_t(i)]);
        cellh = std::max(cellh, heights[size_t(i)]);
    }
    // The limit holds for the whole strip, not just one tile: 64 cells of 300 would be 19200 wide
    // and are refused.
    if (int64_t(cellw) * source.count > kMaxTilePictureSide) return false;
    const int32_t stripw = cellw * source.count;
    if (source.count == 1) {
        out->rgba.resize(size_t(cellw) * size_t(cellh) * 4);
        int32_t w = 0, h = 0;
        // A single tile fills its cell, so it is read straight into the output. The buffer was
        // sized from the first call, hence the check that the second reports the same size.
        if (!readtile(source.first, &w, &h, out->rgba.data()) || w != cellw || h != cellh) {
            out->rgba.clear();
            return false;
        }
    } else {
        out->rgba.assign(size_t(stripw) * size_t(cellh) * 4, 0);
        std::vector<uint8_t> picture;
        for (int32_t i = 0; i < source.count; i++) {
            const int32_t w = widths[size_t(i)], h = heights[size_t(i)];
            picture.assign(size_t(w) * size_t(h) * 4, 0);
            int32_t rw = 0, rh = 0;
            // A reader whose size changed between the two calls gives no picture.
            if (!readtile(source.first - i, &rw, &rh, picture.data()) || rw != w || rh != h) {
                out->rgba.clear();
                return false;
            }
            // Centred in its cell: a 32 x 48 tile at index 2 in cells of 64 x 64 lands at x0 = 2 x
            // 64 + 16 = 144, y0 = 8. An odd remainder leaves the extra texel on the right or at
            // the bottom.
            const int32_t x0 = i * cellw + (cellw - w) / 2, y0 = (cellh - h) / 2;
            for (int32_t y = 0; y < h; y++)
                std::memcpy(out->rgba.data() + (size_t(y0 + y) * size_t(stripw) + size_t(x0)) * 4,
                            picture.data() + size_t(y) * size_t(w) * 4, size_t(w) * 4);
        }
    }
    out->width = stripw;
    out->height = cellh;
    return true;
}

// --- The render interface ---

ShellRenderInterface::ShellRenderInterface() { glguardinterface = this; }

ShellRenderInterface::~ShellRenderInterface() {
    // If another interface has registered since, its pointer stays.
    if (glguardinterface == this) glguardinterface = nullptr;
}

void ShellRenderInterface::RenderGeometry(Vertex* vertices, int, int* indices, int num_indices, TextureHandle texture,
                                          const Vector2f& translation) {
    const menugl_t* gl = menugl();
    if (!gl || !vertices || !indices || num_indices <= 0) return;
    gl->glPushMatrix();
    gl->glTranslatef(translation.x, translation.y, 0);
    gl->glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].position);
    gl->glEnableClientState(GL_COLOR_ARRAY);
    gl->glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), &vertices[0].colour);
    // Handle 0 means plain coloured geometry. Both branches set the texture state in full, since
    // the previous draw may have left it the other way.
    if (texture) {
        gl->glEnable(GL_TEXTURE_2D);
        gl->glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        gl->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl->glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].tex_coord);
    } else {
        gl->glDisable(GL_TEXTURE_2D);
        gl->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    gl->glDrawElements(GL_TRIANGLES, num_indices, GL_UNSIGNED_INT, indices);
    gl->glPopMatrix();
}

void ShellRenderInterface::EnableScissorRegion(bool enable) {
    const menugl_t* gl = menugl();
    if (!gl) return;
    if (enable)
        gl->glEnable(GL_SCISSOR_TEST);
    else
        gl->glDisable(GL_SCISSOR_TEST);
}

void ShellRenderInterface::SetScissorRegion(int x, int y, int width, int height) {
    const menugl_t* gl = menugl();
    if (!gl) return;
    const float fx = float(x), fy = float(y), fw = float(width), fh = float(height);
    // Despite its name this is the lower edge, measured from the window's top; glScissor counts
    // from the bottom. With scale 2, yoffset 0 and a screen height of 1080, y 100 and height 50
    // give 300, so the box starts at 1080 - 300 = 780 and is 100 high.
    const float top = (fy - yoffset) * scale + fh * scale;
    gl->glScissor(GLint(std::trunc((fx + xoffset) * scale)), GLint(float(screenheight) - std::trunc(top)),
                  GLsizei(std::trunc(fw * scale)), GLsizei(std::trunc(fh * scale)));
}

bool ShellRenderInterface::LoadTexture(TextureHandle& texture_handle, Vector2i& texture_dimensions,
                                       const String& source) {
    FileInterface* files = GetFileInterface();
    FileHandle file = files->Open(source);
    // A source that opens as a file is never tried as a tile name, even when it fails to decode.
    if (!file) return LoadTileTexture(texture_handle, texture_dimensions, source);
    files->Seek(file, 0, SEEK_END);
    const size_t length = files->Tell(file);
    files->Seek(file, 0, SEEK_SET);
    // A folder reports any length at all; no menu picture comes near this.
    if (length > kMaxImageFileSize) {
        files->Close(file);
        Log::Message(Log::LT_ERROR, "%s", menutgaerrortext(kTgaDamaged));
        return false;
    }
    std::vector<uint8_t> data(length);
    // A short read shrinks the buffer, so the decoder judges by the bytes that really arrived.
    const size_t got = length ? files->Read(data.data(), length, file) : 0;
    files->Close(file);
    data.resize(got);
    menuimage image;
    const int32_t result = menudecodetga(data.data(), data.size(), &image);
    if (result != kTgaOk) {
        Log::Message(Log::LT_ERROR, "%s", menutgaerrortext(result));
        return false;
    }
    texture_dimensions = Vector2i(image.width, image.height);
    return GenerateTexture(texture_handle, image.rgba.data(), texture_dimensions);
}

bool ShellRenderInterface::GenerateTexture(TextureHandle& texture_handle, const byte* source,
                                           const Vector2i& source_dimensions) {
    if (!source || source_dimensions.x <= 0 || source_dimensions.y <= 0) return false;
    const menugl_t* gl = menugl();
    if (!gl) {
        // No context (an 8-bit mode): the pixels wait as a saved copy under a
        // name of their own, uploaded by the next RestoreTextures in an OpenGL
        // mode, as every texture is after a mode change.
        auto copy = std::make_unique<savedtexture>();
        copy->width = source_dimensions.x;
        copy->height = source_dimensions.y;
        copy->pixels.assign(source, source + size_t(copy->width) * size_t(copy->height) * 4);
        // Each waiting texture takes the next name down. RestoreTextures later binds this same
        // number, so the handle given out here needs no change.
        const uint32_t name = nextwaitingname--;
        ownedtextures[name] = std::move(copy);
        texture_handle = name;
        return true;
    }
    GLuint name = 0;
    gl->glGenTextures(1, &name);
    if (name == 0) {
        std::printf("Failed to generate textures\n");
        return false;
    }
    UploadTexture(name, source_dimensions.x, source_dimensions.y, source);
    // Null marks the texels as living in GL; SaveTextures fills such entries.
    ownedtextures[name] = nullptr;
    texture_handle = name;
    return true;
}

void ShellRenderInterface::ReleaseTexture(TextureHandle texture) {
    // Names not made here are left alone. Erasing also drops a waiting copy, so this works without
    // a context; glDeleteTextures ignores a name it does not know.
    auto it = ownedtextures.find(uint32_t(texture));
    if (it == ownedtextures.end()) return;
    ownedtextures.erase(it);
    if (const menugl_t* gl = menugl()) {
        const GLuint name = GLuint(texture);
        gl->glDeleteTextures(1, &name);
    }
}

void ShellRenderInterface::UploadTexture(TextureHandle texture, int32_t width, int32_t height, const byte* pixels) {
    const menugl_t* gl = menugl();
    if (!gl) return;
    // Binding a name that is new to the context creates the texture, which is how RestoreTextures
    // brings back old names. The texture stays bound afterwards.
    gl->glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Level 0 is the one level given, so the minifying filter must not be a mipmap one, or the
    // texture would be incomplete.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void ShellRenderInterface::DownloadTexture(TextureHandle texture, int32_t* width, int32_t* height,
                                           std::vector<byte>* pixels) {
    *width = *height = 0;
    pixels->clear();
    const menugl_t* gl = menugl();
    if (!gl) return;
    GLint w = 0, h = 0;
    gl->glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if (w <= 0 || h <= 0) return;
    pixels->resize(size_t(w) * size_t(h) * 4);
    gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
    *width = w;
    *height = h;
}

void ShellRenderInterface::SaveTextures() {
    if (!menugl()) return;  // no context: nothing to read back (copies already kept stay)
    for (auto& [name, copy] : ownedtextures) {
        if (copy) continue;
        auto saved = std::make_unique<savedtexture>();
        DownloadTexture(name, &saved->width, &saved->height, &saved->pixels);
        if (saved->width > 0) copy = std::move(saved);
    }
}

void ShellRenderInterface::RestoreTextures() {
    // Without a context (an 8-bit mode) the copies wait for the next OpenGL mode.
    if (!menugl()) return;
    for (auto& [name, copy] : ownedtextures) {
        if (!copy) continue;
        UploadTexture(name, copy->width, copy->height, copy->pixels.data());
        // Frees the memory and marks the texels as back in GL, so the next SaveTextures reads them
        // again.
        copy.reset();
    }
}

bool ShellRenderInterface::OwnsTexture(TextureHandle texture) const {
    return ownedtextures.count(uint32_t(texture)) != 0;
}

// BeginFrame and SetScissorRegion share these values, so drawing and clipping line up.
void ShellRenderInterface::SetViewTransform(float scale_, float xoffset_, float yoffset_, int32_t screenheight_) {
    scale = scale_;
    xoffset = xoffset_;
    yoffset = yoffset_;
    screenheight = screenheight_;
}

void ShellRenderInterface::BeginFrame(int32_t screenwidth) {
    const menugl_t* gl = menugl();
    if (!gl) return;
    gl->glViewport(0, 0, screenwidth, screenheight);
    gl->glMatrixMode(GL_PROJECTION);
    gl->glLoadIdentity();
    // Top is 0 and bottom is screenheight, which makes y run downwards.
    gl->glOrtho(0, screenwidth, screenheight, 0, -1, 1);
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glLoadIdentity();
    // Window x = (x + x offset) x scale, window y from the top = (y - y offset) x scale.
    gl->glScalef(scale, scale, 1);
    // Called after glScalef, so it acts on a point first: with scale 2 and xoffset 10, x 5 becomes
    // (5 + 10) x 2 = 30.
    gl->glTranslatef(xoffset, -yoffset, 0);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_CULL_FACE);
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl->glEnableClientState(GL_VERTEX_ARRAY);
}

bool ShellRenderInterface::LoadTileTexture(TextureHandle& texture_handle, Vector2i& texture_dimensions,
                                           const String& source) {
    tilesource tiles;
    if (!parsetilesource(source.c_str(), &tiles)) return false;
    menuimage image;
    if (!maketilepicture(tiles, &image)) return false;
    texture_dimensions = Vector2i(image.width, image.height);
    return GenerateTexture(texture_handle, image.rgba.data(), texture_dimensions);
}

// --- The GL guard ---

void GLGUARD_SetInterface(ShellRenderInterface* renderinterface) { glguardinterface = renderinterface; }

void GLGUARD_DeleteTextures(int32_t count, const uint32_t* names) {
    if (count <= 0 || !names) return;
    // Names are sorted out one by one, so a menu texture in the list does not stop the others from
    // being deleted. Without an interface there is nothing to ask, and after the warning each name
    // counts as the game's.
    std::vector<GLuint> deleted;
    deleted.reserve(size_t(count));
    if (!glguardinterface)
        std::printf("[WARN] GL Guard is not initialized yet, but the game wants to delete textures\n");
    for (int32_t i = 0; i < count; i++) {
        if (glguardinterface && glguardinterface->OwnsTexture(names[i])) {
            std::printf("[ERR ] GL Guard: attempt to delete texture belonging to ShellRenderInterface\n");
            continue;  // the menus still draw with it
        }
        deleted.push_back(names[i]);
    }
    const menugl_t* gl = menugl();
    if (gl && !deleted.empty()) gl->glDeleteTextures(GLsizei(deleted.size()), deleted.data());
}
