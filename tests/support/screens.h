// Render targets for drawing tests: an 8-bit window of SDL's dummy video
// driver with the engine's graphics mode on it, installed palettes and
// tiles, and copies of the drawn frame.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/support/artwriter.h"
#include "tests/support/palettewriter.h"

namespace support {

// Starts SDL's video and sets the engine's graphics mode width x height x 8
// windowed, cleared to colour 0; false when either fails.
bool opensoftwarescreen(int32_t width, int32_t height);
// Quits SDL's video and forgets the video and graphics modes.
void closesoftwarescreen();
// Makes the palette the engine's: colours, remap table 0 (kept here),
// translucency table, shade count, the display's palette, and the tables of "tables.dat".
void installpalette(const PaletteData& palette);
// Makes a tile of the engine's tile tables from the picture (pixels kept
// here, pinned); a size of 0 makes an empty tile.
void installtile(int32_t tile, const ArtTile& picture);
// The visible frame, width x height indices with rows top first.
std::vector<uint8_t> framepixels();
// The colour of a palette index as the display shows it, 0xRRGGBB.
uint32_t displaycolour(uint8_t index);

}  // namespace support
