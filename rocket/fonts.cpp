// The font database: font faces read through the file interface and opened with FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

#include "rocket/Core.h"

namespace Rocket {
namespace Core {

namespace {

struct FontFace {
    String family;
    bool italic = false;
    bool bold = false;
    String data;  // FreeType reads the face from this memory while it is open
    FT_Face face = nullptr;
};

FT_Library library = nullptr;
std::vector<std::unique_ptr<FontFace>> faces;

bool addface(String data, const String& family, bool italic, bool bold, bool from_face, const String& name) {
    if (!library && FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        Log::Message(Log::LT_ERROR, "Failed to initialise FreeType.");
        return false;
    }
    auto face = std::make_unique<FontFace>();
    face->data = std::move(data);
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(face->data.data()), FT_Long(face->data.size()), 0,
                           &face->face) != 0) {
        Log::Message(Log::LT_ERROR, "Failed to load font face from %s.", name.c_str());
        return false;
    }
    if (from_face) {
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
    for (auto& f : faces) FT_Done_Face(f->face);
    faces.clear();
    if (library) FT_Done_FreeType(library);
    library = nullptr;
}

}  // namespace Core
}  // namespace Rocket
