// Decodes arbitrary bytes as a menu image (an uncompressed true-colour TGA);
// a decoded picture must fill exactly its size, a refused one stays empty.
// The same bytes are read as a tile source, whose numbers must stay tiles.
#include <cstddef>
#include <cstdint>
#include <string>

#include "menus/renderinterface.h"
#include "tests/fuzz/fuzzwork.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4 << 20)) return 0;
    menuimage image;
    const int32_t result = menudecodetga(data, size, &image);
    if (result == kTgaOk) {
        check(image.width > 0 && image.height > 0);
        check(image.rgba.size() == size_t(image.width) * size_t(image.height) * 4);
    } else {
        check(result == kTgaNotTrueColour || result == kTgaTooFewBits || result == kTgaDamaged);
        check(image.rgba.empty() && image.width == 0);
    }
    const std::string text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    tilesource tiles;
    if (parsetilesource(text.c_str(), &tiles)) {
        check(tiles.count >= 1 && tiles.count <= kMaxTileRange);
        for (int32_t i = 0; i < tiles.count; i++) {
            const int32_t tile = tiles.first - i;
            check(tile >= -kMaxMenuTile && tile <= kMaxMenuTile);
            check(tiles.first >= 0 ? tile >= 0 : tile <= 0);
        }
    }
    return 0;
}
