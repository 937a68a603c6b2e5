// The game's console commands and the console's drawing in the game's font
// over a tiled backdrop.
#pragma once
#include <cstdint>

// Registers every game command and clears the pending console cheat.
void registerconsolecommands();
// Installs the console's drawing, size and show callbacks.
void installconsolecallbacks();

// The drawing callbacks (cells of 9 x 8 pixels).
void consoledrawchar(int32_t x, int32_t y, char ch, int32_t shade, int32_t palette);
void consoledrawtext(int32_t x, int32_t y, const char* text, int32_t length, int32_t shade, int32_t palette);
void consoledrawcursor(int32_t x, int32_t y, int32_t overtype, int32_t lastkeytime);
int32_t consolecolumns(int32_t width);
int32_t consolerows(int32_t height);
void consoledrawbackdrop(int32_t columns, int32_t rows);
void consoleonshow(int32_t shown);
