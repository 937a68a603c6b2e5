// Level set-up: a new game, the level start with the map scan, the player
// starts and resets, the precache, "lookup.dat", the view window, the input
// queue reset and the loading screen.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/commandline.h"

constexpr int32_t MAXPLAYERSTARTS = 16;

// One player start of the map (16 bytes).
struct playerstart {
    int32_t x, y, z;
    int16_t ang;
    int16_t sector;
};
static_assert(sizeof(playerstart) == 16);
extern playerstart playerstarts[MAXPLAYERSTARTS];
extern uint8_t playerstartcount;

// Walls whose textures the world animates (8 bytes each).
struct animatedwall {
    int16_t wall;
    int32_t state;
};
static_assert(sizeof(animatedwall) == 8);
constexpr int32_t MAXANIMATEDWALLS = 512;
extern animatedwall animatedwalls[MAXANIMATEDWALLS];
extern int16_t animatedwallcount;

constexpr int32_t MAXMIRRORS = 64;
extern int16_t mirrorlistwalls[MAXMIRRORS];
extern int16_t mirrorlistsectors[MAXMIRRORS];
extern int16_t mirrorlistcount;

// Secret sectors of the level (their count is player 0's maxsecrets).
constexpr int32_t MAXSECRETSECTORS = 16;
extern int16_t statsecretsectors[MAXSECRETSECTORS];
extern int32_t secretsectorcount;  // entries held, at most 16

// Sectors under a tile-79 sky.
constexpr int32_t MAXPANSECTORS = 127;
extern int16_t pansectors[128];
extern int16_t pansectorcount;

// Level globals the scan fills.
extern int16_t firstskysector;  // -1 none
extern int32_t exitpointx, exitpointy;

// The user map being played ("-map", a menu choice or a packet); empty none.
extern char usermapname[MAXPATHNAME];

// The palettes of "lookup.dat" (6-bit components).
extern uint8_t waterpalette[768], specialpalette[768], lookuppalette3[768], lookuppalette4[768];
extern uint8_t endscreenpalette[768];

// Set when the edition's definitions file loaded: the loading backdrop is
// tile 9400 instead of 3281.
extern uint8_t editiondefinitions;

// The view palettes a player's viewpalette names.
constexpr int32_t VIEWPALETTE_BASE = 0;
constexpr int32_t VIEWPALETTE_WATER = 1;
constexpr int32_t VIEWPALETTE_SPECIAL = 2;

// The precache's bit per tile.
extern uint8_t tileprecachebits[(30720 + 7) / 8];

// Prepares a new game; 48 (the starting rounds) or 0 in a game of type 1.
int32_t setupnewgame(int32_t episode, int32_t level, int32_t skill);
// Starts the level; 0 when it runs, 1 when the map was not found.
int32_t startlevel(int32_t flags);
// The map scan; 0, or -1 when a limit of the level was passed (the game
// has then been ended).
int32_t scanlevel(int32_t flags);
void setupsky(int32_t tile);
// Places the players on the map's starts; 0, or -1 past 16 starts.
int32_t placeplayers(int32_t flags);
void resetlevelplayer(int32_t flags);
void resetplayerlevelstate();
// Puts the player at a spawn point: a random one in a multiplayer game of a
// type other than 1, else the player's own. Without player starts nothing
// moves and no random number is drawn; -1 then, else the start's index.
int32_t pickspawnpoint(int32_t player);
void resetplayerinventory(int32_t player);
void resetplayerweapons(int32_t player);

// The skill's sound the menus started for a new game (-1 none): the new
// game waits for it to play out.
extern int32_t pendingskillsound;

void precachelevel();
// Every sound of the script not yet in memory: its length, and its data
// when short (on the first level only its five sounds), with sound on.
void precacheallsounds();
// One sound into the cache whatever its length; 1 in the low byte when its
// file was found.
int32_t precachesound(int32_t sound);
void precachealwaystiles();
void precachespritetiles(int32_t sprite);
void marktileprecache(int32_t tile, int32_t kind);

// Reads "lookup.dat"; 0, or -1 (after a fatal message) when it is missing
// or shorter than its counts say.
int32_t loadlookupfile();
void resetprediction();
void resetlevelclocks();
void setupinterpolations();
void updateviewwindow();
void resetinputfifos();
void drawloadingscreen(const char* text);
void syncsessionplayers();
void rendercameraview(int32_t sprite);
