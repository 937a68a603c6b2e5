// Palettes and lookup tables: "palette.dat" and "tables.dat", the remap and
// translucency tables, square roots, reciprocals, brightness curves, nearest
// colours, fades and the hand-over of the palette to the display.
#pragma once
#include <cstdint>

constexpr int32_t MAXPALETTES = 256;
constexpr int32_t MAXSHADES = 256;

extern uint8_t basepalette[256][3];     // from "palette.dat", 6-bit components
extern uint8_t currentpalette[256][4];  // last palette given to applybrightness, 8-bit RGBA
extern uint8_t fadedpalette[256][4];    // after brightness and fade, as sent to the display
extern int16_t shadecount;              // shade rows per remap table
// Remap tables: entry p holds shadecount rows of 256 colours (row = shade); null while not made.
extern uint8_t* palettemaps[MAXPALETTES];
extern uint8_t* blendtable;             // 64 KB translucency table, entry a * 256 + b
extern uint8_t fadecolor[3];            // colour the display fades towards (8-bit)
extern uint8_t fadeamount;              // 0..252
extern int32_t brightness;              // 0..15
extern uint8_t gammatables[16][256];    // brightness curves; row 0 is the identity
extern int16_t sinetable[2048];         // 16384 = 1.0; cos(a) = entry (a + 512) & 2047
extern int16_t arctantable[1280];
extern uint16_t sqrttable[4096];
extern int16_t sqrtshifts[4096 + 256];
extern int32_t reciprocaltable[2048];
extern uint8_t palettefileloaded;
extern const char* engineerror;         // the last engine error text

// Makes the square-root, reciprocal and brightness tables and reads
// "tables.dat" once. 0, or 1 when the file is missing or short (engineerror says which).
int32_t readtablesfile();
// Reads "palette.dat" and makes the colour index. A missing file leaves no
// remap tables; a malformed one is refused with a message, the same way.
void readpalettefile();
// Makes the colour index of basepalette for nearestcolor.
void makecolorindex();
// Index of the palette colour nearest to a colour of 6-bit components.
int32_t nearestcolor(int32_t r, int32_t g, int32_t b);
// Makes remap table p (0..255) from table 0 through a 256-byte colour
// remap. Does nothing before "palette.dat" was read.
void makepaletteremap(int32_t p, const uint8_t* remap);
// Shows the palette blended towards a colour (6-bit components) by level/64.
void fadepalette(int32_t r, int32_t g, int32_t b, int32_t level);
// Shows the last fade again at the level it was asked for (after a mode change).
void refreshpalettefade();
// Sets the brightness (0..15) and a new 6-bit palette and sends it to the
// display. flags: 1 don't send, 2 don't invalidate GL textures, 4 keep the brightness.
void applybrightness(int32_t level, const uint8_t* palette, int32_t flags);
// Integer square root of an unsigned 32-bit value from the tables.
int32_t tablesqrt(uint32_t n);
// About 2^30 / n from the bits of n as a single-precision float.
int32_t fastreciprocal(int32_t n);
// Frees every remap table and the translucency table (engine stop).
void freepalettetables();
// Frees the tables and forgets that "tables.dat" was read, as at process
// start; for tests that run many cases in one process.
void resetpalettes();

// The palette's hand-over to the display, one table the tests can replace.
struct palettedisplay {
    int (*setgamma)(float red, float green, float blue);  // 0 when the display took it
    void (*sendpalette)();                                // fadedpalette to the 8-bit surface
    int (*programgamma)();                                // non-zero while the display gamma is the program's
    void (*invalidatetextures)();                         // GL textures must be made again
};
// Replaces the hand-over; null puts the default (the platform's video and the GL renderer) back.
void setpalettedisplay(const palettedisplay* display);
