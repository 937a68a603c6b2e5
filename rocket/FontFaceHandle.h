// A loaded font face at one pixel size: metrics, string widths with kerning,
// and glyph quads drawn from a texture atlas made through the render interface.
#pragma once
#include <map>
#include <memory>
#include <unordered_map>

#include "rocket/Interfaces.h"

namespace Rocket {
namespace Core {

namespace Font {
enum Style { STYLE_NORMAL, STYLE_ITALIC };
enum Weight { WEIGHT_NORMAL, WEIGHT_BOLD };
}  // namespace Font

// Code points of UTF-8 text; a byte that starts no valid sequence is taken as
// the Latin-1 character of that value, so any text can be drawn.
std::vector<uint32_t> DecodeUTF8(const String& text);
// Latin-1 text (as the game's tables hold it) as UTF-8.
String ConvertLatin1ToUTF8(const String& latin1);

class FontFaceHandle {
public:
    FontFaceHandle(void* ft_face, int size);
    ~FontFaceHandle();
    FontFaceHandle(const FontFaceHandle&) = delete;
    FontFaceHandle& operator=(const FontFaceHandle&) = delete;

    int GetSize() const { return size; }
    // Pixels from the top of a line to the baseline, and below the baseline.
    int GetBaseline() const { return ascent; }
    int GetDescent() const { return descent; }
    // The face's line spacing in pixels.
    int GetLineHeight() const { return line_height; }
    // The advance of a string (UTF-8), kerning included.
    int GetStringWidth(const String& text);
    // Appends the quads of a string with its baseline starting at position;
    // returns the advance. The quads sample the atlas texture.
    int GenerateString(std::vector<Vertex>& vertices, std::vector<int>& indices, const String& text,
                       const Vector2f& position, const Colourb& colour);
    // The atlas texture, made again when glyphs were added since; 0 without a render interface.
    TextureHandle GetTexture(RenderInterface* render_interface);
    // The atlas size in pixels: the quads' texture coordinates are in atlas
    // pixels, to be divided by it once every glyph of a frame is in.
    Vector2i GetAtlasSize() const;
    // Drops the atlas texture (before the render interface goes).
    void ReleaseTexture();

private:
    struct Glyph {
        int advance = 0;
        int left = 0, top = 0;     // bitmap offset from the pen, top above the baseline
        int width = 0, height = 0;
        int atlas_x = 0, atlas_y = 0;
        unsigned index = 0;        // the face's glyph index, for kerning
    };
    const Glyph& GetGlyph(uint32_t code_point);
    int GetKerning(unsigned left, unsigned right);

    void* face;  // FT_Face
    void* ft_size = nullptr;  // FT_Size of this handle
    int size;
    int ascent = 0, descent = 0, line_height = 0;
    std::unordered_map<uint32_t, Glyph> glyphs;
    std::unordered_map<uint64_t, int> kerning;
    bool has_kerning = false;
    // The atlas: rows of glyphs packed left to right, in 8-bit coverage.
    int atlas_width = 512, atlas_height = 64;
    int shelf_x = 1, shelf_y = 1, shelf_height = 0;
    std::vector<byte> coverage;
    bool atlas_dirty = true;
    TextureHandle texture = 0;
    RenderInterface* texture_owner = nullptr;
};

}  // namespace Core
}  // namespace Rocket
