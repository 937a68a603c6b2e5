// The screens between two levels: an episode's ending, the multiplayer
// totals and the single-player bonus screen with the level's statistics,
// speed-run categories and times.
#pragma once
#include <cstdint>

// 0 at a level end; 1 for the multiplayer totals alone.
void showlevelendscreens(int32_t argument);
void showmultiplayerendscreens();
extern uint8_t scoreboardplayercount;

// Which screens a call shows, from the settings and the session.
struct levelendplan {
    bool ending;  // the episode's ending
    bool totals;  // the multiplayer totals
    bool bonus;   // the bonus screen
};
levelendplan planlevelend(int32_t argument);

// The category of the earlier levels' bits (bits 0 and 1 "Max%", bit 1
// "100%", bit 0 "100S", else "Any%"), with "(NoDMG)" for bit 2.
void earliercategories(uint8_t bits, char* out, int32_t size);
// The categories this level meets.
void levelcategories(int32_t secrets, int32_t maxsecrets, int32_t kills, int32_t maxkills, int32_t maxpercent,
                     bool nodamage, char* out, int32_t size);
// The digits of the widest minute count among the times (26ths), at least
// 2; the best time counts only when positive.
int32_t minutewidth(int32_t leveltime, int32_t par, int32_t designers, int32_t best);
// The bonus screen's clock after a key at clock t: 780 (everything shown)
// before 780, else the start of the leaving phase.
int32_t bonusclockafterkey(int32_t t);
constexpr int32_t BONUSLEAVING = 1000000000;
// A user map's title: its file name after the last "\" or else "/".
const char* usermaptitle(const char* path);

// The first episode's ending at clock t: the tiles drawn over the picture
// (x, y, tile; at most 4) and the sounds the step allows, moving the step
// on. Returns the number of tiles.
struct endingtile {
    int32_t x, y, tile;
};
int32_t firstendingframe(int32_t t, int32_t* step, endingtile tiles[4], int32_t sounds[2], int32_t* soundcount);
