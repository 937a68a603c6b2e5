// The menus' render interface on OpenGL: geometry with client arrays,
// scissoring, textures from TGA files and from the game's tiles, texture
// keeping across a video-mode change, and the guard over texture deletion.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "rocket/Core.h"

// A decoded picture: width x height RGBA texels, rows top to bottom.
struct menuimage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Results of menudecodetga.
enum {
    kTgaOk = 0,
    kTgaNotTrueColour = -1,  // not an uncompressed true-colour picture
    kTgaTooFewBits = -2,     // fewer than 24 bits per texel
    kTgaDamaged = -3,        // truncated, or a size of 0
};
// Decodes an uncompressed true-colour TGA (24 or 32 bits) into out; one of
// the results above. Nothing is read outside data[0 .. size).
int32_t menudecodetga(const uint8_t* data, size_t size, menuimage* out);
// The message the menus log for a failed decode.
const char* menutgaerrortext(int32_t result);

// An image source naming game tiles: "tile:N" (text after the number is
// ignored) or "tileRange:FIRST,COUNT" (tiles FIRST, FIRST - 1, ...). A
// negative tile number asks for the picture as stored, without transposing.
struct tilesource {
    int32_t first = 0;
    int32_t count = 1;  // 1 for "tile:"
};
// Tile numbers are at most this in absolute value; a range has at most
// kMaxTileRange tiles.
constexpr int32_t kMaxMenuTile = 9499;
constexpr int32_t kMaxTileRange = 64;
// Reads a tile source; false for any other text, a number out of range or
// a range that is empty, too long or runs past tile 0.
bool parsetilesource(const char* source, tilesource* out);

// Where tile pictures come from: the game's readtiletexture by default.
// Returns 1 and the size (and the RGBA rows when dest is given), 0 when the
// tile has no picture.
using menutilereader_t = int32_t (*)(int32_t tile, int32_t* width, int32_t* height, uint8_t* dest);
// Installs a reader (tests); null for the game's.
void menusettilereader(menutilereader_t reader);
// Builds the picture of a tile source: one tile, or a strip of the range's
// tiles from left to right, each centred in a cell as wide as the widest and
// as high as the highest (the rest transparent black). False when any tile
// has no picture or the picture would be too large.
bool maketilepicture(const tilesource& source, menuimage* out);

class ShellRenderInterface : public Rocket::Core::RenderInterface {
public:
    using TextureHandle = Rocket::Core::TextureHandle;
    using Vertex = Rocket::Core::Vertex;
    using Vector2f = Rocket::Core::Vector2f;
    using Vector2i = Rocket::Core::Vector2i;
    using String = Rocket::Core::String;
    using byte = Rocket::Core::byte;

    ShellRenderInterface();
    ~ShellRenderInterface() override;

    // Draws indexed triangles from the library's 20-byte vertices with client
    // arrays (the caller has the vertex array enabled and the projection set).
    void RenderGeometry(Vertex* vertices, int num_vertices, int* indices, int num_indices, TextureHandle texture,
                        const Vector2f& translation) override;
    // No compiled geometry: the library always draws with RenderGeometry.
    Rocket::Core::CompiledGeometryHandle CompileGeometry(Vertex*, int, int*, int, TextureHandle) override { return 0; }
    void RenderCompiledGeometry(Rocket::Core::CompiledGeometryHandle, const Vector2f&) override {}
    void ReleaseCompiledGeometry(Rocket::Core::CompiledGeometryHandle) override {}
    void EnableScissorRegion(bool enable) override;
    // The region in layout units, turned into window pixels with the view transform.
    void SetScissorRegion(int x, int y, int width, int height) override;
    // A TGA file through the library's file interface, else a tile source.
    bool LoadTexture(TextureHandle& texture_handle, Vector2i& texture_dimensions, const String& source) override;
    // Without a GL context the texture waits in memory for the next OpenGL mode.
    bool GenerateTexture(TextureHandle& texture_handle, const byte* source, const Vector2i& source_dimensions) override;
    void ReleaseTexture(TextureHandle texture) override;

    // Gives a texture name new RGBA contents with linear filters and clamped edges.
    virtual void UploadTexture(TextureHandle texture, int32_t width, int32_t height, const byte* pixels);
    // Reads a texture's level 0 back as RGBA; the size is 0 x 0 without GL.
    virtual void DownloadTexture(TextureHandle texture, int32_t* width, int32_t* height, std::vector<byte>* pixels);
    // Copies every owned texture into memory, before the GL context goes.
    virtual void SaveTextures();
    // Uploads the copies again into the same names in the new context.
    virtual void RestoreTextures();
    virtual bool OwnsTexture(TextureHandle texture) const;
    virtual void SetViewTransform(float scale, float xoffset, float yoffset, int32_t screenheight);
    // The state the library's drawing needs, for the shell to set before it
    // renders: the whole window as viewport, an orthographic projection in
    // window pixels with y downwards, layout units placed by the view
    // transform (as the scissor region is), the vertex array on, alpha
    // blending, no depth test and no culling.
    void BeginFrame(int32_t screenwidth);
    // "tile:N" and "tileRange:FIRST,COUNT" sources; false for any other.
    virtual bool LoadTileTexture(TextureHandle& texture_handle, Vector2i& texture_dimensions, const String& source);

    // The number of textures this interface made and has not released.
    size_t OwnedTextureCount() const { return ownedtextures.size(); }

private:
    struct savedtexture {
        int32_t width = 0, height = 0;
        std::vector<byte> pixels;
    };
    float scale = 1.0f;
    float xoffset = 0;
    float yoffset = 0;
    int32_t screenheight = 1080;
    std::map<uint32_t, std::unique_ptr<savedtexture>> ownedtextures;
    // Names for textures made while there is no GL context, from the top of
    // the name space down, away from the small names GL hands out.
    uint32_t nextwaitingname = 0xFFFFFFF0u;
};

// The render interface the guard consults (set by the render interface's
// constructor, cleared by its destructor).
extern ShellRenderInterface* glguardinterface;
void GLGUARD_SetInterface(ShellRenderInterface* renderinterface);
// Deletes GL textures for the game: names that belong to the menus' render
// interface are reported and kept; the others are deleted. Nothing without GL.
void GLGUARD_DeleteTextures(int32_t count, const uint32_t* names);
