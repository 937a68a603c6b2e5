// Render targets for drawing tests.
#include "tests/support/screens.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "engine/drawers.h"
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "platform/video.h"
#include "tests/support/support.h"

namespace support {

namespace {

// Prepares the engine's global tables for drawing in software and reads the result back. A test
// opens the screen, installs a palette and tiles, draws, then copies the frame. Tile pixels live
// in this map while the engine's table holds bare pointers into it, so an entry must outlast its
// use there. Map entries don't move when other tiles are added.
std::map<int32_t, std::vector<uint8_t>> tilestore;

// Reads the project's "tables.dat" once: sines, brightness curves, reciprocals.
void loadtables() {
    // The reader takes no path, so the working folder moves to the temporary one and back again
    // before its destructor deletes it.
    TempDir dir;
    char here[4096];
    if (!getcwd(here, sizeof here) || chdir(dir.path().c_str()) != 0) return;
    if (writetablesfile("tables.dat")) readtablesfile();
    if (chdir(here) != 0) return;
}

}  // namespace

bool opensoftwarescreen(int32_t width, int32_t height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    if (setgraphicsmode(0, width, height, 8, 0) != 0) return false;
    clearscreen();  // a new surface's pixels are not always cleared
    return true;
}

void closesoftwarescreen() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    resetvideo();
    graphicsmodestate = 0;
}

// A heap copy the engine frees as its own table.
uint8_t* tablecopy(const std::vector<uint8_t>& table) {
    auto* copy = static_cast<uint8_t*>(std::malloc(table.size()));
    if (copy) std::memcpy(copy, table.data(), table.size());
    return copy;
}

void installpalette(const PaletteData& palette) {
    // The old tables go first, because their pointers are overwritten below. The drawer pointers
    // are aliases of the new tables, not copies, and so are set after them.
    freepalettetables();
    std::memcpy(basepalette, palette.colours.data(), sizeof basepalette);
    shadecount = palette.shadecount;
    palettemaps[0] = tablecopy(palette.shades);
    blendtable = tablecopy(palette.blend);
    drawerpalette = palettemaps[0];
    drawerblendtable = blendtable;
    palettefileloaded = 1;
    loadtables();
    applybrightness(0, &basepalette[0][0], 0);
}

void installtile(int32_t tile, const ArtTile& picture) {
    tilepixels[tile] = nullptr;  // not a cache block: nothing to give back
    std::vector<uint8_t>& pixels = tilestore[tile];
    // The assignment may move the storage, so the engine's pointer is set again below.
    pixels = picture.pixels;
    definetilesize(tile, picture.width, picture.height, picture.anim);
    tilepixels[tile] = pixels.empty() ? nullptr : pixels.data();
    tilelocks[tile] = 255;
    tilecompressedsize[tile] = 0;
}

std::vector<uint8_t> framepixels() {
    std::vector<uint8_t> out;
    lockframe();
    if (framebuffer) {
        // The copy is packed to the screen width, whatever spacing rowoffsets gives the rows.
        // Without a frame buffer the result stays empty.
        out.resize(size_t(screenwidth) * screenheight);
        for (int32_t y = 0; y < screenheight; y++)
            std::memcpy(out.data() + size_t(y) * screenwidth, framebuffer + rowoffsets[y], size_t(screenwidth));
    }
    unlockframe();
    return out;
}

uint32_t displaycolour(uint8_t index) {
    return uint32_t(fadedpalette[index][0]) << 16 | uint32_t(fadedpalette[index][1]) << 8 | fadedpalette[index][2];
}

}  // namespace support
