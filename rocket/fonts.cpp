// The font database: font faces read through the file interface and opened with FreeType.
#include <ft2build.h>
#include <cctype>
#include FT_FREETYPE_H

#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "rocket/Core.h"

namespace Rocket {
namespace Core {

namespace {

// Loads font faces, picks one for a requested family and style, and turns text into textured
// quads. A loaded face keeps its file bytes, its FreeType face and a cache of handles by pixel
// size. A FontFaceHandle renders glyphs on first use into a coverage atlas that grows in height,
// and GetTexture uploads that atlas when it has changed. Text is decoded to code points before it
// is measured or drawn. Handles of one face share its FT_Face, so each activates its own size
// before loading glyphs or kerning. Shutdown destroys the handles before the faces, and the faces
// before the library.
struct FontFace {
    String family;
    bool italic = false;
    bool bold = false;
    String data;  // FreeType reads the face from this memory while it is open
    FT_Face face = nullptr;
    std::map<int, std::unique_ptr<FontFaceHandle>> sizes;
};

FT_Library library = nullptr;
std::vector<std::unique_ptr<FontFace>> faces;

bool addface(String data, const String& family, bool italic, bool bold, bool from_face, const String& name) {
    // FreeType starts with the first face added. The pointer is reset on failure, so a later call
    // tries again.
    if (!library && FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        Log::Message(Log::LT_ERROR, "Failed to initialise FreeType.");
        return false;
    }
    auto face = std::make_unique<FontFace>();
    // The bytes move into their final home before FreeType is given their address. FontFace lives
    // on the heap, so that address holds when the faces vector grows.
    face->data = std::move(data);
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(face->data.data()), FT_Long(face->data.size()), 0,
                           &face->face) != 0) {
        Log::Message(Log::LT_ERROR, "Failed to load font face from %s.", name.c_str());
        return false;
    }
    if (from_face) {
        // FreeType may report no family name; the null pointer must not reach the String
        // assignment.
        face->family = face->face->family_name ? face->face->family_name : "";
        face->italic = (face->face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        face->bold = (face->face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    } else {
        face->family = family;
        face->italic = italic;
        face->bold = bold;
    }
    faces.push_back(std::move(face));
    return true;
}

}  // namespace

bool FontDatabase::LoadFontFace(const String& file_name) {
    String data;
    if (!ReadWholeFile(file_name, data)) {
        Log::Message(Log::LT_ERROR, "Failed to load font face from %s, could not open file.", file_name.c_str());
        return false;
    }
    return addface(std::move(data), "", false, false, true, file_name);
}

bool FontDatabase::LoadFontFace(const byte* data, int data_length, const String& family, bool italic, bool bold) {
    if (!data || data_length <= 0) return false;
    return addface(String(reinterpret_cast<const char*>(data), size_t(data_length)), family, italic, bold, false,
                   "memory");
}

int FontDatabase::GetNumFontFaces() { return int(faces.size()); }

String FontDatabase::GetFontFamily(int index) {
    if (index < 0 || index >= int(faces.size())) return String();
    return faces[size_t(index)]->family;
}

void FontDatabase::Shutdown() {
    for (auto& f : faces) {
        // Handles call FT_Done_Size in their destructor, which needs the face still open. Pointers
        // handed out by GetFontFaceHandle are invalid from here on.
        f->sizes.clear();
        FT_Done_Face(f->face);
    }
    faces.clear();
    if (library) FT_Done_FreeType(library);
    library = nullptr;
}

namespace {

String lowertrim(const String& s) {
    // Trims white space and quotes from both ends in any mix, so ' "Arial" ' becomes arial. The
    // casts to unsigned char matter because isspace is undefined for negative values.
    size_t b = 0, e = s.size();
    while (b < e && (std::isspace(static_cast<unsigned char>(s[b])) || s[b] == '"' || s[b] == '\'')) b++;
    while (e > b && (std::isspace(static_cast<unsigned char>(s[e - 1])) || s[e - 1] == '"' || s[e - 1] == '\'')) e--;
    return s.Substring(b, e - b).ToLower();
}

// The face of a family nearest to the style and weight; null when the family is not loaded.
FontFace* findface(const String& family, bool italic, bool bold) {
    FontFace* best = nullptr;
    // Starting at -1 lets a face that matches neither style nor weight, with score 0, still be
    // chosen. Style outweighs weight: for bold italic, an italic regular face scores 2 and an
    // upright bold one 1. On a tie the face loaded first stays.
    int best_score = -1;
    for (auto& f : faces) {
        if (f->family.ToLower() != family) continue;
        int score = (f->italic == italic ? 2 : 0) + (f->bold == bold ? 1 : 0);
        if (score > best_score) {
            best = f.get();
            best_score = score;
        }
    }
    return best;
}

}  // namespace

FontFaceHandle* FontDatabase::GetFontFaceHandle(const String& family, const String&, Font::Style style,
                                                Font::Weight weight, int size) {
    if (faces.empty()) return nullptr;
    size = std::clamp(size, 1, 512);
    bool italic = style == Font::STYLE_ITALIC, bold = weight == Font::WEIGHT_BOLD;
    FontFace* face = nullptr;
    String part;
    // The added comma ends the last name, so it is looked up inside the loop like the others. The
    // first listed family that is loaded wins, even if a later one would fit the style better.
    for (char c : family + ",") {
        if (c != ',') {
            part += c;
            continue;
        }
        if (!face) face = findface(lowertrim(part), italic, bold);
        part.clear();
    }
    // An absent family (the game's fonts missing) is drawn with the first loaded face of that style.
    if (!face) {
        // The first face is taken at once and gives way only to an exact match of style and
        // weight. As faces is not empty here, face is non-null after the loop.
        for (auto& f : faces)
            if (!face || (f->italic == italic && f->bold == bold && (face->italic != italic || face->bold != bold)))
                face = f.get();
    }
    // One handle is kept per clamped size, so sizes 600 and 512 share one. The map owns it and the
    // caller gets a borrowed pointer.
    auto it = face->sizes.find(size);
    if (it != face->sizes.end()) return it->second.get();
    auto handle = std::make_unique<FontFaceHandle>(face->face, size);
    FontFaceHandle* made = handle.get();
    face->sizes[size] = std::move(handle);
    return made;
}

// Text decoding.

std::vector<uint32_t> DecodeUTF8(const String& text) {
    std::vector<uint32_t> out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t k = 0; k < n;) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        // The test for 0xE0 and above also catches lead bytes from 0xF5 up, which start no valid
        // sequence, so they are set back to 0 here.
        if (c >= 0xF5) extra = 0;
        // Keeps the payload bits of the lead byte; the loop appends six bits per continuation
        // byte. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        uint32_t cp = extra == 3 ? c & 0x07u : extra == 2 ? c & 0x0Fu : c & 0x1Fu;
        bool valid = extra > 0;
        for (int j = 1; valid && j <= extra; j++) {
            if (k + size_t(j) >= n) {
                valid = false;
                break;
            }
            unsigned char d = static_cast<unsigned char>(text[k + size_t(j)]);
            if ((d & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (d & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no valid sequence.
        if (valid && ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                      (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (valid) {
            out.push_back(cp);
            k += size_t(extra) + 1;
        } else {
            // ASCII and bytes that form no valid sequence stand for themselves, and decoding
            // resumes at the next byte. A lone Latin-1 E9 therefore comes out as U+00E9, and no
            // input is dropped.
            out.push_back(c);
            k++;
        }
    }
    return out;
}

String ConvertLatin1ToUTF8(const String& latin1) {
    String out;
    out.reserve(latin1.size());
    for (char ch : latin1) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += char(c);
        } else {
            // The top two bits go into the lead byte and the low six into the second: E9 becomes
            // C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A face at one size.

FontFaceHandle::FontFaceHandle(void* ft_face, int size_) : face(ft_face), size(size_) {
    FT_Face f = static_cast<FT_Face>(face);
    FT_Size s = nullptr;
    // A size object of its own keeps this handle's scale apart from others on the same face. It
    // must be active before FT_Set_Pixel_Sizes, which changes the active size.
    if (FT_New_Size(f, &s) == 0) {
        ft_size = s;
        FT_Activate_Size(s);
    }
    FT_Set_Pixel_Sizes(f, 0, FT_UInt(size));
    // FreeType metrics are in 1/64 pixel, so shifting by 6 gives whole pixels. The descender is
    // normally negative and is stored as a positive distance: -192 becomes 3.
    ascent = int(f->size->metrics.ascender >> 6);
    descent = int(-(f->size->metrics.descender >> 6));
    line_height = int(f->size->metrics.height >> 6);
    if (line_height <= 0) line_height = ascent + descent;
    has_kerning = FT_HAS_KERNING(f);
    coverage.assign(size_t(atlas_width * atlas_height), 0);
}

FontFaceHandle::~FontFaceHandle() {
    ReleaseTexture();
    if (ft_size) FT_Done_Size(static_cast<FT_Size>(ft_size));
}

const FontFaceHandle::Glyph& FontFaceHandle::GetGlyph(uint32_t code_point) {
    auto it = glyphs.find(code_point);
    if (it != glyphs.end()) return it->second;
    Glyph g;
    FT_Face f = static_cast<FT_Face>(face);
    if (ft_size) FT_Activate_Size(static_cast<FT_Size>(ft_size));
    g.index = FT_Get_Char_Index(f, code_point);
    // If loading fails, the glyph is still cached with its index, so the attempt is not repeated
    // for each use.
    if (FT_Load_Glyph(f, g.index, FT_LOAD_RENDER) == 0) {
        FT_GlyphSlot slot = f->glyph;
        g.advance = int(slot->advance.x >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        const FT_Bitmap& bm = slot->bitmap;
        g.width = int(bm.width);
        g.height = int(bm.rows);
        // The width limit guarantees that a glyph fits on a fresh shelf starting at x = 1, with a
        // pixel of gap after it.
        if (g.width > 0 && g.height > 0 && g.width < atlas_width - 2) {
            if (shelf_x + g.width + 1 > atlas_width) {
                shelf_x = 1;
                shelf_y += shelf_height + 1;
                shelf_height = 0;
            }
            // Only the height grows. As the width is the row stride, pixels already stored and the
            // atlas positions of earlier glyphs stay valid.
            while (shelf_y + g.height + 1 > atlas_height) {
                atlas_height *= 2;
                coverage.resize(size_t(atlas_width * atlas_height), 0);
            }
            g.atlas_x = shelf_x;
            g.atlas_y = shelf_y;
            for (int y = 0; y < g.height; y++) {
                const unsigned char* row = bm.buffer + y * bm.pitch;
                for (int x = 0; x < g.width; x++) {
                    // Monochrome bitmaps pack eight pixels into a byte, highest bit first: x = 10
                    // reads byte 1, shifted right by 5. Other modes are read as one coverage byte
                    // per pixel.
                    byte v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : row[x];
                    coverage[size_t((g.atlas_y + y) * atlas_width + g.atlas_x + x)] = v;
                }
            }
            shelf_x += g.width + 1;
            shelf_height = std::max(shelf_height, g.height);
            atlas_dirty = true;
        } else {
            // Blank glyphs such as a space, and ones too wide for the atlas, keep their advance
            // but get no quad.
            g.width = g.height = 0;
        }
    }
    return glyphs.emplace(code_point, g).first->second;
}

int FontFaceHandle::GetKerning(unsigned left, unsigned right) {
    if (!has_kerning || !left || !right) return 0;
    // Packs the ordered pair into one key, left index in the high half, so (3, 5) and (5, 3) stay
    // distinct.
    uint64_t key = (uint64_t(left) << 32) | right;
    auto it = kerning.find(key);
    if (it != kerning.end()) return it->second;
    FT_Face f = static_cast<FT_Face>(face);
    if (ft_size) FT_Activate_Size(static_cast<FT_Size>(ft_size));
    FT_Vector delta{};
    int value = FT_Get_Kerning(f, left, right, FT_KERNING_DEFAULT, &delta) == 0 ? int(delta.x >> 6) : 0;
    kerning[key] = value;
    return value;
}

// Sums kerning and advance just as GenerateString moves its pen, so both give the same width.
// Measuring also renders glyphs not seen before and can thus mark the atlas as changed.
int FontFaceHandle::GetStringWidth(const String& text) {
    int width = 0;
    unsigned previous = 0;
    for (uint32_t cp : DecodeUTF8(text)) {
        const Glyph& g = GetGlyph(cp);
        width += GetKerning(previous, g.index) + g.advance;
        previous = g.index;
    }
    return width;
}

int FontFaceHandle::GenerateString(std::vector<Vertex>& vertices, std::vector<int>& indices, const String& text,
                                   const Vector2f& position, const Colourb& colour) {
    int pen = 0;
    unsigned previous = 0;
    for (uint32_t cp : DecodeUTF8(text)) {
        const Glyph& g = GetGlyph(cp);
        pen += GetKerning(previous, g.index);
        previous = g.index;
        if (g.width > 0) {
            // The position is the pen's start on the baseline. The glyph's top is measured upwards
            // while y grows downwards, so with y = 100 and top = 12 the quad starts at 88.
            const float x0 = position.x + float(pen + g.left), y0 = position.y - float(g.top);
            const float x1 = x0 + float(g.width), y1 = y0 + float(g.height);
            const float u0 = float(g.atlas_x), v0 = float(g.atlas_y);
            const float u1 = u0 + float(g.width), v1 = v0 + float(g.height);
            const int base = int(vertices.size());
            // Texture coordinates are in atlas pixels here; GetTexture's caller divides (the atlas may still grow).
            vertices.push_back({Vector2f(x0, y0), colour, Vector2f(u0, v0)});
            vertices.push_back({Vector2f(x1, y0), colour, Vector2f(u1, v0)});
            vertices.push_back({Vector2f(x1, y1), colour, Vector2f(u1, v1)});
            vertices.push_back({Vector2f(x0, y1), colour, Vector2f(u0, v1)});
            for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(base + k);
        }
        pen += g.advance;
    }
    return pen;
}

TextureHandle FontFaceHandle::GetTexture(RenderInterface* render_interface) {
    if (!render_interface) return 0;
    // The texture is reused only while the atlas is unchanged and the same interface asks, since a
    // handle belongs to the interface that made it.
    if (!atlas_dirty && texture && texture_owner == render_interface) return texture;
    ReleaseTexture();
    std::vector<byte> rgba(coverage.size() * 4);
    for (size_t k = 0; k < coverage.size(); k++) {
        // White pixels with the coverage as alpha leave the text colour to the vertices.
        rgba[k * 4 + 0] = rgba[k * 4 + 1] = rgba[k * 4 + 2] = 255;
        rgba[k * 4 + 3] = coverage[k];
    }
    TextureHandle handle = 0;
    // On failure texture is still 0 after the release above, so the next call tries the upload
    // again.
    if (!render_interface->GenerateTexture(handle, rgba.data(), Vector2i(atlas_width, atlas_height))) return 0;
    texture = handle;
    texture_owner = render_interface;
    atlas_dirty = false;
    return texture;
}

Vector2i FontFaceHandle::GetAtlasSize() const { return Vector2i(atlas_width, atlas_height); }

void FontFaceHandle::ReleaseTexture() {
    // The texture goes back to the interface that created it, which must therefore still exist
    // when a handle is destroyed or its atlas is uploaded anew.
    if (texture && texture_owner) texture_owner->ReleaseTexture(texture);
    texture = 0;
    texture_owner = nullptr;
}

}  // namespace Core
}  // namespace Rocket
