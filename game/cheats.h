// Cheat words typed after the K, T prefix (or handed over by the console),
// and the keys that act outside the tic stream: view, map, chat macros,
// RTS sounds, the message prompt, the screen size and auto-run.
#pragma once
#include <cstdint>

constexpr int32_t CHEATROWS = 26;
constexpr int32_t CHEATWORDLENGTH = 14;
constexpr int32_t CHEATTYPEDMAX = 11;
// The cheat words, lower case; "#" stands for a digit. Rows 14 and 15 can't
// be typed and row 25 is empty: the console reaches them.
extern const char cheatwords[CHEATROWS][CHEATWORDLENGTH];

// Rows with their own effect.
enum : int32_t {
    CHEAT_GOD = 0,
    CHEAT_WARP = 2,
    CHEAT_SKILL = 10,
    CHEAT_ENDEPISODE = 14,
    CHEAT_ENDLEVEL = 15,
    CHEAT_CLIP = 20,
};

// Compares the typed text with the rows in order: the row it spells out in
// full, CHEAT_MORE while it is the start of a row, CHEAT_NONE otherwise.
constexpr int32_t CHEAT_MORE = -1;
constexpr int32_t CHEAT_NONE = -2;
int32_t matchcheatword(const char* typed);

// The cheat a console command asks for (-1 none) and, for the level warp,
// its 0-based episode and level; carried out by the next checkcheatkeys.
extern int32_t consolecheat;
extern int32_t consolecheatepisode, consolecheatlevel;

extern uint8_t showcachelocks;  // the cache-lock display, read by the main loop
extern int32_t actorbehaviour;  // 1, 2 or 3, cycled by a cheat
extern char cheattyped[CHEATTYPEDMAX + 1];
extern uint8_t cheattypedlength;

void checkcheatkeys();
void handleingamekeys();
// Carries out a cheat row for the local player (the console's and the
// typed cheats' last step).
void runcheat(int32_t row);

constexpr int32_t MAPZOOMMIN = 48;
constexpr int32_t MAPZOOMMAX = 2048;
// The map zoom after dt ticks of zooming in (direction 1) or out (-1).
int32_t zoommap(int32_t zoom, int32_t direction, int32_t dt);
