// Helpers of the menus and the screens between levels: the return to the
// title, the user-map lists, the large menu font, the palette-fade step and
// the classic menu state.
#pragma once
#include <cstdint>

struct filelistentry_t;

// Leaves a running game for the title screen, telling the master when a
// session is set up; the reason is kept for the menus.
void ktQuitToTitle(const char* reason);
extern char quitreason[256];

// The user-map lists: sub-folders of "maps" and its "*.map" files.
void scanusermaps();
void freeusermaplists();
extern filelistentry_t* usermapfolders;
extern filelistentry_t* usermapfiles;
extern int32_t usermapfoldercount, usermapfilecount;
extern uint8_t usermapsfound;

// The large menu font: the tile of a character, -1 for a blank or one the
// font lacks (5 pixels wide).
int32_t menufonttile(char ch);
// The text's measured width in the large menu font.
int32_t menutextwidth(const char* text);
// Draws the text centred in the large menu font 12 above y; the end x.
int32_t drawmenutext(int32_t y, const char* text);

// A palette fade; with bit 7 of the amount clear, waits one game tic.
void fadeandwait(int32_t r, int32_t g, int32_t b, int32_t amount);
extern uint8_t fadewaiting;

// The classic menu state.
extern int16_t classicmenu;
extern int16_t classiccursor;
extern int16_t classicprobe;  // -1 idle
void setclassicmenu(int32_t menu);
// Back to the title menu with every remembered cursor forgotten.
void resetclassicmenu();

// Remembers the last-used save slot (menurequests' lastsaveslot).
void setlastsaveslot(int32_t slot);
int32_t playerhasnomode();

// The overhead map's lines, sprites and players around (x, y), turned so
// that the angle points up.
void drawoverheadmap(int32_t x, int32_t y, int32_t zoom, int32_t angle);
// The lines of the map (walls and blocking sprites) handed to a drawer in
// the 20.12 screen units of drawscreenline.
using maplinedrawer = void (*)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour);
void overheadmaplines(int32_t x, int32_t y, int32_t zoom, int32_t angle, maplinedrawer draw);
// 1 when the map shows the player's arrow: the viewed player, or anyone in
// a cooperative game (while follow mode is off the viewed player is left
// out of the others).
int32_t mapshowsplayer(int32_t player);
